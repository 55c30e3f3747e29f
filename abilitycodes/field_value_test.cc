/*
 * Checks GetFieldValue against its search and cut rules and the cases that raise its error, then
 * checks that RecordFields gives the same outcome as the plain search for every key. The checks
 * run on hand-picked records, on random ones and on long ones. PlainOutcome and OnePassOutcome
 * turn a value or a RunError message into one string, so ExpectOnePassAgrees compares values and
 * errors alike. All 17 keys are compared against one RecordFields built per record.
 */
#include "abilitycodes/field_value.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tablecore/errors.h"
#include "tablecore/testing/expectations.h"

namespace abilitycodes {
namespace {

using tablecore::ErrorKind;

// A record line as the converter hands it over: the keyword, the fields
// (already TAB-separated in `fields`) and the closing word.
std::u16string Record(std::u16string_view fields) {
  // The closing "\tskill_end" puts a TAB behind the last field, so its value ends there instead of
  // raising the parsing error.
  return u"skill_begin\t" + std::u16string(fields) + u"\tskill_end";
}

// One table row: `rule` names the case in the failure trace, `key` is searched in `record`, and
// `value` is the expected result.
struct ValueCase {
  const char* rule;
  std::string_view key;
  std::u16string record;
  std::u16string_view value;
};

TEST(GetFieldValueTest, SearchAndCutRules) {
  // Example: in "level=3\tskill_id=1\tlevel =4" the spaced pattern "level =" is searched first and
  // found, so the later 4 wins over the earlier 3. In "skill_id=\tlevel=2" the TAB after "=" is
  // trimmed as a blank, so the value runs on to the next TAB.
  const ValueCase cases[] = {
      {"no spaces", "skill_id", Record(u"skill_id=7"), u"7"},
      {"spaces on both sides", "skill_id", Record(u"skill_id = 7"), u"7"},
      {"space before the equals sign", "skill_id", Record(u"skill_id =7"), u"7"},
      {"space after the equals sign", "skill_id", Record(u"skill_id= 7"), u"7"},
      {"two spaces match neither pattern", "skill_id", Record(u"skill_id  = 7"), u"0"},
      {"absent key", "level", Record(u"skill_id=7"), u"0"},
      {"key without equals sign", "skill_id", Record(u"skill_id 7"), u"0"},
      {"spaced pattern wins over an earlier unspaced one", "level",
       Record(u"level=3\tskill_id=1\tlevel =4"), u"4"},
      {"first spaced match may lie inside a longer key", "level",
       Record(u"skill_level = 9\tlevel = 2"), u"9"},
      {"first unspaced match may lie inside a longer key", "skill_id",
       Record(u"myskill_id=9\tskill_id=3"), u"9"},
      {"a space ends the value when a TAB follows", "skill_name", Record(u"skill_name = a b"),
       u"a"},
      {"further equals signs belong to the value", "skill_name", Record(u"skill_name = [x=y]"),
       u"[x=y]"},
      {"only the first equals sign separates", "skill_id", Record(u"skill_id==5"), u"=5"},
      {"blanks after the equals sign reach into the next field", "skill_id",
       Record(u"skill_id=\tlevel=2"), u"level=2"},
      {"control characters are trimmed", "skill_id",
       Record(u"skill_id=\x01\x1F"
              u"7\x01"),
       u"7"},
      {"characters above U+0020 are not trimmed", "skill_name", Record(u"skill_name=\u00A0x\u3000"),
       u"\u00A0x\u3000"},
      {"unicode value comes out unchanged", "skill_name",
       Record(u"skill_name=[\u30B9\u30AD\u30EB\U0001F5E1]"), u"[\u30B9\u30AD\u30EB\U0001F5E1]"},
      {"the last field ends at a TAB before the end", "is_magic", u"skill_begin\tis_magic=1\t\tx",
       u"1"},
  };
  // EXPECT_EQ lets every row run after a failure, and the trace tells which rule broke.
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(GetFieldValue(c.key, c.record), c.value);
  }
}

// No TAB ends the value in any of these records. In "is_magic=1 2" the space ends a value only
// when a TAB follows it somewhere later, so here nothing ends it.
TEST(GetFieldValueTest, ValueWithoutTerminatorStopsTheRun) {
  const struct {
    const char* rule;
    std::u16string record;
  } cases[] = {
      {"last field of the record", u"skill_begin\tskill_id=3\tis_magic=1"},
      {"last field followed by a TAB only", u"skill_begin\tskill_id=3\tis_magic=1\t"},
      {"last field followed by blanks", u"skill_begin\tis_magic=1 \t \r"},
      {"a space but no TAB after the value", u"skill_begin\tis_magic=1 2"},
      {"equals sign as last non-blank", u"skill_begin\tis_magic = \t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    // The lambda throws the value away; only the kind and message of the error raised are checked.
    tablecore::testing::ExpectRunError(
        [&] { static_cast<void>(GetFieldValue("is_magic", c.record)); }, ErrorKind::GeneralError,
        "Error in parsing skilldata.");
  }
}

}  // namespace
}  // namespace abilitycodes

namespace abilitycodes {
namespace {

// The value of a key by the plain search, or the error's message.
std::u16string PlainOutcome(std::string_view key, std::u16string_view record) {
  // The "value " and "error " prefixes keep a value from ever equalling an error outcome in the
  // comparison.
  try {
    return u"value " + GetFieldValue(key, record);
  } catch (const tablecore::RunError& error) {
    return u"error " + std::u16string(error.message().begin(), error.message().end());
  }
}

// The same by the one-pass lookup.
std::u16string OnePassOutcome(const RecordFields& fields, std::size_t key) {
  try {
    // The cast depends on SkillKey listing its keys in the same order as kSkillKeyNames.
    return u"value " + std::u16string(fields.Value(static_cast<SkillKey>(key)));
  } catch (const tablecore::RunError& error) {
    return u"error " + std::u16string(error.message().begin(), error.message().end());
  }
}

void ExpectOnePassAgrees(std::u16string_view record) {
  // One RecordFields is built per record and then asked for every key, which is how the one-pass
  // lookup is meant to be used.
  const RecordFields fields(record);
  for (std::size_t key = 0; key < kSkillKeyCount; ++key) {
    // ASSERT_EQ stops at the first disagreeing key, and the message names that key and the
    // record's size.
    ASSERT_EQ(OnePassOutcome(fields, key), PlainOutcome(kSkillKeyNames[key], record))
        << kSkillKeyNames[key] << " in " << tablecore::testing::Utf16Le(record).size() / 2
        << " code units";
  }
}

// Records where the search rules bite: keys inside longer keys, spaced and
// unspaced forms in either order, keys that are suffixes of the text in
// front, values without terminator.
TEST(RecordFieldsTest, OnePassLookupAgreesWithThePlainSearchOnTrickyRecords) {
  // "skill_begin\txskill_id =1\tskill_id=2\tx" must give 1, because the spaced match inside the
  // longer key comes first. The empty record, "=" and "level" must give "0" for every key.
  const std::u16string_view records[] = {
      u"skill_begin\tskill_id=7\tlevel=2\tskill_end",
      u"skill_begin\tlevel=3\tskill_id=1\tlevel =4\tskill_end",
      u"skill_begin\tskill_level = 9\tlevel = 2\tx",
      u"skill_begin\tmyskill_id=9\tskill_id=3\tx",
      u"skill_begin\txskill_id =1\tskill_id=2\tx",
      u"skill_begin\tskill_id  = 7\tskill_id 8\tx",
      u"skill_begin\tskill_id==5\tlevel= =\tx",
      u"skill_begin\tskill_hit_cancel_time=1\tskill_hit_time=2\tcancel_time=3\tx",
      u"skill_begin\tabnormal_type=stun\ttype=x\tattribute=attr_fire\tattribute =y",
      u"skill_begin\tis_magic=1",
      u"skill_begin\tis_magic=1 \t \r",
      u"skill_begin\tlevel=",
      u"=level=skill_id= =level =\t=",
      u"",
      u"=",
      u" =",
      u"level",
      u"SKILL_ID=1\tskill_iD=2\tskill_id=3\t",
      u"skill_name=[\u4E2D=\u6587]\tmp_consume1 = .5\tmp_consume2=1e3\t",
  };
  for (const std::u16string_view record : records) {
    SCOPED_TRACE(tablecore::testing::Utf16Le(record));
    ExpectOnePassAgrees(record);
  }
}

// Random records of the pieces above, checked against the plain search.
TEST(RecordFieldsTest, OnePassLookupAgreesWithThePlainSearchOnRandomRecords) {
  std::vector<std::u16string> pieces;
  for (const std::string_view key : kSkillKeyNames) {
    // The back half of each name (for "skill_id", "l_id") lets random records build keys from
    // fragments and form suffix matches.
    pieces.emplace_back(key.begin(), key.end());
    pieces.emplace_back(key.begin() + static_cast<long>(key.size() / 2), key.end());
  }
  for (const std::u16string_view piece :
       {u"=", u"=", u" ", u"\t", u"x", u"_", u"1", u"e", u"[a]", u"\u4E2D", u"\x01", u" = "}) {
    pieces.emplace_back(piece);
  }
  // The fixed seed makes a failing round repeat; SCOPED_TRACE reports its number.
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    std::u16string record;
    // Every tenth record long enough to be looked at in more than one piece.
    const int count = static_cast<int>(random() % (round % 10 == 0 ? 400 : 64));
    for (int i = 0; i < count; ++i) record += pieces[random() % pieces.size()];
    SCOPED_TRACE(round);
    ExpectOnePassAgrees(record);
    // A failed ASSERT only leaves the helper, so the test stops here instead of reporting
    // thousands of later rounds.
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The lookup takes a long record a piece at a time: keys, spaces and runs of
// signs placed across every offset near the ends of the first pieces.
TEST(RecordFieldsTest, OnePassLookupAgreesAcrossThePiecesOfALongRecord) {
  for (std::size_t offset = 990; offset < 1060; ++offset) {
    for (const std::u16string_view tail :
         {u"skill_id=5\tlevel =6\t", u"==skill_hit_cancel_time = 7\t=", u"level==8\t",
          u" =level = 9\t"}) {
      SCOPED_TRACE(testing::Message() << "offset " << offset);
      std::u16string record(offset, u'=');
      record += tail;
      // Each record has a length of 2100 plus the lengths of both tails, so only where the tail
      // stands changes with `offset`.
      record += std::u16string(2100 - offset, u'x') + u"skill_id = 1\tlevel=2\t";
      ExpectOnePassAgrees(record);
      // Replacing the leading "=" run with letters of the same count keeps every position the
      // same, so the tail is checked after plain text as well as after a run of signs.
      record.replace(0, offset, offset, u'a');
      ExpectOnePassAgrees(record);
    }
  }
}

}  // namespace
}  // namespace abilitycodes
