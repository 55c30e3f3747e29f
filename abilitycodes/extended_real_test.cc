#include "abilitycodes/extended_real.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "abilitycodes/extended_real_powers.h"
#include "abilitycodes/extended_real_test_support.h"
#include "tablecore/errors.h"
#include "tablecore/testing/expectations.h"

namespace abilitycodes {
namespace {

using tablecore::ErrorKind;
using tablecore::testing::ExpectRunError;
using testing::Extended;
using testing::ToLongDouble;

std::u16string Utf16(const std::string& text) { return {text.begin(), text.end()}; }

// ------------------------------------------------------------ the table

// A nonnegative integer of any size, for checking the table exactly.
class BigInteger {
 public:
  explicit BigInteger(std::uint64_t value = 0) : BigInteger(0, value) {}
  // high * 2^64 + low.
  BigInteger(std::uint64_t high, std::uint64_t low) {
    for (const std::uint64_t word : {low, high}) {
      limbs_.push_back(static_cast<std::uint32_t>(word));
      limbs_.push_back(static_cast<std::uint32_t>(word >> 32));
    }
    Trim();
  }

  void MultiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  [[nodiscard]] BigInteger Times(const BigInteger& other) const {
    BigInteger result;
    result.limbs_.assign(limbs_.size() + other.limbs_.size(), 0);
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < other.limbs_.size(); ++j) {
        const std::uint64_t sum =
            std::uint64_t{limbs_[i]} * other.limbs_[j] + result.limbs_[i + j] + carry;
        result.limbs_[i + j] = static_cast<std::uint32_t>(sum);
        carry = sum >> 32;
      }
      result.limbs_[i + other.limbs_.size()] = static_cast<std::uint32_t>(carry);
    }
    result.Trim();
    return result;
  }

  [[nodiscard]] BigInteger ShiftedLeft(int bits) const {
    BigInteger result;
    result.limbs_.assign(static_cast<std::size_t>(bits / 32), 0);
    result.limbs_.insert(result.limbs_.end(), limbs_.begin(), limbs_.end());
    result.limbs_.push_back(0);
    for (int i = 0; i < bits % 32; ++i) result.MultiplyBy(2);
    result.Trim();
    return result;
  }

  // |a - b|.
  [[nodiscard]] static BigInteger Distance(BigInteger a, BigInteger b) {
    if (a < b) std::swap(a, b);
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
      const std::uint64_t subtrahend = (i < b.limbs_.size() ? b.limbs_[i] : 0) + borrow;
      borrow = a.limbs_[i] < subtrahend ? 1 : 0;
      a.limbs_[i] =
          static_cast<std::uint32_t>((std::uint64_t{a.limbs_[i]} + (borrow << 32)) - subtrahend);
    }
    a.Trim();
    return a;
  }

  friend bool operator<(const BigInteger& a, const BigInteger& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size();
    return std::lexicographical_compare(a.limbs_.rbegin(), a.limbs_.rend(), b.limbs_.rbegin(),
                                        b.limbs_.rend());
  }

 private:
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<std::uint32_t> limbs_;  // lowest first
};

// Whether the entry is normalized and is the 128-bit mantissa nearest to
// 10^q at its power of two; fives[n] is 5^n.
::testing::AssertionResult IsNearestPowerOfTen(const extended_real_internal::PowerOfTen& power,
                                               int q, const std::vector<BigInteger>& fives) {
  if ((power.high >> 63) == 0)
    return ::testing::AssertionFailure() << "1e" << q << " not normalized";
  // 10^q * 2^-exponent = 5^|q|^(+-1) * 2^(q - exponent) = b / a; the
  // mantissa m is the nearest iff 2 |m a - b| <= a (no power of ten lies
  // halfway).
  BigInteger a(1);
  BigInteger b(1);
  const int twos = q - power.exponent;
  const BigInteger& five = fives[static_cast<std::size_t>(q >= 0 ? q : -q)];
  if (q >= 0) {
    b = twos >= 0 ? five.ShiftedLeft(twos) : five;
    if (twos < 0) a = a.ShiftedLeft(-twos);
  } else {
    a = five;
    b = b.ShiftedLeft(twos);
  }
  const BigInteger mantissa(power.high, power.low);
  if (a < BigInteger::Distance(mantissa.Times(a), b).ShiftedLeft(1)) {
    return ::testing::AssertionFailure() << "1e" << q << " is not the nearest";
  }
  return ::testing::AssertionSuccess();
}

TEST(PowerTableTest, EveryEntryIsTheNearestMantissa) {
  using namespace extended_real_internal;
  constexpr int kLargest = -kPowerStride * kFirstStride;
  std::vector<BigInteger> fives(1, BigInteger(1));
  for (int n = 1; n <= kLargest; ++n) {
    fives.push_back(fives.back());
    fives.back().MultiplyBy(5);
  }
  for (int q = -kSmallPowerLimit; q <= kSmallPowerLimit; ++q) {
    EXPECT_TRUE(IsNearestPowerOfTen(kSmallPowers[static_cast<std::size_t>(q + kSmallPowerLimit)], q,
                                    fives));
  }
  for (int j = kFirstStride; j <= kLastStride; ++j) {
    EXPECT_TRUE(IsNearestPowerOfTen(kStridePowers[static_cast<std::size_t>(j - kFirstStride)],
                                    kPowerStride * j, fives));
  }
  // The strides reach past the decimal exponents a value in range can have
  // (10^4932 and 10^-4989 with 38 digits).
  EXPECT_LE(kPowerStride * kFirstStride, -4989);
  EXPECT_GE(kPowerStride * (kLastStride + 1) - 1, 4932);
}

// -------------------------------------------------------------- reading

// The reals of every kind of text, each exact or nearly so: reading one
// from its text must give the nearest extended value.
TEST(ParseRealTest, GivesTheNearestExtendedValue) {
  const struct {
    std::u16string_view text;
    long double value;
  } cases[] = {
      {u"1.08", 1.08L},
      {u"-80.67", -80.67L},
      {u"0.1", 0.1L},
      {u"1e-19", 1e-19L},
      {u"123456789.123456789", 123456789.123456789L},
      {u"9007199254740993", 9007199254740993.0L},          // 2^53 + 1: exact here, not in double
      {u"18446744073709551617", 18446744073709551616.0L},  // 2^64 + 1: a tie, to even
      {u"18446744073709551619", 18446744073709551620.0L},  // 2^64 + 3: a tie, to even
      {u"36893488147419103235", 36893488147419103236.0L},  // just above a tie
      {u"1e55", 1e55L},                                    // the largest exact table power
      {u"1e56", 1e56L},
      {u"1.5e300", 1.5e300L},
      {u"2.2250738585072014e-308", 2.2250738585072014e-308L},
      {u"1.18973149535723176502e4932", 1.18973149535723176502e4932L},    // the largest
      {u"3.36210314311209350626e-4932", 3.36210314311209350626e-4932L},  // the smallest normal
      {u"3.6451995318824746025e-4951", 3.6451995318824746025e-4951L},    // the smallest subnormal
      {u"5.5e-4951", 7.29e-4951L},  // above 1.5 times the smallest subnormal: 2 of them
      {u"1.8e-4951", 0.0L},         // below half the smallest subnormal
      {u"1.9e-4951", 3.6451995318824746025e-4951L},  // above half of it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(ParseReal(c.text), Extended(c.value));
  }
  ExpectRunError([] { static_cast<void>(ParseReal(u"1.18973149535723176509e4932")); },
                 ErrorKind::ConvertError,
                 "'1.18973149535723176509e4932' is not a valid floating point value");
}

TEST(ParseRealTest, RandomTextsGiveTheNearestExtendedValue) {
  testing::RealTextMaker maker(20261212, 5);
  constexpr int kTexts = 60000;
  for (int i = 0; i < kTexts; ++i) {
    const std::string text = maker.Make();
    const long double reference = std::strtold(text.c_str(), nullptr);
    const ExtendedReal nearest = Extended(reference);
    if (std::isinf(reference) || nearest.exponent() > kExtendedMaxExponent) {
      // The texts are ASCII; the message quotes no more than 2048 units.
      ExpectRunError([&text] { static_cast<void>(ParseReal(Utf16(text))); },
                     ErrorKind::ConvertError,
                     "'" + text.substr(0, 2048) + "' is not a valid floating point value");
      continue;
    }
    ASSERT_EQ(ParseReal(Utf16(text)), nearest) << text;
  }
}

// ------------------------------------------------------------------- sums

TEST(SumTest, RoundsOnceToNearestWithTiesToEven) {
  const long double kUlpOfOne = 0x1p-63L;
  const struct {
    long double a, b, sum;
  } cases[] = {
      {1.0L, 0x1p-64L, 1.0L},                              // a tie: to even
      {1.0L + kUlpOfOne, 0x1p-64L, 1.0L + 2 * kUlpOfOne},  // a tie: to even
      {1.0L, 0x1p-64L + 0x1p-120L, 1.0L + kUlpOfOne},      // just above the tie
      {1.0L, 0x1p-64L - 0x1p-120L, 1.0L},                  // just below it
      {1.0L, 0x1p-200L, 1.0L},                             // far below: lost
      {1.0L, -0x1p-200L, 1.0L},                            // far below: lost
      // Just below the tie, by a bit that lies below every bit of 1 + 2^-62.
      {1.0L + 0x1p-62L, -(0x1p-64L + 0x1p-127L), 1.0L + 0x1p-63L},
      {1.0L + 0x1p-62L, -0x1p-64L, 1.0L + 0x1p-62L},  // the tie itself: to even
      {2.0L - 0x1p-63L, 0x1p-64L, 2.0L},              // a carry into a new bit
      {1.0L, -(1.0L - 0x1p-64L), 0x1p-64L},           // cancellation, exact
      {0x1p63L, 0.5L, 0x1p63L},                       // 2^63 + 1/2: a tie, to even
      {3.0L, -3.0L, 0.0L},
      {0.0L, -0.0L, 0.0L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.a));
    EXPECT_EQ(Extended(c.a) + Extended(c.b), Extended(c.sum));
    EXPECT_EQ(Extended(c.b) + Extended(c.a), Extended(c.sum));
    // A zero sum is +0 either way round.
    if (c.sum != 0.0L) {
      EXPECT_EQ(-Extended(c.a) - Extended(c.b), -Extended(c.sum));
    }
  }
  // Only two negative zeros add up to a negative zero.
  EXPECT_TRUE((Extended(-0.0L) + Extended(-0.0L)).negative());
  EXPECT_FALSE((Extended(-3.0L) + Extended(3.0L)).negative());
  EXPECT_EQ(Extended(-2.5L) + ExtendedReal(), Extended(-2.5L));
}

// Random values apart by at most 49 binary places, whose exact sum long
// double holds or rounds as the extended format does.
TEST(SumTest, RandomSumsAgreeWithLongDouble) {
  std::mt19937_64 random(4711);
  for (int i = 0; i < 100000; ++i) {
    std::uint64_t a_bits = random();
    std::uint64_t b_bits = random();
    const std::uint64_t trailing_zeros = random() % 64;
    const std::uint64_t distance = random() % 50;
    const std::uint64_t exponent = random() % 400;
    const std::uint64_t signs = random() % 4;
    a_bits = (a_bits | std::uint64_t{1} << 63) >> trailing_zeros << trailing_zeros;
    b_bits |= std::uint64_t{1} << 63;
    const ExtendedReal a = ExtendedReal::FromScaledInteger(
        (signs & 1) != 0, a_bits, static_cast<std::int32_t>(exponent) - 200);
    const ExtendedReal b = ExtendedReal::FromScaledInteger(
        (signs & 2) != 0, b_bits, static_cast<std::int32_t>(exponent + distance) - 200);
    ASSERT_EQ(a + b, Extended(ToLongDouble(a) + ToLongDouble(b)))
        << static_cast<double>(ToLongDouble(a)) << " + " << static_cast<double>(ToLongDouble(b));
  }
}

// ------------------------------------------------------ single precision

TEST(StoreSingleTest, RoundsTiesToEvenAtEveryScale) {
  const struct {
    long double value;
    float single;
  } cases[] = {
      {1.0L + 0x1p-24L, 1.0f},                 // a tie: to even
      {1.0L + 3 * 0x1p-24L, 1.0f + 0x1p-22f},  // a tie: to even
      {1.0L + 0x1p-24L + 0x1p-63L, 1.0f + 0x1p-23f},
      {2.0L - 0x1p-25L, 2.0f},  // a tie with a carry
      {0x1p-150L, 0.0f},        // half the smallest subnormal: to even
      {0x1p-150L + 0x1p-200L, 0x1p-149f},
      {3 * 0x1p-150L, 0x1p-148f},          // a subnormal tie: to even
      {0x1p-126L - 0x1p-150L, 0x1p-126f},  // a carry to the smallest normal
      {-0x1p-160L, -0.0f},
  };
  for (const auto& c : cases) {
    const float single = StoreSingle(Extended(c.value));
    EXPECT_EQ(single, c.single) << static_cast<double>(c.value);
    EXPECT_EQ(std::signbit(single), std::signbit(c.single));
  }
}

// Random values across the single range, with ties made likely.
TEST(StoreSingleTest, RandomValuesAgreeWithLongDouble) {
  std::mt19937_64 random(1729);
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t bits = random();
    const std::uint64_t trailing_zeros = random() % 48;
    const std::uint64_t exponent = random() % 300;
    const std::uint64_t negative = random() % 2;
    const ExtendedReal x = ExtendedReal::FromScaledInteger(
        negative != 0, (bits | std::uint64_t{1} << 63) >> trailing_zeros << trailing_zeros,
        static_cast<std::int32_t>(exponent) - 220);
    const auto expected = static_cast<float>(ToLongDouble(x));
    if (std::isinf(expected)) {
      ExpectRunError([x] { static_cast<void>(StoreSingle(x)); }, ErrorKind::FloatOverflowError,
                     "Floating point overflow");
    } else {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(StoreSingle(x)),
                std::bit_cast<std::uint32_t>(expected))
          << static_cast<double>(ToLongDouble(x));
    }
  }
}

TEST(ExtendedRealTest, HoldsEverySingleExactly) {
  for (const float value : {0.0f, -0.0f, 1.08f, -80.67f, 0x1p-149f, 0x1.fffffep-127f, 0x1p-126f,
                            std::numeric_limits<float>::max(), -3.4e38f}) {
    EXPECT_EQ(ToLongDouble(ExtendedReal(value)), static_cast<long double>(value)) << value;
    EXPECT_EQ(StoreSingle(ExtendedReal(value)), value);
  }
}

// ------------------------------------------------------ integer results

// Random values of every size around the signed 64-bit range, ties made
// likely: rounding must give what long double's nearest-even rounding
// gives, and the range error exactly outside the range.
TEST(RoundingTest, RandomValuesAgreeWithLongDouble) {
  std::mt19937_64 random(31337);
  const long double limit = 0x1p63L;
  for (int i = 0; i < 100000; ++i) {
    const std::uint64_t bits = random();
    const std::uint64_t trailing_zeros = random() % 64;
    const std::uint64_t exponent = random() % 70;
    const std::uint64_t negative = random() % 2;
    const ExtendedReal x = ExtendedReal::FromScaledInteger(
        negative != 0, (bits | std::uint64_t{1} << 63) >> trailing_zeros << trailing_zeros,
        static_cast<std::int32_t>(exponent) - 66);
    const long double value = ToLongDouble(x);
    SCOPED_TRACE(static_cast<double>(value));

    const long double nearest = std::nearbyint(value);
    if (nearest >= -limit && nearest < limit) {
      ASSERT_EQ(RoundHalfEven(x), static_cast<std::int64_t>(nearest));
    } else {
      ExpectRunError([x] { static_cast<void>(RoundHalfEven(x)); }, ErrorKind::FloatInvalidError,
                     "Invalid floating point operation");
    }

    long double away = std::trunc(value);
    if (away != value) away += value < 0 ? -1.0L : 1.0L;
    if (away >= -limit && away < limit) {
      const auto whole = static_cast<std::int64_t>(away);
      ASSERT_EQ(CeilAway(x), static_cast<std::int32_t>(static_cast<std::uint32_t>(whole)));
    } else {
      ExpectRunError([x] { static_cast<void>(CeilAway(x)); }, ErrorKind::FloatInvalidError,
                     "Invalid floating point operation");
    }
  }
}

TEST(RoundingTest, BeyondTheExtendedRangeIsInvalid) {
  // A sum beyond the largest extended value, which the x87 holds as an
  // infinity.
  const ExtendedReal largest = Extended(0x1.fffffffffffffffep16383L);
  const ExtendedReal beyond = largest + largest;
  EXPECT_GT(beyond.exponent(), kExtendedMaxExponent);
  for (const ExtendedReal x : {beyond, -beyond}) {
    ExpectRunError([x] { static_cast<void>(RoundHalfEven(x)); }, ErrorKind::FloatInvalidError,
                   "Invalid floating point operation");
    ExpectRunError([x] { static_cast<void>(CeilAway(x)); }, ErrorKind::FloatInvalidError,
                   "Invalid floating point operation");
    ExpectRunError([x] { static_cast<void>(StoreSingle(x)); }, ErrorKind::FloatOverflowError,
                   "Floating point overflow");
  }
}

}  // namespace
}  // namespace abilitycodes
