// The skill converter end to end: the built program run in scratch
// directories on small data files.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "abilitycodes/abilitycodes_test_support.h"
#include "tablecore/testing/expectations.h"

namespace abilitycodes {
namespace {

using tablecore::testing::kBom;
using tablecore::testing::ScratchDir;
using tablecore::testing::Table;
using tablecore::testing::WithBom;

// kExampleName's value 770 is skill_id 3 times 256 plus level 2, and it opens the parameter line
// too.
TEST(AbilitycodesTest, ExampleRecordAndTheFinalLineBreak) {
  ScratchDir dir;
  // WithBom puts the byte order mark in front of the data. Without it the data would not be the
  // UTF-16LE file the program reads.
  dir.WriteFile("skilldata.txt", WithBom(std::u16string(kExampleRecord) + u"\r\n"));
  kAbilitycodes.ExpectCompleted(kAbilitycodes.Run(dir));
  // The empty line after the final line break repeats the record's lines.
  EXPECT_EQ(dir.ReadFile("skill_pch.txt"), Table({kExampleName, kExampleName}));
  EXPECT_EQ(dir.ReadFile("skill_pch2.txt"), Table({kExampleParams, kExampleParams}));
}

TEST(AbilitycodesTest, EveryDataLineGivesOneLineInEachTable) {
  ScratchDir dir;
  // Case counts: SKILL_BEGIN is no record and repeats the example's lines. skill_begin alone is a
  // record with no keys, which gives 0 = 0. skill_beginning still counts as a record, giving 1 *
  // 256 + 1 = 257.
  dir.WriteFile("skilldata.txt",
                WithBom(u"// skills of the test realm\r\n"
                        u"\r\n" +
                        std::u16string(kExampleRecord) +
                        u"\r\n"
                        u"\r\n"
                        u"SKILL_BEGIN\tskill_id=9\tlevel=9\tx\r\n"
                        u"skill_begin\r\n"
                        u"skill_beginning\tskill_name=[\u706B\u7403]\tskill_id=1\tlevel=1\tx\r\n"
                        u"skill_end"));
  kAbilitycodes.ExpectCompleted(kAbilitycodes.Run(dir));
  // Empty lines until the first record; a line that is no record repeats the
  // latest record's lines; the last line has no line break, so no extra pass.
  EXPECT_EQ(dir.ReadFile("skill_pch.txt"),
            Table({u"", u"", kExampleName, kExampleName, kExampleName, u"0 = 0",
                   u"[\u706B\u7403] = 257", u"[\u706B\u7403] = 257"}));
  // A record with no keys still gives -1 in the eighth place and -12345 in the last, as the
  // example's parameter line does.
  constexpr std::u16string_view kKeywordAlone = u"0 0 0 0 0 0 0 -1 0 0 0 0 -12345";
  // The first number repeats the name value: skill_id 1 and level 1 give 257.
  constexpr std::u16string_view kBeginning = u"257 0 0 0 0 0 0 -1 0 0 0 0 -12345";
  EXPECT_EQ(dir.ReadFile("skill_pch2.txt"),
            Table({u"", u"", kExampleParams, kExampleParams, kExampleParams, kKeywordAlone,
                   kBeginning, kBeginning}));
}

// An empty file gives the mark and no line. The mark alone gives one empty line. Two comment lines
// ended by line breaks give three empty lines, the last one for the empty line after the final
// break.
TEST(AbilitycodesTest, DataWithoutRecords) {
  const struct {
    const char* name;
    std::string data;
    std::string table;
  } cases[] = {
      {"empty file", "", std::string(kBom)},
      {"the mark alone", std::string(kBom), Table({u""})},
      {"comment lines", WithBom(u"a\r\nb\r\n"), Table({u"", u"", u""})},
  };
  // Each case gets a fresh directory, so no table of an earlier case can match by accident.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.WriteFile("skilldata.txt", c.data);
    kAbilitycodes.ExpectCompleted(kAbilitycodes.Run(dir));
    EXPECT_EQ(dir.ReadFile("skill_pch.txt"), c.table);
    EXPECT_EQ(dir.ReadFile("skill_pch2.txt"), c.table);
  }
}

TEST(AbilitycodesTest, BadValueInTheThirdRecordStopsTheRun) {
  // The failing record holds the bad field in the middle, or, for the
  // value without terminator, at its very end.
  const struct {
    std::u16string_view fields;
    std::string_view kind;
    std::string_view message;
  } cases[] = {
      {u"skill_id=abc\tskill_end", "ConvertError", "'abc' is not a valid integer value."},
      {u"level=\u00E42\tskill_end", "ConvertError",
       "'\xC3\xA4"
       "2' is not a valid integer value."},
      {u"reuse_delay=1,5\tskill_end", "ConvertError", "'1,5' is not a valid floating point value."},
      {u"skill_cool_time=1e5000\tskill_end", "ConvertError",
       "'1e5000' is not a valid floating point value."},
      {u"reuse_delay=1e300\tskill_end", "FloatOverflowError", "Floating point overflow."},
      {u"mp_consume1=1e19\tskill_end", "FloatInvalidError", "Invalid floating point operation."},
      {u"is_magic=1", "GeneralError", "Error in parsing skilldata."},
  };
  // The second record has no level, so its value is 4 * 256 + 0 = 1024.
  const std::u16string second = u"skill_begin\tskill_name=[second]\tskill_id=4\tx";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + ": " + std::string(c.message));
    ScratchDir dir;
    const std::u16string third = u"skill_begin\tskill_name=[third]\t" + std::u16string(c.fields);
    // A fourth, good record follows the failing third one. The expected tables show it is never
    // converted, because the run stops at the third.
    dir.WriteFile("skilldata.txt", WithBom(std::u16string(kExampleRecord)
                                               .append(u"\r\n")
                                               .append(second)
                                               .append(u"\r\n")
                                               .append(third)
                                               .append(u"\r\n")
                                               .append(kExampleRecord)));
    kAbilitycodes.ExpectReport(kAbilitycodes.Run(dir), c.kind, c.message);
    // Only the lines of the records before the failing one are written. A partial line for the
    // third record would make this comparison fail.
    EXPECT_EQ(dir.ReadFile("skill_pch.txt"), Table({kExampleName, u"[second] = 1024"}));
    EXPECT_EQ(dir.ReadFile("skill_pch2.txt"),
              Table({kExampleParams, u"1024 0 0 0 0 0 0 -1 0 0 0 0 -12345"}));
  }
}

// Both old tables are emptied down to the mark even though the data file is missing. So the tables
// are prepared before the data is opened.
TEST(AbilitycodesTest, MissingDataFileLeavesBothTablesEmptied) {
  ScratchDir dir;
  dir.WriteFile("skill_pch.txt", "old names");
  dir.WriteFile("skill_pch2.txt", "old parameters");
  kAbilitycodes.ExpectReport(kAbilitycodes.Run(dir), "FileError", "File not found.");
  EXPECT_EQ(dir.ReadFile("skill_pch.txt"), kBom);
  EXPECT_EQ(dir.ReadFile("skill_pch2.txt"), kBom);
}

TEST(AbilitycodesTest, ReadOnlyParameterTable) {
  SKIP_UNLESS_READ_ONLY_FILES_ARE_ENFORCED();
  ScratchDir dir;
  dir.WriteFile("skilldata.txt", WithBom(kExampleRecord));
  dir.WriteFile("skill_pch.txt", "old names");
  dir.WriteFile("skill_pch2.txt", "old parameters");
  // The name table is made writable explicitly, so only the parameter table can cause the access
  // error.
  dir.SetReadOnly("skill_pch.txt", false);
  dir.SetReadOnly("skill_pch2.txt", true);
  kAbilitycodes.ExpectReport(kAbilitycodes.Run(dir, {.enforce_file_modes = true}), "FileError",
                             "File access denied.");
  // The name table is emptied before the parameter table fails to open, and the parameter table
  // keeps its old bytes untouched.
  EXPECT_EQ(dir.ReadFile("skill_pch.txt"), kBom);
  EXPECT_EQ(dir.ReadFile("skill_pch2.txt"), "old parameters");
}

}  // namespace
}  // namespace abilitycodes
