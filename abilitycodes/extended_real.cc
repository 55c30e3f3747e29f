#include "abilitycodes/extended_real.h"

#include <bit>
#include <cstddef>
#include <string>

#include "abilitycodes/extended_real_powers.h"
#include "tablecore/errors.h"

namespace abilitycodes {
namespace {

using extended_real_internal::kFirstStride;
using extended_real_internal::kPowerStride;
using extended_real_internal::kSmallPowerLimit;
using extended_real_internal::kSmallPowers;
using extended_real_internal::kStridePowers;
using extended_real_internal::PowerOfTen;
using tablecore::ErrorKind;
using tablecore::RaiseError;

// ------------------------------------------------ what knows the compiler

// The two operations that need the compiler's help; nothing else here
// depends on it. (MSVC would take _umul128 and _BitScanReverse64.)

struct Product {
  std::uint64_t high;
  std::uint64_t low;
};

// a * b in full.
[[nodiscard]] inline Product MultiplyFull(std::uint64_t a, std::uint64_t b) {
  __extension__ typedef unsigned __int128 Uint128;
  const Uint128 product = static_cast<Uint128>(a) * b;
  return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
}

// The number of zero bits above the top set bit of x, which is not 0.
[[nodiscard]] inline int LeadingZeros(std::uint64_t x) { return std::countl_zero(x); }

// ------------------------------------------------------ 128-bit numbers

struct Wide {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
};

[[nodiscard]] inline int LeadingZeros(Wide x) {
  return x.high != 0 ? LeadingZeros(x.high) : 64 + LeadingZeros(x.low);
}

// x shifted left by 0 <= n < 128 bits.
[[nodiscard]] inline Wide ShiftLeft(Wide x, int n) {
  if (n == 0) return x;
  if (n >= 64) return {x.low << (n - 64), 0};
  return {(x.high << n) | (x.low >> (64 - n)), x.low << n};
}

// x shifted right by n >= 0 bits, with any bit shifted out kept as the
// lowest bit, so that rounding later still sees that something was lost.
[[nodiscard]] inline Wide ShiftRightKeepingLostBits(Wide x, int n) {
  if (n == 0) return x;
  if (n >= 128) return {0, (x.high | x.low) != 0 ? 1u : 0u};
  Wide kept;
  bool lost = false;
  if (n >= 64) {
    kept = {0, n == 64 ? x.high : x.high >> (n - 64)};
    lost = x.low != 0 || (n > 64 && (x.high << (128 - n)) != 0);
  } else {
    kept = {x.high >> n, (x.low >> n) | (x.high << (64 - n))};
    lost = (x.low << (64 - n)) != 0;
  }
  kept.low |= lost ? 1u : 0u;
  return kept;
}

[[nodiscard]] inline Wide Add(Wide a, Wide b) {
  const std::uint64_t low = a.low + b.low;
  return {a.high + b.high + (low < a.low ? 1u : 0u), low};
}

// a - b for a >= b.
[[nodiscard]] inline Wide Subtract(Wide a, Wide b) {
  return {a.high - b.high - (a.low < b.low ? 1u : 0u), a.low - b.low};
}

// The top 128 bits of a * b for a and b with their top bits set, shifted
// so that the top bit is set, and the power of two that the product's top
// bit stands for relative to a * b's bit 0 (254 or 255). `lost` tells
// whether any bit below was not zero.
struct TopBits {
  Wide bits;
  int top;
  bool lost;
};

[[nodiscard]] inline TopBits MultiplyTop(Wide a, Wide b) {
  const Product p00 = MultiplyFull(a.low, b.low);
  const Product p01 = MultiplyFull(a.low, b.high);
  const Product p10 = MultiplyFull(a.high, b.low);
  const Product p11 = MultiplyFull(a.high, b.high);
  // The four 64-bit words of the product, with their carries.
  const Wide middle = Add(Add({0, p00.high}, {0, p01.low}), {0, p10.low});
  const Wide upper =
      Add(Add(Add({p11.high, p11.low}, {0, p01.high}), {0, p10.high}), {0, middle.high});
  const std::uint64_t word1 = middle.low;
  const std::uint64_t word0 = p00.low;
  if ((upper.high >> 63) != 0) return {upper, 255, (word1 | word0) != 0};
  return {Wide{(upper.high << 1) | (upper.low >> 63), (upper.low << 1) | (word1 >> 63)}, 254,
          ((word1 << 1) | word0) != 0};
}

// The top 128 bits of a * b for a 64-bit a and a 128-bit b, both with their
// top bits set; the product's top bit is 190 or 191.
[[nodiscard]] inline TopBits MultiplyTop(std::uint64_t a, Wide b) {
  const Product low = MultiplyFull(a, b.low);
  const Product high = MultiplyFull(a, b.high);
  const Wide upper = Add({high.high, high.low}, {0, low.high});
  if ((upper.high >> 63) != 0) return {upper, 191, low.low != 0};
  return {Wide{(upper.high << 1) | (upper.low >> 63), (upper.low << 1) | (low.low >> 63)}, 190,
          (low.low << 1) != 0};
}

// ------------------------------------------------------------- rounding

// kept plus one where the discarded part is above half of kept's last
// place, or exactly half and kept is odd.
[[nodiscard]] constexpr std::uint64_t RoundKept(std::uint64_t kept, bool half_bit,
                                                bool below_half) {
  return kept + (half_bit && (below_half || (kept & 1) != 0) ? 1u : 0u);
}

// The top `keep` bits of x (0 <= keep <= 63), rounded to nearest with ties
// to even; `lost` tells whether bits below x were not zero. The result may
// be 2^keep.
[[nodiscard]] constexpr std::uint64_t RoundTopBits(std::uint64_t x, int keep, bool lost) {
  const std::uint64_t kept = keep == 0 ? 0 : x >> (64 - keep);
  const bool half_bit = ((x >> (63 - keep)) & 1) != 0;
  const std::uint64_t below_mask = (std::uint64_t{1} << (63 - keep)) - 1;
  return RoundKept(kept, half_bit, lost || (x & below_mask) != 0);
}

// RoundToExtended below the smallest normal exponent, where the last kept
// bit stands for 2^-16445.
[[nodiscard]] ExtendedReal RoundToSubnormal(bool negative, Wide bits, bool lost,
                                            std::int32_t exponent) {
  constexpr std::int32_t kSmallestPlace = kExtendedMinNormalExponent - 63;
  const std::int32_t keep = exponent - kSmallestPlace + 1;
  if (keep < 0) return ExtendedReal::FromScaledInteger(negative, 0, 0);
  const std::uint64_t kept = RoundTopBits(bits.high, keep, lost || bits.low != 0);
  return ExtendedReal::FromScaledInteger(negative, kept, kSmallestPlace);
}

// The value (-1)^negative * bits * 2^(exponent - 127) (bits with its top bit
// set, `lost` for nonzero bits below it) rounded once to the extended
// format: 64 significant bits, fewer below the smallest normal exponent
// and none below half the smallest subnormal.
[[nodiscard]] inline ExtendedReal RoundToExtended(bool negative, Wide bits, bool lost,
                                                  std::int32_t exponent) {
  if (exponent < kExtendedMinNormalExponent) [[unlikely]] {
    return RoundToSubnormal(negative, bits, lost, exponent);
  }
  const std::uint64_t kept =
      RoundKept(bits.high, (bits.low >> 63) != 0, lost || (bits.low << 1) != 0);
  // A carry out of the top bit makes kept 0: the value is 2^(exponent+1).
  if (kept == 0) return ExtendedReal::FromScaledInteger(negative, 1, exponent + 1);
  return ExtendedReal::FromScaledInteger(negative, kept, exponent - 63);
}

// ------------------------------------------------------------- reading

// The value of a decimal digit, or more than 9 for anything else.
[[nodiscard]] constexpr unsigned DigitValue(char16_t c) {
  return static_cast<unsigned>(c) - static_cast<unsigned>(u'0');
}

// The significant digits of a decimal number as an exact integer of up to
// 38 digits and the power of ten it stands for. Digits beyond the 38th are
// below the extended precision: they only move the exponent, and whether
// any of them was not zero is kept for the rounding.
class DecimalDigits {
 public:
  // Takes digits from `at` on and returns the first non-digit. Each digit
  // after the point lowers the exponent.
  const char16_t* Take(const char16_t* at, const char16_t* end, bool after_point) {
    for (; at != end; ++at) {
      const unsigned digit = DigitValue(*at);
      if (digit > 9) break;
      // Up to 19 digits fit 64 bits; the rest goes the long way.
      if (short_count_ == kShortDigits) [[unlikely]]
        return TakeLong(at, end, after_point);
      short_ = short_ * 10 + digit;
      short_count_ += short_ != 0 ? 1 : 0;
      exponent_ -= after_point ? 1 : 0;
    }
    return at;
  }

  [[nodiscard]] bool IsZero() const { return short_ == 0; }
  // Whether the digits fit 64 bits; then short_digits() holds them.
  [[nodiscard]] bool IsShort() const { return !long_; }
  [[nodiscard]] std::uint64_t short_digits() const { return short_; }
  [[nodiscard]] Wide long_digits() const { return long_digits_; }
  [[nodiscard]] bool lost() const { return lost_; }
  [[nodiscard]] std::int64_t exponent() const { return exponent_; }

 private:
  static constexpr int kShortDigits = 19;
  static constexpr int kLongDigits = 38;

  const char16_t* TakeLong(const char16_t* at, const char16_t* end, bool after_point);

  std::uint64_t short_ = 0;
  int short_count_ = 0;
  bool long_ = false;
  Wide long_digits_;
  int long_count_ = 0;
  bool lost_ = false;
  std::int64_t exponent_ = 0;
};

const char16_t* DecimalDigits::TakeLong(const char16_t* at, const char16_t* end, bool after_point) {
  if (!long_) {
    long_ = true;
    long_digits_ = {0, short_};
    long_count_ = short_count_;
  }
  for (; at != end; ++at) {
    const unsigned digit = DigitValue(*at);
    if (digit > 9) break;
    if (long_count_ < kLongDigits) {
      const Product low = MultiplyFull(long_digits_.low, 10);
      long_digits_ = Add({long_digits_.high * 10 + low.high, low.low}, {0, digit});
      ++long_count_;
      exponent_ -= after_point ? 1 : 0;
    } else {
      lost_ = lost_ || digit != 0;
      exponent_ += after_point ? 0 : 1;
    }
  }
  return at;
}

// Beyond these powers of ten every value of up to 38 digits is above the
// extended range, or below half its smallest subnormal.
constexpr std::int64_t kLargestDecimalExponent = 4932;
constexpr std::int64_t kSmallestDecimalExponent = -4989;

// 10^q as a 128-bit mantissa, for kSmallestDecimalExponent <= q <=
// kLargestDecimalExponent: one table entry near 1, otherwise the product of
// two (truncated, so within about 2^-126 of the exact power).
[[nodiscard]] PowerOfTen PowerOfTenFor(std::int64_t q) {
  if (q >= -kSmallPowerLimit && q <= kSmallPowerLimit) [[likely]] {
    return kSmallPowers[static_cast<std::size_t>(q + kSmallPowerLimit)];
  }
  // Floor division, so that the rest is 0 to 55.
  const std::int64_t stride = (q >= 0 ? q : q - (kPowerStride - 1)) / kPowerStride;
  const std::int64_t rest = q - stride * kPowerStride;
  const PowerOfTen& big = kStridePowers[static_cast<std::size_t>(stride - kFirstStride)];
  const PowerOfTen& small = kSmallPowers[static_cast<std::size_t>(rest + kSmallPowerLimit)];
  const TopBits product = MultiplyTop({big.high, big.low}, {small.high, small.low});
  return {product.bits.high, product.bits.low, big.exponent + small.exponent + product.top - 127};
}

// digits * 10^exponent rounded to the extended format; an exponent above
// the extended range where the value is beyond it.
[[nodiscard]] ExtendedReal ScaleByPowerOfTen(bool negative, const DecimalDigits& digits,
                                             std::int64_t exponent) {
  if (digits.IsZero() || exponent < kSmallestDecimalExponent) {
    return ExtendedReal::FromScaledInteger(negative, 0, 0);
  }
  if (exponent > kLargestDecimalExponent) {
    return ExtendedReal::FromScaledInteger(negative, 1, kExtendedMaxExponent + 1);
  }
  const PowerOfTen power = PowerOfTenFor(exponent);
  const Wide mantissa{power.high, power.low};
  // digits = normalized * 2^-shift, 10^exponent ~ mantissa * 2^power.exponent.
  if (digits.IsShort()) [[likely]] {
    const int shift = LeadingZeros(digits.short_digits());
    const TopBits product = MultiplyTop(digits.short_digits() << shift, mantissa);
    return RoundToExtended(negative, product.bits, product.lost || digits.lost(),
                           product.top + power.exponent - shift);
  }
  const int shift = LeadingZeros(digits.long_digits());
  const TopBits product = MultiplyTop(ShiftLeft(digits.long_digits(), shift), mantissa);
  return RoundToExtended(negative, product.bits, product.lost || digits.lost(),
                         product.top + power.exponent - shift);
}

// The exponent after "e" or "E": an optional sign and digits, taken while
// the exponent is below 500.
const char16_t* TakeWrittenExponent(const char16_t* at, const char16_t* end,
                                    std::int64_t& exponent) {
  bool negative = false;
  if (at != end && (*at == u'-' || *at == u'+')) {
    negative = *at == u'-';
    ++at;
  }
  std::int64_t value = 0;
  for (; at != end && DigitValue(*at) <= 9 && value < 500; ++at) {
    value = value * 10 + DigitValue(*at);
  }
  exponent = negative ? -value : value;
  return at;
}

}  // namespace

// ------------------------------------------------------------ the value

ExtendedReal ExtendedReal::FromScaledInteger(bool negative, std::uint64_t magnitude,
                                             std::int32_t power_of_two) {
  ExtendedReal result;
  result.negative_ = negative;
  if (magnitude == 0) return result;
  const int shift = LeadingZeros(magnitude);
  result.significand_ = magnitude << shift;
  result.exponent_ = power_of_two + 63 - shift;
  return result;
}

ExtendedReal Sum(ExtendedReal a, ExtendedReal b) {
  if (b.IsZero()) {
    if (!a.IsZero()) return a;
    return ExtendedReal::FromScaledInteger(a.negative() && b.negative(), 0, 0);
  }
  if (a.IsZero()) return b;
  // a is the one of larger magnitude.
  if (a.exponent() < b.exponent() ||
      (a.exponent() == b.exponent() && a.significand() < b.significand())) {
    std::swap(a, b);
  }
  // a's significand on bits 126..63, leaving room for a carry; b's below it
  // at its own place. What b loses below bit 0 is kept as a set bit 0. b
  // loses bits only when it is below 2^-63 of a, so the result keeps its
  // top bit at 125 or above, and bit 0 stands in for the lost bits without
  // changing the rounding, which happens at bit 62 or above.
  const Wide big{a.significand() >> 1, a.significand() << 63};
  const std::int64_t distance = std::int64_t{a.exponent()} - b.exponent();
  const Wide small = ShiftRightKeepingLostBits({b.significand() >> 1, b.significand() << 63},
                                               distance > 128 ? 128 : static_cast<int>(distance));
  const Wide total = a.negative() == b.negative() ? Add(big, small) : Subtract(big, small);
  if (total.high == 0 && total.low == 0) return ExtendedReal::FromScaledInteger(false, 0, 0);
  const int shift = LeadingZeros(total);
  return RoundToExtended(a.negative(), ShiftLeft(total, shift), false, a.exponent() + 1 - shift);
}

ExtendedReal ParseReal(std::u16string_view text) {
  const char16_t* at = text.data();
  const char16_t* const end = at + text.size();
  while (at != end && *at == u' ') ++at;
  bool negative = false;
  if (at != end && (*at == u'-' || *at == u'+')) {
    negative = *at == u'-';
    ++at;
  }
  DecimalDigits digits;
  const char16_t* const first = at;
  at = digits.Take(at, end, false);
  bool any_digit_or_point = at != first;
  if (at != end && *at == u'.') {
    any_digit_or_point = true;
    at = digits.Take(at + 1, end, true);
  }
  if (!any_digit_or_point) tablecore::RaiseConvertError(text, "floating point");
  std::int64_t written_exponent = 0;
  if (at != end && (*at == u'e' || *at == u'E')) {
    at = TakeWrittenExponent(at + 1, end, written_exponent);
  }
  while (at != end && *at == u' ') ++at;
  // A NUL ends the text; whatever follows it is never looked at.
  if (at != end && *at != u'\0') tablecore::RaiseConvertError(text, "floating point");

  const ExtendedReal value =
      ScaleByPowerOfTen(negative, digits, digits.exponent() + written_exponent);
  if (value.exponent() > kExtendedMaxExponent) tablecore::RaiseConvertError(text, "floating point");
  return value;
}

float StoreSingle(ExtendedReal value) {
  // Singles have 24 significant bits from exponent -126 up, fewer below,
  // down to the last place 2^-149.
  constexpr std::int32_t kMinNormal = -126;
  constexpr std::int32_t kSmallestPlace = -149;
  const std::uint32_t sign = value.negative() ? 0x80000000u : 0u;
  if (value.IsZero()) return std::bit_cast<float>(sign);
  const std::int32_t exponent = value.exponent();
  if (exponent < kMinNormal) {
    const std::int32_t keep = exponent - kSmallestPlace + 1;
    if (keep < 0) return std::bit_cast<float>(sign);
    // A subnormal's bits are its count of 2^-149; a carry to 2^23 gives the
    // smallest normal's bits.
    const auto count = static_cast<std::uint32_t>(RoundTopBits(value.significand(), keep, false));
    return std::bit_cast<float>(sign | count);
  }
  std::uint64_t kept = RoundTopBits(value.significand(), 24, false);
  std::int32_t rounded_exponent = exponent;
  if (kept == (std::uint64_t{1} << 24)) {
    kept >>= 1;
    ++rounded_exponent;
  }
  if (rounded_exponent > 127) RaiseError(ErrorKind::FloatOverflowError, "Floating point overflow");
  const auto biased = static_cast<std::uint32_t>(rounded_exponent + 127);
  return std::bit_cast<float>(sign | biased << 23 | (static_cast<std::uint32_t>(kept) & 0x7FFFFFu));
}

namespace {

[[noreturn]] void RaiseInvalidOperation() {
  RaiseError(ErrorKind::FloatInvalidError, "Invalid floating point operation");
}

// A whole number's magnitude as a signed 64-bit value, or the invalid
// operation where the signed range has no place for it.
std::int64_t SignedInRange(bool negative, std::uint64_t magnitude) {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
  if (magnitude > kLimit || (magnitude == kLimit && !negative)) RaiseInvalidOperation();
  // Negated modulo 2^64: -2^63 comes out right.
  return static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
}

}  // namespace

std::int64_t RoundHalfEven(ExtendedReal x) {
  const std::int32_t exponent = x.exponent();
  if (x.IsZero() || exponent < -1) return 0;
  if (exponent >= 64) RaiseInvalidOperation();
  if (exponent == 63) return SignedInRange(x.negative(), x.significand());
  // The exponent + 1 bits above the point, rounded on what is below it.
  return SignedInRange(x.negative(), RoundTopBits(x.significand(), exponent + 1, false));
}

std::int32_t CeilAway(ExtendedReal x) {
  const std::int32_t exponent = x.exponent();
  std::uint64_t whole = 0;
  if (x.IsZero()) {
    whole = 0;
  } else if (exponent >= 64) {
    RaiseInvalidOperation();
  } else if (exponent == 63) {
    whole = x.significand();
  } else if (exponent < 0) {
    whole = 1;
  } else {
    const int fraction_bits = 63 - exponent;
    whole = x.significand() >> fraction_bits;
    if ((x.significand() << (64 - fraction_bits)) != 0) ++whole;
  }
  const std::int64_t value = SignedInRange(x.negative(), whole);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

}  // namespace abilitycodes
