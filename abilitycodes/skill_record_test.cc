/*
 * Checks the skill converter's number readers and its record conversion against fixed tables of
 * inputs and outcomes. ParseInteger and ParseReal texts are checked for their exact values or for
 * the ConvertError message that quotes them; reals are compared with the values the compiler reads
 * from the same literals. StoreSingle, RoundHalfEven and CeilAway are fed extended values at the
 * edges of their ranges. The fixture keeps a record's fields in a map, joins them into a
 * tab-separated record line, converts it with ConvertSkillRecord and splits the parameter line at
 * its spaces, so one test can change a single field and read one numbered place. Every failure is
 * checked through ExpectRunError, by both its kind and its message.
 */
#include "abilitycodes/skill_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "abilitycodes/extended_real.h"
#include "abilitycodes/extended_real_test_support.h"
#include "tablecore/errors.h"
#include "tablecore/testing/expectations.h"
#include "tablecore/testing/small_random.h"
#include "tablecore/utf16.h"

namespace abilitycodes {
namespace {

using tablecore::ErrorKind;
using tablecore::testing::ExpectRunError;
using testing::Extended;
using testing::ExtendedUlp;
using testing::NextTowardZero;
using testing::ToLongDouble;

// Range limits used as the expected values at the edges, where wrap-around, negation and rounding
// ties are easiest to get wrong.
constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

// Error messages show the text as UTF-8, so expected messages and gtest traces are built from the
// UTF-8 form of the UTF-16 input.
std::string Utf8(std::u16string_view text) { return tablecore::Utf16ToUtf8(text); }

// ---------------------------------------------------------------- integers

TEST(ParseIntegerTest, AcceptedForms) {
  // Hexadecimal bits are read as two's complement before the sign applies: "-$FFFFFFFF" reads -1
  // and negates to 1, while "-$80000000" reads INT32_MIN and its negation wraps back to INT32_MIN.
  const struct {
    std::u16string_view text;
    std::int32_t value;
  } cases[] = {
      {u"0", 0},
      {u"7", 7},
      {u"+7", 7},
      {u"007", 7},
      {u"-7", -7},
      {u"-0", 0},
      {u"   12", 12},
      {u"2147483647", kInt32Max},
      {u"+2147483647", kInt32Max},
      {u"-2147483648", kInt32Min},
      {u"-0000002147483648", kInt32Min},
      {u"$10", 16},
      {u"x10", 16},
      {u"X10", 16},
      {u"0x10", 16},
      {u"0X1f", 31},
      {u"$aBcD", 0xABCD},
      {u"-$10", -16},
      {u"+x10", 16},
      {u"$7FFFFFFF", kInt32Max},
      {u"$FFFFFFFF", -1},
      {u"$80000000", kInt32Min},
      {u"-$80000000", kInt32Min},
      {u"-$FFFFFFFF", 1},
      {u"$00000000000000001", 1},  // leading zeros carry no bits
      {u"0x000000000FFFFFFFF", -1},
      {std::u16string_view(u"5\0junk", 6), 5},  // a NUL ends the text
      {std::u16string_view(u"-12\0", 4), -12},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseInteger(c.text), c.value) << Utf8(c.text);
  }
}

// Each text must fail with the same ConvertError, whether it has no digits, is out of range,
// carries stray characters or is a non-ASCII digit form.
TEST(ParseIntegerTest, RejectedForms) {
  const std::u16string_view cases[] = {
      u"",
      u"   ",
      u"+",
      u"-",
      u"+-1",
      u"--1",
      u"2147483648",
      u"+2147483648",
      u"-2147483649",
      u"99999999999999999999999",
      u"1.0",
      u"1e3",
      u"7 ",   // trailing space
      u"\t7",  // only spaces are skipped at the start
      u"1,000",
      u"$",
      u"x",
      u"0x",
      u"-$",
      u"$100000000",  // 33 significant bits
      u"$1FFFFFFFF",
      u"$G",
      u"0x-1",
      u"$ 1",
      u"00x1",
      u"0b1",
      u"\uFF11",  // FULLWIDTH DIGIT ONE
      u"1\u00A0",
      std::u16string_view(u"\0"
                          u"5",
                          2),  // empty before the NUL
  };
  for (const std::u16string_view text : cases) {
    SCOPED_TRACE(Utf8(text));
    // find returns npos when there is no NUL, and substr with npos keeps the whole text, so only
    // texts holding a NUL are cut in the expected message.
    ExpectRunError([text] { static_cast<void>(ParseInteger(text)); }, ErrorKind::ConvertError,
                   "'" + Utf8(text.substr(0, text.find(u'\0'))) + "' is not a valid integer value");
  }
}

// Characters outside ASCII appear in the message as their UTF-8 bytes, and a NUL cuts the quoted
// text short.
TEST(ParseIntegerTest, MessageShowsTheTextAsUtf8UpToANul) {
  ExpectRunError([] { static_cast<void>(ParseInteger(u"abc")); }, ErrorKind::ConvertError,
                 "'abc' is not a valid integer value");
  ExpectRunError([] { static_cast<void>(ParseInteger(u"\u00E41\u30B9")); }, ErrorKind::ConvertError,
                 "'\xC3\xA4"
                 "1\xE3\x82\xB9' is not a valid integer value");
  ExpectRunError([] { static_cast<void>(ParseInteger(std::u16string_view(u"1x\0tail", 7))); },
                 ErrorKind::ConvertError, "'1x' is not a valid integer value");
}

// Short signed decimals take a quicker path than other integers; a leading
// space sends the same digits down the full path, which must agree, value
// or error, on every sign and length around the limits.
TEST(ParseIntegerTest, ShortDecimalsAgreeWithTheFullReading) {
  // Seeded with a constant, so every run draws the same 20000 texts.
  tablecore::testing::SmallRandom random(99);
  const auto next = [&random] { return random.Next(); };
  for (int round = 0; round < 20000; ++round) {
    std::u16string text;
    // Values 0 and 3 add no sign, so half of the texts are unsigned.
    const std::uint32_t sign = next() % 4;
    if (sign == 1) text += u'-';
    if (sign == 2) text += u'+';
    // Up to eleven characters: enough to reach and pass the ten digits of the 32-bit limits.
    const std::uint32_t digits = next() % 12;
    for (std::uint32_t i = 0; i < digits; ++i) {
      const std::uint32_t pick = next() % 16;
      // Picks 0 to 12 give digits (0, 1 and 2 twice as often), and 13 to 15 give 'x', '9' or a
      // space, so some texts reach the hexadecimal and error paths.
      text += pick < 13 ? static_cast<char16_t>(u'0' + pick % 10) : u"x9 "[pick - 13];
    }
    // Turns a value or a RunError into one string, so the two readings compare by a single
    // EXPECT_EQ.
    const auto outcome = [](std::u16string_view t) -> std::string {
      try {
        return std::to_string(ParseInteger(t));
      } catch (const tablecore::RunError& error) {
        return error.message();
      }
    };
    // The leading space is what sends the same digits down the full reading.
    const std::string full = outcome(u" " + text);
    const std::string quick = outcome(text);
    // A successful result is a number and never ends in "value". On an error, the full reading
    // quotes the space too, so the quick one is compared with the message built from the text
    // alone.
    if (full.ends_with("value")) {
      // The message repeats the text, and the space is part of it.
      EXPECT_EQ(quick, "'" + Utf8(text) + "' is not a valid integer value") << Utf8(text);
    } else {
      EXPECT_EQ(quick, full) << Utf8(text);
    }
  }
}

// ------------------------------------------------------------------- reals

// A literal's text next to the value the compiler reads from it, which is
// correctly rounded (to extended precision by Extended()).
#define REAL_CASE(literal) \
  { u"" #literal, literal##L }
// The f suffix makes the compiler supply the float nearest to the literal, the value StoreSingle
// must give.
#define SINGLE_CASE(literal) \
  { u"" #literal, literal##f }

// A missing exponent after "e" or "e+" counts as zero ("1e" reads 1), and a lone "." reads as 0.
TEST(ParseRealTest, AcceptedFormsWithExactValues) {
  const struct {
    std::u16string_view text;
    long double value;
  } cases[] = {
      {u"1.5", 1.5L},
      {u".5", 0.5L},
      {u"5.", 5.0L},
      {u"+5", 5.0L},
      {u"-5", -5.0L},
      {u"1e3", 1000.0L},
      {u"1E+3", 1000.0L},
      {u"-1.25e2", -125.0L},
      {u"1e", 1.0L},
      {u"1e+", 1.0L},
      {u"2E-", 2.0L},
      {u".", 0.0L},
      {u".e1", 0.0L},
      {u"0", 0.0L},
      {u"000.000", 0.0L},
      {u"  2.5  ", 2.5L},
      {std::u16string_view(u"2.5\0junk", 8), 2.5L},
      {u"1e0000000005", 1e5L},  // zeros keep the exponent below 500
      {u"0e4999", 0.0L},
      {u"1e-4999", 0.0L},  // below the extended range: zero
      {u"123456789012345678", 123456789012345678.0L},
      {u"18446744073709551615", 18446744073709551615.0L},  // 2^64 - 1
      {u"1e27", 1e27L},
      {u"1e-27", 1e-27L},
      {u"1E-3", 1e-3L},
      {u"0.1", 0.1L},
      {u"1.08", 1.08L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.text));
    const ExtendedReal value = ParseReal(c.text);
    EXPECT_EQ(value, Extended(c.value));  // the sign of a zero too
  }
  // A sign before a value that comes to zero still gives a negative zero, checked through
  // negative().
  EXPECT_TRUE(ParseReal(u"-.").negative());
  EXPECT_TRUE(ParseReal(u"-0e10").negative());
}

// The cases reach the largest extended magnitudes near 1.18e4932 and the subnormal range near
// 3.6e-4950, where a reading may drift by a few units.
TEST(ParseRealTest, StaysWithinAFewUnitsInTheLastPlace) {
  const struct {
    std::u16string_view text;
    long double value;
  } cases[] = {
      REAL_CASE(3.14159265358979323846264338327950288),
      REAL_CASE(0.000000000000000000000000000000123456789),
      REAL_CASE(123456789012345678901234567890.5),
      REAL_CASE(9.87654321e100),
      REAL_CASE(1e499),
      REAL_CASE(1e500),
      REAL_CASE(1.18e4932),
      REAL_CASE(3.6451995318824746025e-4950),
      REAL_CASE(2.2250738585072014e-308),
      REAL_CASE(6.02214076e23),
      REAL_CASE(1.00000001),
      REAL_CASE(0.333333333333333333333333333333333333),
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.text));
    const long double value = ToLongDouble(ParseReal(c.text));
    // The tolerance is four extended units in the last place at the expected value; the value is
    // printed as a double on failure.
    EXPECT_LE(std::fabs(value - c.value), 4 * ExtendedUlp(c.value)) << static_cast<double>(value);
  }
}

// The single-precision value held for a typical text is the nearest one.
TEST(ParseRealTest, TypicalValuesGiveTheNearestSingle) {
  const struct {
    std::u16string_view text;
    float value;
  } cases[] = {
      SINGLE_CASE(1.08),
      SINGLE_CASE(0.1),
      SINGLE_CASE(0.4),
      SINGLE_CASE(1.1),
      SINGLE_CASE(0.6),
      SINGLE_CASE(0.3),
      SINGLE_CASE(0.5),
      SINGLE_CASE(1.00000001),
      SINGLE_CASE(123456.789),
      SINGLE_CASE(0.0001),
      SINGLE_CASE(16777217.0),
      SINGLE_CASE(3.4028234e38),
      SINGLE_CASE(1.17549435e-38),
      SINGLE_CASE(1e-45),
      {u"8e-46", std::numeric_limits<float>::denorm_min()},
      {u"7e-46", 0.0f},
  };
  // Half of the smallest subnormal float is about 7.006e-46: "8e-46" lies above it and rounds up
  // to denorm_min, while "7e-46" lies below and gives zero.
  for (const auto& c : cases) {
    EXPECT_EQ(StoreSingle(ParseReal(c.text)), c.value) << Utf8(c.text);
  }
}

// Hexadecimal forms that ParseInteger accepts ("0x10", "$10") are rejected here, as are
// infinities, NaN and any exponent digits left over after the reading stops.
TEST(ParseRealTest, RejectedForms) {
  const std::u16string_view cases[] = {
      u"",
      u"   ",
      u"+",
      u"-",
      u"+-1",
      u"e5",
      u"E",
      u"1,5",
      u"1.5.",
      u"..5",
      u"1 5",
      u"1e5 x",
      u"1e1.5",
      u"1e--5",
      u"1e+-5",
      u"1.5f",
      u"\t1",
      u"1\t",
      u"inf",
      u"nan",
      u"0x10",
      u"$10",
      u"\uFF11",  // FULLWIDTH DIGIT ONE
      u"1\u00A0",
      u"1e5000",   // the digit after 500 is left over
      u"1e-5000",  // the same, though the value would be tiny
      u"0e5000",
      u"1e4990",  // beyond the extended range
      u"1.2e4932",
      u"-1e4933",
      std::u16string_view(u"\0"
                          u"5",
                          2),
  };
  for (const std::u16string_view text : cases) {
    SCOPED_TRACE(Utf8(text));
    ExpectRunError(
        [text] { static_cast<void>(ParseReal(text)); }, ErrorKind::ConvertError,
        "'" + Utf8(text.substr(0, text.find(u'\0'))) + "' is not a valid floating point value");
  }
}

TEST(ParseRealTest, DigitStringsOfAnyLength) {
  // 5000 digits: the value, not the text, decides.
  EXPECT_EQ(ParseReal(u"0." + std::u16string(4999, u'0') + u"1"), ExtendedReal());
  // 4000 zeros cancelled by e-4000 give exactly one, however long the digit string.
  EXPECT_EQ(ParseReal(u"1" + std::u16string(4000, u'0') + u"e-4000"), Extended(1.0L));
  // 0.333...e1 is 3.333..., and its nearest float is 3.3333333f.
  EXPECT_EQ(StoreSingle(ParseReal(u"0." + std::u16string(3000, u'3') + u"e1")), 3.3333333f);
  // The message keeps the text's first 2048 code units, more than the
  // 1023 characters the error report can show.
  const std::u16string too_large = u"1" + std::u16string(5000, u'0');
  ExpectRunError([&] { static_cast<void>(ParseReal(too_large)); }, ErrorKind::ConvertError,
                 "'" + Utf8(too_large.substr(0, 2048)) + "' is not a valid floating point value");
}

// ---------------------------------------------------- single precision

TEST(StoreSingleTest, OverflowOnlyBeyondTheLargestSingle) {
  // FLT_MAX is 2^128 - 2^104, so 2^128 - 2^103 lies halfway between it and 2^128; that tie rounds
  // to even, past FLT_MAX, and overflows, while one step toward zero rounds down to FLT_MAX.
  const ExtendedReal halfway_to_infinity = Extended(0x1p128L - 0x1p103L);
  const ExtendedReal just_below = NextTowardZero(halfway_to_infinity);
  EXPECT_EQ(StoreSingle(just_below), std::numeric_limits<float>::max());
  EXPECT_EQ(StoreSingle(-just_below), -std::numeric_limits<float>::max());
  for (const ExtendedReal value :
       {halfway_to_infinity, -halfway_to_infinity, Extended(1e39L), Extended(1e500L)}) {
    SCOPED_TRACE(static_cast<double>(ToLongDouble(value)));
    ExpectRunError([value] { static_cast<void>(StoreSingle(value)); },
                   ErrorKind::FloatOverflowError, "Floating point overflow");
  }
  // Too small is no error: subnormal, then zero.
  EXPECT_EQ(StoreSingle(Extended(1e-40L)), 1e-40f);
  // 1e-50 is below half of the smallest subnormal float, so it rounds to zero without an error.
  EXPECT_EQ(StoreSingle(Extended(1e-50L)), 0.0f);
  // EXPECT_EQ treats -0.0f and 0.0f as equal, so the sign of this zero is not checked.
  EXPECT_EQ(StoreSingle(Extended(-1e-4000L)), 0.0f);
}

// ---------------------------------------------------------------- rounding

TEST(RoundHalfEvenTest, TiesGoToTheEvenNeighbour) {
  // 2^62 + 0.5 and -2^63 + 0.5 are exact in a 64-bit significand, so they are true ties that go to
  // the even neighbour.
  const struct {
    long double x;
    std::int64_t result;
  } cases[] = {
      {2.5L, 2},
      {3.5L, 4},
      {-2.5L, -2},
      {-3.5L, -4},
      {0.5L, 0},
      {-0.5L, 0},
      {1.5L, 2},
      {2.4999999999L, 2},
      {2.5000000001L, 3},
      {-2.5000000001L, -3},
      {0.0L, 0},
      {-0.0L, 0},
      {9.4199999571L, 9},
      {0x1p62L + 0.5L, 0x4000000000000000},
      {0x1p63L - 1.0L, kInt64Max},
      {-0x1p63L, kInt64Min},
      {-0x1p63L + 0.5L, kInt64Min},  // tie: ...808 is even
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundHalfEven(Extended(c.x)), c.result) << static_cast<double>(c.x);
  }
}

// NaN, infinities and every value whose rounded result leaves the signed 64-bit range raise
// FloatInvalidError rather than wrapping.
TEST(RoundHalfEvenTest, OutsideTheSigned64BitRangeIsAnInvalidOperation) {
  const ExtendedReal cases[] = {
      Extended(0x1p63L),
      Extended(0x1p63L - 0.5L),  // tie: the even neighbour is 2^63
      Extended(-0x1p63L - 1.0L),
      Extended(1e19L),
      Extended(-1e30L),
      ExtendedReal(std::numeric_limits<float>::infinity()),
      ExtendedReal(std::numeric_limits<float>::quiet_NaN()),
  };
  for (const ExtendedReal x : cases) {
    SCOPED_TRACE(static_cast<double>(ToLongDouble(x)));
    ExpectRunError([x] { static_cast<void>(RoundHalfEven(x)); }, ErrorKind::FloatInvalidError,
                   "Invalid floating point operation");
  }
}

// The result rounds away from zero and then keeps only the low 32 bits: 5e9 becomes 5000000000,
// and 5000000000 - 4294967296 = 705032704; 4294967296.5 becomes 4294967297, whose low word is 1.
// 1.00000001f equals 1.0f, so it stays 1.
TEST(CeilAwayTest, NextWholeNumberAwayFromZero) {
  const struct {
    double x;
    std::int32_t result;
  } cases[] = {
      {static_cast<double>(1.08f), 2},
      {static_cast<double>(0.3f), 1},
      {static_cast<double>(0.6f), 1},
      {static_cast<double>(1.00000001f), 1},
      {1.0, 1},
      {-0.3, -1},
      {-1.0, -1},
      {0.0, 0},
      {-0.0, 0},
      {2.5, 3},
      {-2.5, -3},
      {0x1p-149, 1},
      {2147483647.5, kInt32Min},  // 2^31 in its low 32 bits
      {4294967296.5, 1},
      {5e9, 705032704},
      {-5e9, -705032704},
      {-0x1p63, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CeilAway(Extended(c.x)), c.result) << c.x;
  }
  // The whole number must fit a signed 64-bit integer before its low word is taken: -2^63 passes
  // with low word 0, while 2^63 and beyond raise FloatInvalidError.
  for (const double x : {0x1p63, 1e19, -1e19}) {
    SCOPED_TRACE(x);
    ExpectRunError([x] { static_cast<void>(CeilAway(Extended(x))); }, ErrorKind::FloatInvalidError,
                   "Invalid floating point operation");
  }
}

// 3 * 256 + 2 = 770. A level of 256 spills into the id, so (3, 256) and (4, 0) share 1024; 8388608
// * 256 = 2^31 wraps to INT32_MIN.
TEST(SkillCodeTest, Wraps32Bits) {
  EXPECT_EQ(SkillCode(3, 2), 770);
  EXPECT_EQ(SkillCode(3, 1), 769);
  EXPECT_EQ(SkillCode(3, 256), 1024);
  EXPECT_EQ(SkillCode(4, 0), 1024);
  EXPECT_EQ(SkillCode(8388608, 0), kInt32Min);
  EXPECT_EQ(SkillCode(8388607, 256), kInt32Min);
  EXPECT_EQ(SkillCode(kInt32Max, 1), -255);
  EXPECT_EQ(SkillCode(-1, 0), -256);
  EXPECT_EQ(SkillCode(0, -1), -1);
  EXPECT_EQ(SkillCode(kInt32Min, kInt32Min), kInt32Min);
}

// ---------------------------------------------------------------- records

// Builds skill records from fields; starts from the fields of a typical
// record, which a test changes or removes.
class ConvertSkillRecordTest : public ::testing::Test {
 protected:
  // Keyed by std::string, so Record writes the fields in alphabetical key order, not in the order
  // the converter reads them.
  std::map<std::string, std::u16string> fields_ = {
      {"skill_name", u"[s_test]"},
      {"skill_id", u"3"},
      {"level", u"2"},
      {"operate_type", u"A1"},
      {"cast_range", u"40"},
      {"hp_consume", u"0"},
      {"mp_consume1", u"0"},
      {"mp_consume2", u"10"},
      {"effect_point", u"-100"},
      {"abnormal_lv", u"1"},
      {"is_magic", u"0"},
      {"target_type", u"enemy"},
      {"attribute", u"attr_fire"},
      {"abnormal_type", u"stun"},
      {"skill_hit_time", u"1.08"},
      {"reuse_delay", u"11"},
      {"skill_hit_cancel_time", u"0.5"},
      {"skill_cool_time", u"0"},
  };

  // Builds "skill_begin", then a tab and key=value for each field, then "skill_end". Keys are
  // ASCII, so appending their chars widens each byte to one UTF-16 unit.
  [[nodiscard]] std::u16string Record() const {
    std::u16string record = u"skill_begin";
    for (const auto& [key, value] : fields_) {
      record += u'\t';
      record.append(key.begin(), key.end());
      record += u'=';
      record += value;
    }
    return record + u"\tskill_end";
  }

  // Uses fresh lines on each call, so a test sees only this record's output; a failing conversion
  // throws out of Convert.
  SkillLines Convert() const {
    SkillLines lines;
    ConvertSkillRecord(Record(), lines);
    return lines;
  }

  // The ParamLine's fields, split at the spaces.
  std::vector<std::u16string> ParamFields() const {
    // Starts with one empty field, so a line without spaces is one field and each space opens the
    // next.
    std::vector<std::u16string> result(1);
    for (const char16_t c : Convert().param_line) {
      if (c == u' ') {
        result.emplace_back();
      } else {
        result.back() += c;
      }
    }
    return result;
  }

  void ExpectError(ErrorKind kind, std::string_view message) const {
    ExpectRunError([this] { static_cast<void>(Convert()); }, kind, message);
  }
};

// 770 is SkillCode(3, 2), 10 is the MP cost 0 + 10, 2 is 1.08 rounded away from zero, and 9 is 11
// - 1.08 - 0.5, about 9.42, rounded to the nearest; the line ends in -12345.
TEST_F(ConvertSkillRecordTest, TypicalRecord) {
  const SkillLines lines = Convert();
  EXPECT_EQ(lines.name_line, u"[s_test] = 770");
  EXPECT_EQ(lines.param_line, u"770 40 0 10 3 -100 12 41 1 2 9 0 -12345");
}

TEST_F(ConvertSkillRecordTest, FieldsInTheirPlaces) {
  fields_ = {
      {"skill_name", u"n"},
      {"skill_id", u"1"},
      {"level", u"2"},
      {"cast_range", u"3"},
      {"hp_consume", u"4"},
      {"mp_consume1", u"5.5"},
      {"mp_consume2", u"0"},
      {"target_type", u"item"},
      {"effect_point", u"7"},
      {"attribute", u"attr_unholy"},
      {"abnormal_type", u"hit_down"},
      {"abnormal_lv", u"10"},
      {"skill_hit_time", u"10.5"},
      {"reuse_delay", u"31"},
      {"skill_hit_cancel_time", u"8.5"},
      {"is_magic", u"13"},
  };
  EXPECT_EQ(Convert().name_line, u"n = 258");
  // 5.5 + 0 is a tie that rounds to the even 6, hit time 10.5 rounds away from zero to 11, and the
  // cooldown is 31 - 10.5 - 8.5 = 12.
  EXPECT_EQ(Convert().param_line, u"258 3 4 6 5 7 20 12 10 11 12 13 -12345");
}

// With no fields at all, the name reads "0", the code is SkillCode(0, 0) and the eighth number
// still reads -1.
TEST_F(ConvertSkillRecordTest, KeywordAloneReadsEveryKeyAsZero) {
  SkillLines lines;
  ConvertSkillRecord(u"skill_begin", lines);
  EXPECT_EQ(lines.name_line, u"0 = 0");
  EXPECT_EQ(lines.param_line, u"0 0 0 0 0 0 0 -1 0 0 0 0 -12345");
}

// The name is copied unchanged, a surrogate pair included.
TEST_F(ConvertSkillRecordTest, NameKeepsEveryCharacter) {
  fields_["skill_name"] = u"[\u30B9\u30AD\u30EB\U0001F5E1\u00E9]";
  EXPECT_EQ(Convert().name_line, u"[\u30B9\u30AD\u30EB\U0001F5E1\u00E9] = 770");
}

// Each value enters the sum as its single-precision value, so 4e18 + 4e18 comes out short of 8e18.
// The extended sum 2^60 + 1.5 stays exact, and its tie at ...977.5 goes to the even ...978.
TEST_F(ConvertSkillRecordTest, MpCostIsTheSumRoundedOnceHalfToEven) {
  const struct {
    std::u16string_view mp1, mp2, cost;
  } cases[] = {
      {u"2.5", u"0", u"2"},
      {u"3.5", u"0", u"4"},
      {u"-2.5", u"0", u"-2"},
      {u"1.5", u"1", u"2"},
      {u"0.1", u"0.4", u"1"},  // the singles add up to just over one half
      {u"0.25", u"0.25", u"0"},
      // Beyond 32 bits, written in full.
      {u"4e18", u"4e18", u"7999999874453995520"},
      {u"-9223372036854775808", u"0", u"-9223372036854775808"},
      // Exact in extended precision, lost in double precision.
      {u"1152921504606846976", u"1.5", u"1152921504606846978"},
      // The sum rounds to 64 significant bits before the rounding to an
      // integer: a wider sum would break the first two ties, a narrower one
      // would lose the part that breaks the third.
      {u"0.5", u"1e-21", u"0"},
      {u"2.5", u"1e-19", u"2"},
      {u"2.5", u"2e-19", u"3"},
      // Just inside the signed 64-bit range.
      {u"-4.6e18", u"-4.6e18", u"-9200000267938955264"},
  };
  // The MP cost is the fourth number of the parameter line, index 3.
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.mp1) + " + " + Utf8(c.mp2));
    fields_["mp_consume1"] = c.mp1;
    fields_["mp_consume2"] = c.mp2;
    EXPECT_EQ(ParamFields().at(3), c.cost);
  }
  // Each single is in range; their sum is below -2^63.
  fields_["mp_consume1"] = u"-4.7e18";
  fields_["mp_consume2"] = u"-4.7e18";
  ExpectError(ErrorKind::FloatInvalidError, "Invalid floating point operation");
}

// The hit time (index 9) is the hit value rounded away from zero; the cooldown (index 10) is reuse
// - hit - cancel rounded half to even, then cut to 32 bits. 10 - 1.5 = 8.5 gives 8, and 11 - 1.5 =
// 9.5 gives 10. 4294967296 + 2147483648 = 6442450944, whose low word is INT32_MIN. 2^60 - 0.5 - 1
// is a tie at ...974.5 that goes to 2^60 - 2, whose low word is -2.
TEST_F(ConvertSkillRecordTest, HitTimeAndCooldown) {
  const struct {
    std::u16string_view reuse, hit, cancel;
    std::u16string_view hit_time, cooldown;
  } cases[] = {
      {u"11", u"1.08", u"0.5", u"2", u"9"},
      {u"1.1", u"0.6", u"0", u"1", u"0"},  // the singles differ by exactly one half
      {u"10", u"1.5", u"0", u"2", u"8"},
      {u"11", u"1.5", u"0", u"2", u"10"},
      {u"0", u"0.3", u"0", u"1", u"0"},
      {u"0", u"-0.3", u"0", u"-1", u"0"},
      {u"1", u"1", u"0", u"1", u"0"},
      {u"0", u"0", u"1.00000001", u"0", u"-1"},
      {u"0", u"1.00000001", u"0", u"1", u"-1"},
      // Reduced to the low 32 bits.
      {u"5e9", u"0", u"0", u"0", u"705032704"},
      {u"-5e9", u"0", u"0", u"0", u"-705032704"},
      {u"0", u"5e9", u"0", u"705032704", u"-705032704"},
      {u"4294967296", u"-2147483648", u"0", u"-2147483648", u"-2147483648"},
      // Both subtractions in extended precision before the one rounding.
      {u"1152921504606846976", u"0.5", u"1", u"1", u"-2"},
      // Ties that the extended difference keeps, where a wider one would
      // break them.
      {u"0.5", u"0", u"-1e-21", u"0", u"0"},
      {u"3.5", u"1e-20", u"0", u"1", u"4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.reuse) + " - " + Utf8(c.hit) + " - " + Utf8(c.cancel));
    fields_["reuse_delay"] = c.reuse;
    fields_["skill_hit_time"] = c.hit;
    fields_["skill_hit_cancel_time"] = c.cancel;
    const auto params = ParamFields();
    EXPECT_EQ(params.at(9), c.hit_time);
    EXPECT_EQ(params.at(10), c.cooldown);
  }
}

// 1e39 and 3.5e38 exceed FLT_MAX (about 3.4028e38) and overflow when stored as a single. 1e19 fits
// a single, but the rounded cost, hit time or cooldown leaves the signed 64-bit range.
TEST_F(ConvertSkillRecordTest, ArithmeticErrors) {
  const struct {
    const char* key;
    std::u16string_view value;
    ErrorKind kind;
    std::string_view message;
  } cases[] = {
      {"mp_consume1", u"1e39", ErrorKind::FloatOverflowError, "Floating point overflow"},
      {"mp_consume2", u"-1e39", ErrorKind::FloatOverflowError, "Floating point overflow"},
      {"skill_hit_time", u"1e500", ErrorKind::FloatOverflowError, "Floating point overflow"},
      {"reuse_delay", u"1e300", ErrorKind::FloatOverflowError, "Floating point overflow"},
      {"skill_hit_cancel_time", u"3.5e38", ErrorKind::FloatOverflowError,
       "Floating point overflow"},
      {"mp_consume1", u"1e19", ErrorKind::FloatInvalidError, "Invalid floating point operation"},
      {"mp_consume2", u"9223372036854775808", ErrorKind::FloatInvalidError,
       "Invalid floating point operation"},
      {"reuse_delay", u"1e19", ErrorKind::FloatInvalidError, "Invalid floating point operation"},
      {"skill_hit_cancel_time", u"-1e19", ErrorKind::FloatInvalidError,
       "Invalid floating point operation"},
      {"skill_hit_time", u"1e19", ErrorKind::FloatInvalidError, "Invalid floating point operation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + Utf8(c.value));
    // Restoring the field after each case makes every case change exactly one field of the typical
    // record.
    const std::u16string saved = fields_[c.key];
    fields_[c.key] = c.value;
    ExpectError(c.kind, c.message);
    fields_[c.key] = saved;
  }
}

TEST_F(ConvertSkillRecordTest, CoolTimeIsOnlyCheckedForItsForm) {
  // 1e300 would overflow a single, yet the line is unchanged: the cool time is parsed, then
  // neither stored nor used.
  fields_["skill_cool_time"] = u"1e300";
  EXPECT_EQ(Convert().param_line, u"770 40 0 10 3 -100 12 41 1 2 9 0 -12345");
  fields_["skill_cool_time"] = u"1e4990";
  ExpectError(ErrorKind::ConvertError, "'1e4990' is not a valid floating point value");
}

TEST_F(ConvertSkillRecordTest, FirstBadFieldInReadingOrderIsReported) {
  // The map writes the fields in key order; the reading order differs.
  fields_["is_magic"] = u"bad_magic";
  fields_["abnormal_lv"] = u"bad_lv";
  fields_["skill_cool_time"] = u"bad_cool";
  // The MP sum is 1e19 + 0, outside the 64-bit range, but its error waits until every field has
  // been read.
  fields_["mp_consume1"] = u"1e19";  // only fails once all fields are read
  ExpectError(ErrorKind::ConvertError, "'bad_lv' is not a valid integer value");
  fields_["abnormal_lv"] = u"1";
  ExpectError(ErrorKind::ConvertError, "'bad_magic' is not a valid integer value");
  fields_["is_magic"] = u"1";
  ExpectError(ErrorKind::ConvertError, "'bad_cool' is not a valid floating point value");
  fields_["skill_cool_time"] = u"0";
  ExpectError(ErrorKind::FloatInvalidError, "Invalid floating point operation");

  // The name comes first of all.
  fields_["level"] = u"x";
  fields_.erase("skill_name");
  const std::u16string record = Record() + u"\tskill_name=last";
  SkillLines lines;
  ExpectRunError([&] { ConvertSkillRecord(record, lines); }, ErrorKind::GeneralError,
                 "Error in parsing skilldata.");
}

// The successful first conversion sets the lines; the failing second one must throw without
// touching them.
TEST_F(ConvertSkillRecordTest, FailedRecordLeavesTheCurrentLines) {
  SkillLines lines;
  ConvertSkillRecord(Record(), lines);
  fields_["reuse_delay"] = u"1,5";
  ExpectRunError([&] { ConvertSkillRecord(Record(), lines); }, ErrorKind::ConvertError,
                 "'1,5' is not a valid floating point value");
  EXPECT_EQ(lines.name_line, u"[s_test] = 770");
  EXPECT_EQ(lines.param_line, u"770 40 0 10 3 -100 12 41 1 2 9 0 -12345");
}

}  // namespace
}  // namespace abilitycodes
