// The skill converter end to end where POSIX systems have their own means:
// a pseudo-terminal for standard error, a named pipe for the data and a
// signal that interrupts the run.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <string_view>

#include "abilitycodes/abilitycodes_test_support.h"
#include "tablecore/testing/expectations.h"
#include "tablecore/testing/posix_fixtures.h"

namespace abilitycodes {
namespace {

using tablecore::testing::FileCondition;
using tablecore::testing::FileErrorLine;
using tablecore::testing::kBom;
using tablecore::testing::RunResult;
using tablecore::testing::ScratchDir;
using tablecore::testing::StreamKind;
using tablecore::testing::Table;
using tablecore::testing::WithBom;

// A bad value that holds terminal control sequences reaches a terminal
// masked; the tables keep the lines before the bad record.
TEST(AbilitycodesTest, BadValueWithControlsOnATerminal) {
  ScratchDir dir;
  dir.WriteFile(
      "skilldata.txt",
      WithBom(std::u16string(kExampleRecord) +
              u"\r\nskill_begin\tskill_id=1\u001B]0;owned\u0007\u001B[2J\tskill_end\r\n"));
  kAbilitycodes.ExpectReport(kAbilitycodes.Run(dir, {.error = StreamKind::kTerminal}),
                             "ConvertError", "'1?]0;owned??[2J' is not a valid integer value.");
  EXPECT_EQ(dir.ReadFile("skill_pch.txt"), Table({kExampleName}));
  EXPECT_EQ(dir.ReadFile("skill_pch2.txt"), Table({kExampleParams}));
}

// Ctrl-C in the middle of a long run: both tables hold one line for every
// data line handled, none cut, and the program ends by the signal.
TEST(AbilitycodesTest, AnInterruptedRunKeepsBothTablesInStep) {
  ScratchDir dir;
  tablecore::testing::Fifo data(dir, "skilldata.txt");
  std::u16string records;
  for (int i = 0; i < 4000; ++i) records += std::u16string(kExampleRecord) + u"\r\n";
  const RunResult result = kAbilitycodes.Run(dir, {.during_run = [&](int pid) {
                                               data.Write(WithBom(records));
                                               data.WaitUntilDrained(pid);
                                               ::kill(pid, SIGINT);
                                             }});
  EXPECT_EQ(result.signal, SIGINT);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(result.standard_error, "");
  std::string names(kBom);
  std::string params(kBom);
  for (int i = 0; i < 4000; ++i) {
    names += Table({kExampleName}).substr(kBom.size());
    params += Table({kExampleParams}).substr(kBom.size());
  }
  tablecore::testing::ExpectSameBytes(dir.ReadFile("skill_pch.txt"), names);
  tablecore::testing::ExpectSameBytes(dir.ReadFile("skill_pch2.txt"), params);
}

// A file-size limit on a skill file large enough to be read in parts leaves
// in both tables the bytes that one thread leaves, which reads the same data
// from a pipe: the lines are written line after line, each name line before
// its parameter line, whichever table fails first.
TEST(AbilitycodesTest, AFileSizeLimitLeavesTheTablesOneThreadLeaves) {
  std::u16string records;
  for (int i = 0; i < 8000; ++i) {
    // Parameter lines much longer than name lines, so that the parameter
    // table fails while the name table is still short of the limit.
    records += std::u16string(i % 5 == 0 ? u"// a comment" : kExampleRecord) + u"\r\n";
  }
  const std::string data = WithBom(records);
  ASSERT_GT(data.size(), 2'000'000u);
  for (const unsigned long long limit : {70'000ULL, 100'000ULL, 250'000ULL}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    ScratchDir in_parts;
    in_parts.WriteFile("skilldata.txt", data);
    const RunResult parted = kAbilitycodes.Run(in_parts, {.file_size_limit = limit});
    ScratchDir in_one_thread;
    tablecore::testing::Fifo pipe(in_one_thread, "skilldata.txt");
    const RunResult alone =
        kAbilitycodes.Run(in_one_thread, {.file_size_limit = limit, .during_run = [&](int pid) {
                                            pipe.WriteWhileRead(data, pid);
                                            pipe.Close();
                                          }});
    kAbilitycodes.ExpectReport(parted, "FileError", FileErrorLine(FileCondition::kFileTooLarge));
    EXPECT_EQ(parted.standard_error, alone.standard_error);
    tablecore::testing::ExpectSameBytes(in_parts.ReadFile("skill_pch.txt"),
                                        in_one_thread.ReadFile("skill_pch.txt"));
    tablecore::testing::ExpectSameBytes(in_parts.ReadFile("skill_pch2.txt"),
                                        in_one_thread.ReadFile("skill_pch2.txt"));
  }
}

// The memory a run needs is bounded by its longest line: a record of 32 MB,
// nearly all of it equals signs, converts under a limit of address space of
// 16 MiB plus three times the line.
TEST(AbilitycodesTest, MemoryIsBoundedByTheLongestLine) {
  SKIP_UNLESS_ADDRESS_SPACE_LIMITS_BIND();
  std::u16string line(kExampleRecord);
  line += u"\t";
  line.append(16 << 20, u'=');
  ScratchDir dir;
  dir.WriteFile("skilldata.txt", WithBom(line));
  const unsigned long long line_bytes = 2 * line.size();
  const RunResult result =
      kAbilitycodes.Run(dir, {.address_space_limit = (16ULL << 20) + 3 * line_bytes});
  kAbilitycodes.ExpectCompleted(result);
  EXPECT_EQ(dir.ReadFile("skill_pch.txt"), Table({kExampleName}));
  EXPECT_EQ(dir.ReadFile("skill_pch2.txt"), Table({kExampleParams}));
}

// A bad value of many megabytes is reported within the same bound, with the
// report it gives without any limit: the report shows only its start.
TEST(AbilitycodesTest, AHugeBadValueIsReportedWithinTheBound) {
  SKIP_UNLESS_ADDRESS_SPACE_LIMITS_BIND();
  std::u16string line = u"skill_begin\tskill_name=[big]\tskill_id=";
  line.append(8 << 20, u'\u4E00');
  line += u"\tlevel=1\tx";
  ScratchDir dir;
  dir.WriteFile("skilldata.txt", WithBom(line));
  const RunResult unlimited = kAbilitycodes.Run(dir);
  EXPECT_EQ(unlimited.exit_status, 1);
  EXPECT_TRUE(unlimited.standard_error.starts_with("Exception ConvertError in module "))
      << unlimited.standard_error;
  EXPECT_NE(unlimited.standard_error.find("\r\n'\xE4\xB8\x80\xE4\xB8\x80"), std::string::npos);
  const unsigned long long line_bytes = 2 * line.size();
  const RunResult limited =
      kAbilitycodes.Run(dir, {.address_space_limit = (16ULL << 20) + 3 * line_bytes});
  EXPECT_EQ(limited.exit_status, 1);
  EXPECT_EQ(limited.standard_error, unlimited.standard_error);
}

// Records converted on helper threads are written, and a bad one among them
// reported, before a line too long for the memory is read: the run ends as
// it ends on one thread, not with "Out of memory" and lines missing.
TEST(AbilitycodesTest, HeldRecordsComeBeforeALineTooLongForTheMemory) {
  SKIP_UNLESS_ADDRESS_SPACE_LIMITS_BIND();
  for (const bool bad : {false, true}) {
    SCOPED_TRACE(bad ? "a bad record" : "good records");
    std::u16string data;
    for (int i = 0; i < 10; ++i) {
      std::u16string record(kExampleRecord);
      if (bad && i == 5) record.replace(record.find(u"skill_id=3"), 10, u"skill_id=x12z");
      data += record + u"\r\n";
    }
    data.append(24 << 20, u'x');
    ScratchDir dir;
    dir.WriteFile("skilldata.txt", WithBom(data));
    const RunResult result = kAbilitycodes.Run(dir, {.address_space_limit = 40ULL << 20});
    const std::size_t lines = bad ? 5 : 10;
    std::string names(kBom);
    std::string params(kBom);
    for (std::size_t i = 0; i < lines; ++i) {
      names += Table({kExampleName}).substr(kBom.size());
      params += Table({kExampleParams}).substr(kBom.size());
    }
    if (bad) {
      kAbilitycodes.ExpectReport(result, "ConvertError", "'x12z' is not a valid integer value.");
    } else {
      kAbilitycodes.ExpectReport(result, "MemoryError", "Out of memory.");
    }
    EXPECT_EQ(dir.ReadFile("skill_pch.txt"), names);
    EXPECT_EQ(dir.ReadFile("skill_pch2.txt"), params);
  }
}

// Under any address-space limit, from the least the program starts in to
// more than it needs, a run over several batches of records either
// completes with the whole tables or reports the exhausted memory with both
// tables holding the same whole lines: running out of memory for holding
// lines or on a helper thread never ends it otherwise.
TEST(AbilitycodesTest, EveryAddressSpaceLimitEndsInAReportOrACompletedRun) {
  SKIP_UNLESS_ADDRESS_SPACE_LIMITS_BIND();
  std::u16string data;
  for (int i = 0; i < 6000; ++i) data += std::u16string(kExampleRecord) + u"\r\n";
  ScratchDir dir;
  dir.WriteFile("skilldata.txt", WithBom(data));
  kAbilitycodes.ExpectCompleted(kAbilitycodes.Run(dir));
  const std::string names = dir.ReadFile("skill_pch.txt");
  const std::string params = dir.ReadFile("skill_pch2.txt");
  const std::string name_line = Table({kExampleName}).substr(kBom.size());
  const std::string param_line = Table({kExampleParams}).substr(kBom.size());
  tablecore::testing::RunUnderEveryAddressSpaceLimit(
      kAbilitycodes, dir, 16 << 20, 128 << 10, [&](const RunResult& result) {
        if (result.exit_status == 0) {
          kAbilitycodes.ExpectCompleted(result);
          EXPECT_TRUE(dir.ReadFile("skill_pch.txt") == names);
          EXPECT_TRUE(dir.ReadFile("skill_pch2.txt") == params);
          return true;
        }
        kAbilitycodes.ExpectReport(result, "MemoryError", "Out of memory.");
        // Both tables, if made, hold the same number of whole lines.
        if (!dir.Exists("skill_pch2.txt")) return false;
        const std::string partial_names = dir.ReadFile("skill_pch.txt");
        const std::string partial_params = dir.ReadFile("skill_pch2.txt");
        if (partial_names.size() < kBom.size() ||
            (partial_names.size() - kBom.size()) % name_line.size() != 0) {
          ADD_FAILURE() << "the name table holds no whole number of lines: " << partial_names.size()
                        << " bytes";
          return false;
        }
        const std::size_t lines = (partial_names.size() - kBom.size()) / name_line.size();
        EXPECT_EQ(partial_params.size(), kBom.size() + lines * param_line.size());
        EXPECT_TRUE(names.starts_with(partial_names));
        EXPECT_TRUE(params.starts_with(partial_params));
        return false;
      });
}

}  // namespace
}  // namespace abilitycodes
