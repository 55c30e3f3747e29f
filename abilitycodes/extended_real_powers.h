// The powers of ten that reading a real multiplies by, in a generated table
// (scripts/make-power-table.py writes extended_real_powers.cc).
#ifndef ABILITYCODES_EXTENDED_REAL_POWERS_H_
#define ABILITYCODES_EXTENDED_REAL_POWERS_H_

#include <array>
#include <cstdint>

namespace abilitycodes::extended_real_internal {

// 10^q as (high * 2^64 + low) * 2^exponent, with the top bit of high set:
// the nearest such value, so within 2^-128 of 10^q relative to it. Exact
// for 0 <= q <= 55.
struct PowerOfTen {
  std::uint64_t high;
  std::uint64_t low;
  std::int32_t exponent;
};

// 10^q for -55 <= q <= 55, at kSmallPowers[q + kSmallPowerLimit].
inline constexpr int kSmallPowerLimit = 55;
inline constexpr int kSmallPowerCount = 2 * kSmallPowerLimit + 1;
extern const std::array<PowerOfTen, kSmallPowerCount> kSmallPowers;

// 10^(kPowerStride * j) for kFirstStride <= j <= kLastStride, at
// kStridePowers[j - kFirstStride]. Any other exponent of a value within
// the extended range is kPowerStride * j + r with 0 <= r <= 55.
inline constexpr int kPowerStride = kSmallPowerLimit + 1;
inline constexpr int kFirstStride = -90;
inline constexpr int kLastStride = 88;
inline constexpr int kStridePowerCount = kLastStride - kFirstStride + 1;
extern const std::array<PowerOfTen, kStridePowerCount> kStridePowers;

}  // namespace abilitycodes::extended_real_internal

#endif  // ABILITYCODES_EXTENDED_REAL_POWERS_H_
