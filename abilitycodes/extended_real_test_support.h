// What the tests of extended reals share: extended values written as long
// double literals, and back, on any platform whose long double holds every
// extended value (the x87 format itself, or a quadruple format); random
// texts of reals.
#ifndef ABILITYCODES_EXTENDED_REAL_TEST_SUPPORT_H_
#define ABILITYCODES_EXTENDED_REAL_TEST_SUPPORT_H_

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>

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

// Random texts of every shape the syntax allows, from short everyday
// numbers to long digit strings at the ends of the range.
class RealTextMaker {
 public:
  // One text in `range_end_share` (at least 2) reaches for an end of the
  // extended range; three in ten of the rest are everyday numbers.
  RealTextMaker(std::uint64_t seed, int range_end_share)
      : random_(seed), range_end_share_(range_end_share) {}

  std::string Make() {
    if (Below(range_end_share_) == 0) return NearTheRangeEnds();
    if (Below(10) < 3) return Everyday();
    return Scientific();
  }

 private:
  int Below(int limit) { return static_cast<int>(random_() % static_cast<std::uint64_t>(limit)); }
  char Digit() { return static_cast<char>('0' + Below(10)); }
  std::string Digits(int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) digits += Digit();
    return digits;
  }
  std::string Sign() {
    const int which = Below(4);
    return which == 0 ? "-" : which == 1 ? "+" : "";
  }

  // "11", "-80.67", "1.08", "0.5".
  std::string Everyday() {
    std::string text = Sign();
    text += std::to_string(Below(2000));
    if (Below(2) == 0) {
      text += '.';
      text += Digits(1 + Below(3));
    }
    return text;
  }

  // Up to 45 digits with a point anywhere and an exponent below 500.
  std::string Scientific() {
    std::string digits = Digits(1 + Below(45));
    const int point = Below(static_cast<int>(digits.size()) + 1);
    std::string text = Sign() + digits.substr(0, static_cast<std::size_t>(point)) + "." +
                       digits.substr(static_cast<std::size_t>(point));
    if (Below(3) != 0) {
      text += Below(2) == 0 ? "e" : "E-";
      text += std::to_string(Below(500));
    }
    return text;
  }

  // Padded with zeros to reach 10^4932 or 10^-4951.
  std::string NearTheRangeEnds() {
    const std::string digits = Digits(1 + Below(25));
    const int padding = 4400 + Below(60);
    if (Below(2) == 0) {
      return digits + std::string(static_cast<std::size_t>(padding), '0') + "e" +
             std::to_string(470 + Below(30));
    }
    return "0." + std::string(static_cast<std::size_t>(padding), '0') + digits + "e-" +
           std::to_string(470 + Below(30));
  }

  std::mt19937_64 random_;
  int range_end_share_;
};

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
