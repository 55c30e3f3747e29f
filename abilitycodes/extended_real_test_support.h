// What the tests of extended reals share: extended values written as long
// double literals, and back, on any platform whose long double holds every
// extended value (the x87 format itself, or a quadruple format).
#ifndef ABILITYCODES_EXTENDED_REAL_TEST_SUPPORT_H_
#define ABILITYCODES_EXTENDED_REAL_TEST_SUPPORT_H_

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>

#include "abilitycodes/extended_real.h"

namespace abilitycodes::testing {

static_assert(std::numeric_limits<long double>::digits >= 64 &&
                  std::numeric_limits<long double>::min_exponent <= -16381 &&
                  std::numeric_limits<long double>::max_exponent >= 16384,
              "the tests compare extended values with long double");

// The extended value nearest to x (ties to even); x itself where long
// double is the x87 format. A literal in a test stands for the value it
// gives here.
inline ExtendedReal Extended(long double x) {
  if (x == 0.0L) return ExtendedReal::FromScaledInteger(std::signbit(x), 0, 0);
  int exponent = 0;
  const long double fraction = std::frexp(std::fabs(x), &exponent);  // in [0.5, 1)
  // Extended subnormals keep fewer bits: their last place is 2^-16445.
  const int bits = exponent - 1 < kExtendedMinNormalExponent ? exponent + 16445 : 64;
  const long double kept = std::nearbyint(std::ldexp(fraction, bits));
  if (kept == 0.0L) return ExtendedReal::FromScaledInteger(std::signbit(x), 0, 0);
  if (kept == std::ldexp(1.0L, 64)) {
    return ExtendedReal::FromScaledInteger(std::signbit(x), 1, exponent);
  }
  return ExtendedReal::FromScaledInteger(std::signbit(x), static_cast<std::uint64_t>(kept),
                                         exponent - bits);
}

// The value exactly.
inline long double ToLongDouble(ExtendedReal x) {
  const long double magnitude =
      std::ldexp(static_cast<long double>(x.significand()), x.exponent() - 63);
  return x.negative() ? -magnitude : magnitude;
}

// The extended format's unit in the last place at x.
inline long double ExtendedUlp(long double x) {
  const int place = x == 0.0L ? -16445 : std::ilogb(x) - 63;
  return std::ldexp(1.0L, place < -16445 ? -16445 : place);
}

// The next extended value toward zero from a nonzero x whose significand
// is not a power of two.
inline ExtendedReal NextTowardZero(ExtendedReal x) {
  return ExtendedReal::FromScaledInteger(x.negative(), x.significand() - 1, x.exponent() - 63);
}

}  // namespace abilitycodes::testing

namespace abilitycodes {

// How GoogleTest shows a value: sign, significand and exponent, then the
// value to 21 digits.
inline void PrintTo(const ExtendedReal& x, std::ostream* out) {
  const auto flags = out->flags();
  *out << (x.negative() ? "-" : "+") << "0x" << std::hex << x.significand() << std::dec << "p"
       << x.exponent() - 63 << " (" << static_cast<double>(testing::ToLongDouble(x)) << ")";
  out->flags(flags);
}

}  // namespace abilitycodes

#endif  // ABILITYCODES_EXTENDED_REAL_TEST_SUPPORT_H_
