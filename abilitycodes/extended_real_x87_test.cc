// Checks the extended reals against the arithmetic that they replace:
// where long double is the x87 extended format, the reading of reals as the
// converter did it before (in long double, within a few units in the last
// place), and sums, differences and roundings done by the x87 itself.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "abilitycodes/extended_real.h"
#include "abilitycodes/extended_real_test_support.h"
#include "tablecore/errors.h"
#include "tablecore/utf16.h"

namespace abilitycodes {
namespace {

constexpr bool kLongDoubleIsX87 = std::numeric_limits<long double>::digits == 64 &&
                                  std::numeric_limits<long double>::max_exponent == 16384;

// ---------------------------------------- the x87 arithmetic, as it was

namespace x87 {

using tablecore::ErrorKind;
using tablecore::RaiseError;

[[noreturn]] void RaiseNotAReal(std::u16string_view text) {
  tablecore::RaiseConvertError(text, "floating point");
}

[[noreturn]] void RaiseInvalidOperation() {
  RaiseError(ErrorKind::FloatInvalidError, "Invalid floating point operation");
}

constexpr bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

constexpr int DigitValue(char16_t c) { return c - u'0'; }

std::u16string_view UpToNul(std::u16string_view text) { return text.substr(0, text.find(u'\0')); }

// Reads text from a position on; every accessor is safe past the end.
class Scanner {
 public:
  explicit Scanner(std::u16string_view text) : text_(text) {}

  [[nodiscard]] bool AtEnd() const { return at_ == text_.size(); }
  [[nodiscard]] char16_t Peek(std::size_t ahead = 0) const {
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : u'\0';
  }
  void Advance(std::size_t count = 1) { at_ += count; }
  bool Take(char16_t c) {
    if (AtEnd() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  void SkipSpaces() {
    while (Take(u' ')) {
    }
  }
  // Takes "+" or "-" if present; true for "-".
  bool TakeSign() {
    if (Take(u'-')) return true;
    Take(u'+');
    return false;
  }

 private:
  std::u16string_view text_;
  std::size_t at_ = 0;
};

// The digits of a decimal number, kept in two exact 64-bit parts: the
// leading digits as long as they fit, then up to 19 more. Further digits,
// beyond the 38th significant one, are below extended precision and only
// shift the decimal exponent. Leading zeros carry no value.
class DecimalDigits {
 public:
  void Add(int digit, bool after_point) {
    if (after_point) --exponent_;
    const auto d = static_cast<std::uint64_t>(digit);
    if (!high_full_) {
      if (high_ <= (kMax - d) / 10) {
        high_ = high_ * 10 + d;
        return;
      }
      high_full_ = true;
    }
    if (low_digits_ < kLowDigits) {
      low_ = low_ * 10 + d;
      ++low_digits_;
      return;
    }
    ++exponent_;
  }

  // The kept digits as one number, within about one unit in the last place.
  [[nodiscard]] long double Mantissa() const;
  // The power of ten that Mantissa() is to be multiplied by, before any
  // written exponent.
  [[nodiscard]] std::int64_t exponent() const { return exponent_; }

 private:
  static constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  static constexpr int kLowDigits = 19;

  std::uint64_t high_ = 0;
  bool high_full_ = false;
  std::uint64_t low_ = 0;
  int low_digits_ = 0;
  std::int64_t exponent_ = 0;
};

// 10^n for 0 <= n <= 27 is exact in extended precision (5^27 < 2^64).
constexpr int kLargestExactPower = 27;

long double ExactPowerOfTen(int n) {
  static const std::array<long double, kLargestExactPower + 1> powers = [] {
    std::array<long double, kLargestExactPower + 1> p{};
    p[0] = 1.0L;
    for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * 10.0L;
    return p;
  }();
  return powers[static_cast<std::size_t>(n)];
}

// 10^n for n >= 0: exact up to 10^27, otherwise the exact 10^(n mod 16)
// times the correctly rounded powers 10^16, 10^32, ... for the other bits of
// n, so a few units in the last place at most. Infinite when 10^n is beyond
// the extended range.
long double PowerOfTen(std::int64_t n) {
  if (n <= kLargestExactPower) return ExactPowerOfTen(static_cast<int>(n));
  static constexpr std::array<long double, 9> kBinaryPowers = {
      1e16L, 1e32L, 1e64L, 1e128L, 1e256L, 1e512L, 1e1024L, 1e2048L, 1e4096L};
  constexpr std::int64_t kBeyondRange = 8192;  // 10^8192 is beyond the range
  if (n >= kBeyondRange) return std::numeric_limits<long double>::infinity();
  long double result = ExactPowerOfTen(static_cast<int>(n % 16));
  std::int64_t rest = n / 16;
  for (const long double power : kBinaryPowers) {
    if (rest % 2 != 0) result *= power;
    rest /= 2;
  }
  return result;
}

long double DecimalDigits::Mantissa() const {
  // Both parts and the power are exact (a 64-bit significand holds any
  // 64-bit integer); only the product and the sum round.
  const auto high = static_cast<long double>(high_);
  if (low_digits_ == 0) return high;
  return high * ExactPowerOfTen(low_digits_) + static_cast<long double>(low_);
}

// mantissa * 10^exponent in extended precision, infinite beyond its range.
long double ScaleByPowerOfTen(long double mantissa, std::int64_t exponent) {
  if (mantissa == 0.0L) return 0.0L;
  if (exponent >= 0) return mantissa * PowerOfTen(exponent);
  // 10^4932 is the largest power of ten below the extended range; dividing
  // in two steps keeps tiny but representable values from becoming zero.
  constexpr std::int64_t kLargestFinitePower = 4932;
  const std::int64_t divisor_exponent = -exponent;
  if (divisor_exponent <= kLargestFinitePower) return mantissa / PowerOfTen(divisor_exponent);
  return mantissa / 1e4096L / PowerOfTen(divisor_exponent - 4096);
}

long double ParseReal(std::u16string_view field_text) {
  Scanner scan(UpToNul(field_text));
  scan.SkipSpaces();
  const bool negative = scan.TakeSign();

  DecimalDigits digits;
  bool any_digit_or_point = false;
  while (!scan.AtEnd() && IsDigit(scan.Peek())) {
    any_digit_or_point = true;
    digits.Add(DigitValue(scan.Peek()), false);
    scan.Advance();
  }
  if (scan.Take(u'.')) {
    any_digit_or_point = true;
    while (!scan.AtEnd() && IsDigit(scan.Peek())) {
      digits.Add(DigitValue(scan.Peek()), true);
      scan.Advance();
    }
  }
  if (!any_digit_or_point) RaiseNotAReal(field_text);

  std::int64_t written_exponent = 0;
  if (scan.Take(u'e') || scan.Take(u'E')) {
    const bool negative_exponent = scan.TakeSign();
    // Digits are taken only while the exponent is below 500; a further digit
    // is left over and so makes the text invalid below.
    while (!scan.AtEnd() && IsDigit(scan.Peek()) && written_exponent < 500) {
      written_exponent = written_exponent * 10 + DigitValue(scan.Peek());
      scan.Advance();
    }
    if (negative_exponent) written_exponent = -written_exponent;
  }
  scan.SkipSpaces();
  if (!scan.AtEnd()) RaiseNotAReal(field_text);

  const long double magnitude =
      ScaleByPowerOfTen(digits.Mantissa(), digits.exponent() + written_exponent);
  if (std::isinf(magnitude)) RaiseNotAReal(field_text);
  return negative ? -magnitude : magnitude;
}

float StoreSingle(long double value) {
  // Halfway between the largest finite single, 2^128 - 2^104, and 2^128:
  // from here on, rounding to nearest gives infinity.
  constexpr long double kOverflowThreshold = 0x1p128L - 0x1p103L;
  if (std::fabs(value) >= kOverflowThreshold) {
    RaiseError(ErrorKind::FloatOverflowError, "Floating point overflow");
  }
  return static_cast<float>(value);
}

std::int64_t RoundHalfEven(long double x) {
  // Done by hand rather than with the current rounding mode. Splitting off
  // the fraction is exact.
  long double whole = std::trunc(x);
  const long double fraction = std::fabs(x - whole);
  const long double away = std::signbit(x) ? -1.0L : 1.0L;
  if (fraction > 0.5L || (fraction == 0.5L && std::fmod(whole, 2.0L) != 0.0L)) whole += away;
  // Also false for NaN.
  if (!(whole >= -0x1p63L && whole < 0x1p63L)) RaiseInvalidOperation();
  return static_cast<std::int64_t>(whole);
}

std::int32_t CeilAway(double x) {
  double whole = std::trunc(x);
  // A value with a fraction lies below 2^52, so adding 1 is exact.
  if (x != whole) whole += x > 0.0 ? 1.0 : -1.0;
  if (!(whole >= -0x1p63 && whole < 0x1p63)) RaiseInvalidOperation();
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(whole))));
}

}  // namespace x87

// ----------------------------------------------------------- comparing

using testing::Extended;
using testing::ToLongDouble;

// What a computation gave: its result, or the error it raised.
template <typename T>
struct Outcome {
  std::optional<T> value;
  std::string error;

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

template <typename Compute>
auto Capture(Compute compute) -> Outcome<decltype(compute())> {
  try {
    return {compute(), ""};
  } catch (const tablecore::RunError& error) {
    return {std::nullopt,
            std::string(tablecore::ErrorKindName(error.kind())) + ": " + error.message()};
  }
}

template <typename T>
std::ostream& operator<<(std::ostream& out, const Outcome<T>& outcome) {
  if (outcome.value) return out << *outcome.value;
  return out << outcome.error;
}

// The single stored from x, as its bits.
Outcome<std::uint32_t> SingleBits(long double x) {
  return Capture([x] { return std::bit_cast<std::uint32_t>(x87::StoreSingle(x)); });
}

Outcome<std::uint32_t> SingleBits(ExtendedReal x) {
  return Capture([x] { return std::bit_cast<std::uint32_t>(StoreSingle(x)); });
}

// How far two readings of one text may lie apart, and how close to a
// rounding boundary of single precision, or to the end of the extended
// range, a value is set aside: a few units in the extended last place.
constexpr int kAllowedUnits = 8;

long double Step(long double x, long double toward) {
  for (int i = 0; i < kAllowedUnits; ++i) x = std::nextafter(x, toward);
  return x;
}

constexpr long double kInfinity = std::numeric_limits<long double>::infinity();

bool NearTheRangeEnd(long double x) {
  return std::fabs(x) >= Step(std::numeric_limits<long double>::max(), 0.0L);
}

TEST(X87ComparisonTest, TextsGiveTheSameSingles) {
  if (!kLongDoubleIsX87) GTEST_SKIP() << "long double is not the x87 extended format here";
  testing::RealTextMaker maker(8087, 200);
  std::mt19937_64 random(80387);
  constexpr int kTexts = 160000;
  int near_a_midpoint = 0;
  int near_the_range_end = 0;
  for (int i = 0; i < kTexts; ++i) {
    // Every fourth text is a number a few units away from a single-precision
    // midpoint, where either neighbour is allowed; every hundredth one lies
    // near the largest extended value, inside or beyond.
    std::string text = maker.Make();
    if (i % 100 == 1) {
      // 1.18973149535723176502126e4932 is the largest; from
      // 1.18973149535723176505338e4932 on, the values round beyond it.
      const std::uint64_t last_digits = random() % 10000;
      text = "11897314953572317650" + std::to_string(10000 + last_digits).substr(1) +
             std::string(4909, '0');
    } else if (i % 4 == 0) {
      const std::uint64_t bits = random();
      const std::uint64_t digits = random() % 12;
      const float below = std::bit_cast<float>(static_cast<std::uint32_t>(bits) & 0x7F7FFFFFu);
      const long double midpoint =
          (static_cast<long double>(below) +
           static_cast<long double>(std::nextafter(below, std::numeric_limits<float>::max()))) /
          2;
      std::array<char, 64> buffer{};
      std::snprintf(buffer.data(), buffer.size(), "%.*Le", static_cast<int>(15 + digits), midpoint);
      text = buffer.data();
    }
    SCOPED_TRACE(text);
    const std::u16string wide(text.begin(), text.end());
    const auto old_value = Capture([&wide] { return x87::ParseReal(wide); });
    const auto new_value = Capture([&wide] { return ToLongDouble(ParseReal(wide)); });
    if (!old_value.value || !new_value.value) {
      if (old_value == new_value) continue;
      // One reading is beyond the range: the other must be at its end.
      const long double inside = old_value.value ? *old_value.value : *new_value.value;
      ASSERT_TRUE(NearTheRangeEnd(inside)) << old_value << " / " << new_value;
      ++near_the_range_end;
      continue;
    }
    const long double old_real = *old_value.value;
    const long double new_real = *new_value.value;
    ASSERT_LE(std::fabs(new_real - old_real), kAllowedUnits * testing::ExtendedUlp(old_real))
        << static_cast<double>(old_real);
    const auto lower = SingleBits(Step(old_real, -kInfinity));
    const auto upper = SingleBits(Step(old_real, kInfinity));
    const auto stored = SingleBits(Extended(new_real));
    if (lower != upper) {
      ++near_a_midpoint;
      ASSERT_TRUE(stored == lower || stored == upper) << stored;
      continue;
    }
    ASSERT_EQ(stored, SingleBits(old_real));
  }
  std::cout << "Compared " << kTexts << " texts; set aside " << near_a_midpoint << " within "
            << kAllowedUnits << " extended units of a single-precision midpoint and "
            << near_the_range_end << " at the end of the extended range.\n";
  // Most texts are compared in full.
  EXPECT_LT(near_a_midpoint + near_the_range_end, kTexts / 4 + kTexts / 100);
}

// Singles as the converter holds them: read from everyday texts, any bits,
// quarters (ties after a sum), large ones near the 64-bit range's end and
// tiny ones just below a unit in the last place of the others.
class SingleMaker {
 public:
  explicit SingleMaker(std::uint64_t seed) : random_(seed) {}

  float Make() {
    const std::uint64_t kind = random_() % 6;
    const std::uint64_t bits = random_();
    const std::uint64_t scale = random_() % 8;
    const float sign = (bits >> 40) % 2 == 0 ? 1.0f : -1.0f;
    const auto small = static_cast<float>(bits % 4001);
    switch (kind) {
      case 0: {
        const std::string text = std::to_string(bits % 2000) + "." + std::to_string(scale * 7);
        return sign * StoreSingle(ParseReal(std::u16string(text.begin(), text.end())));
      }
      case 1:
        return std::bit_cast<float>(static_cast<std::uint32_t>(bits) & 0xFF7FFFFFu);
      case 2:
        return sign * small / 4.0f;
      case 3:
        return sign * std::ldexp(1.0f + small / 4096.0f, 59 + static_cast<int>(scale));
      case 4:
        return sign * std::ldexp(1.0f + small / 4096.0f, -76 + static_cast<int>(scale) * 2);
      default:
        return sign * static_cast<float>(scale) / 2.0f;
    }
  }

 private:
  std::mt19937_64 random_;
};

TEST(X87ComparisonTest, SumsDifferencesAndRoundingsAreTheSame) {
  if (!kLongDoubleIsX87) GTEST_SKIP() << "long double is not the x87 extended format here";
  SingleMaker maker(2026);
  constexpr int kRecords = 160000;
  for (int i = 0; i < kRecords; ++i) {
    const float a = maker.Make();
    const float b = maker.Make();
    const float c = maker.Make();
    SCOPED_TRACE(std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c));
    const long double old_sum = static_cast<long double>(a) + static_cast<long double>(b);
    const long double old_difference =
        (static_cast<long double>(a) - static_cast<long double>(b)) - static_cast<long double>(c);
    const ExtendedReal new_sum = ExtendedReal(a) + ExtendedReal(b);
    const ExtendedReal new_difference = (ExtendedReal(a) - ExtendedReal(b)) - ExtendedReal(c);
    ASSERT_EQ(new_sum, Extended(old_sum));
    ASSERT_EQ(new_difference, Extended(old_difference));
    ASSERT_EQ(Capture([&] { return RoundHalfEven(new_sum); }),
              Capture([&] { return x87::RoundHalfEven(old_sum); }));
    ASSERT_EQ(Capture([&] { return RoundHalfEven(new_difference); }),
              Capture([&] { return x87::RoundHalfEven(old_difference); }));
    ASSERT_EQ(Capture([&] { return CeilAway(ExtendedReal(a)); }),
              Capture([&] { return x87::CeilAway(static_cast<double>(a)); }));
  }
}

}  // namespace
}  // namespace abilitycodes
