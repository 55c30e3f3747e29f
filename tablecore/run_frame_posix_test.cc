// The run frame's behaviour where POSIX systems have their own means: file
// links, devices, resource limits, pseudo-terminals and non-blocking pipes.
// Each runs frameprobe (see testing/frameprobe.cc) end to end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tablecore/testing/expectations.h"
#include "tablecore/testing/frameprobe_runs.h"
#include "tablecore/testing/posix_fixtures.h"

namespace tablecore {
namespace {

using testing::Copied;
using testing::FileCondition;
using testing::FileErrorLine;
using testing::kBom;
using testing::kFrameprobe;
using testing::RunResult;
using testing::ScratchDir;
using testing::StreamKind;
using testing::WithBom;

// Symbolic links, either way between the data and a table, and between
// tables.
TEST(RunFramePosixTest, TwoNamesForOneFileBySymbolicLinksTouchNothing) {
  const auto symbolic_link = [](const std::string& target, const std::string& link) {
    std::filesystem::create_symlink(std::filesystem::path(target).filename(), link);
  };
  testing::ExpectTwoNamesRefused("probedata.txt", "probe1.txt", symbolic_link,
                                 "'probedata.txt' and 'probe1.txt' are the same file.");
  testing::ExpectTwoNamesRefused("probe2.txt", "probedata.txt", symbolic_link,
                                 "'probedata.txt' and 'probe2.txt' are the same file.");
  testing::ExpectTwoNamesRefused("probe1.txt", "probe2.txt", symbolic_link,
                                 "'probe1.txt' and 'probe2.txt' are the same file.");
}

// A parent may hand down a non-blocking pipe as standard input: the wait
// still waits for Enter, or for the pipe's end, instead of failing at once.
TEST(RunFramePosixTest, TheWaitWaitsOnANonBlockingStandardInput) {
  for (const char* input : {"\n", ""}) {
    SCOPED_TRACE(::testing::PrintToString(input));
    ScratchDir dir;
    dir.WriteFile("probedata.txt", WithBom(u"a"));
    const RunResult result = kFrameprobe.Run(dir, {.standard_input = input,
                                                   .input = StreamKind::kNonBlockingPipe,
                                                   .input_time = testing::InputTime::kOnceWaiting});
    kFrameprobe.ExpectCompleted(result);
    EXPECT_EQ(dir.ReadFile("probe1.txt"), std::string(kBom) + Copied(u"a", false));
  }
}

// The closing line waits in a buffer when standard output is no console;
// failing to write it out at the end is an error, not a success.
TEST(RunFramePosixTest, AFailedWriteOfTheClosingLineIsReported) {
  ScratchDir dir;
  dir.WriteFile("probedata.txt", WithBom(u"a"));
  const RunResult result = kFrameprobe.Run(dir, {.standard_output_file = "/dev/full"});
  kFrameprobe.ExpectReport(result, "FileError", FileErrorLine(FileCondition::kDiskFull));
  EXPECT_EQ(dir.ReadFile("probe1.txt"), std::string(kBom) + Copied(u"a", false));
}

// A link whose target does not exist yet is no second name of anything.
TEST(RunFramePosixTest, ALinkToAFileNotYetMadeIsATableLikeAnyOther) {
  ScratchDir dir;
  dir.WriteFile("probedata.txt", WithBom(u"a"));
  ASSERT_EQ(::symlink("elsewhere.txt", dir.PathOf("probe1.txt").c_str()), 0);
  kFrameprobe.ExpectCompleted(kFrameprobe.Run(dir));
  EXPECT_EQ(dir.ReadFile("elsewhere.txt"), std::string(kBom) + Copied(u"a", false));
}

// Names that lead to a file not made yet are one file when they lead to the
// same place: the first to be created would become the other.
TEST(RunFramePosixTest, LinksToOneMissingFileTouchNothing) {
  {
    ScratchDir dir;
    dir.WriteFile("probedata.txt", WithBom(u"a"));
    ASSERT_EQ(::symlink("same.txt", dir.PathOf("probe1.txt").c_str()), 0);
    ASSERT_EQ(::symlink("./same.txt", dir.PathOf("probe2.txt").c_str()), 0);
    kFrameprobe.ExpectReport(kFrameprobe.Run(dir), "GeneralError",
                             "'probe1.txt' and 'probe2.txt' are the same file.");
    EXPECT_FALSE(dir.Exists("same.txt"));
  }
  {
    ScratchDir dir;
    ASSERT_EQ(::symlink("probedata.txt", dir.PathOf("probe2.txt").c_str()), 0);
    kFrameprobe.ExpectReport(kFrameprobe.Run(dir), "GeneralError",
                             "'probedata.txt' and 'probe2.txt' are the same file.");
    EXPECT_FALSE(dir.Exists("probedata.txt"));
    EXPECT_FALSE(dir.Exists("probe1.txt"));
  }
}

// Devices are no files that could be lost: two tables may both be thrown
// away into the null device.
TEST(RunFramePosixTest, TwoTablesIntoTheNullDevice) {
  ScratchDir dir;
  dir.WriteFile("probedata.txt", WithBom(u"a"));
  ASSERT_EQ(::symlink("/dev/null", dir.PathOf("probe1.txt").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", dir.PathOf("probe2.txt").c_str()), 0);
  kFrameprobe.ExpectCompleted(kFrameprobe.Run(dir));
}

TEST(RunFramePosixTest, TooManyOpenFilesIsReported) {
  ScratchDir dir;
  dir.WriteFile("probedata.txt", WithBom(u"a"));
  // Standard input, output, error and the first table take all four
  // descriptors, so the second table cannot be created.
  const RunResult result = kFrameprobe.Run(dir, {.open_files_limit = 4});
  kFrameprobe.ExpectReport(result, "FileError", "Too many open files.");
  EXPECT_EQ(dir.ReadFile("probe1.txt"), kBom);
  EXPECT_FALSE(dir.Exists("probe2.txt"));
}

TEST(RunFramePosixTest, AFullDiskAtClosingComesAfterTheClosingLine) {
  ScratchDir dir;
  dir.WriteFile("probedata.txt", WithBom(u"a\r\nb"));
  ASSERT_EQ(::symlink("/dev/full", dir.PathOf("probe2.txt").c_str()), 0);
  const RunResult result = kFrameprobe.Run(dir);
  kFrameprobe.ExpectReport(result, "FileError", FileErrorLine(FileCondition::kDiskFull),
                           "Finished.\r\n");
  // The first table was closed before the second failed.
  EXPECT_EQ(dir.ReadFile("probe1.txt"), std::string(kBom) + Copied(u"a") + Copied(u"b", false));
}

// A write past the file-size limit fails like a write to a full disk,
// instead of the limit's signal ending the program without a word. The
// table keeps every byte the limit let through.
TEST(RunFramePosixTest, AFileSizeLimitIsAWriteError) {
  ScratchDir dir;
  std::u16string text;
  std::string table(kBom);
  for (int i = 0; i < 5000; ++i) {
    text += u"line of text\r\n";
    table += Copied(u"line of text");
  }
  dir.WriteFile("probedata.txt", WithBom(text));
  const RunResult result = kFrameprobe.Run(dir, {.file_size_limit = 1000});
  kFrameprobe.ExpectReport(result, "FileError", FileErrorLine(FileCondition::kFileTooLarge));
  EXPECT_EQ(dir.ReadFile("probe1.txt"), table.substr(0, 1000));
  EXPECT_EQ(dir.ReadFile("probe2.txt"), kBom);
}

TEST(RunFramePosixTest, AnExhaustedMemoryIsReported) {
  SKIP_UNLESS_ADDRESS_SPACE_LIMITS_BIND();
  ScratchDir dir;
  // One line of a gigabyte (the file is sparse, so it costs no disk) under a
  // limit of 256 MiB of address space.
  dir.WriteFile("probedata.txt", "");
  ASSERT_EQ(::truncate(dir.PathOf("probedata.txt").c_str(), 1LL << 30), 0);
  const RunResult result = kFrameprobe.Run(dir, {.address_space_limit = 256ULL << 20});
  kFrameprobe.ExpectReport(result, "MemoryError", "Out of memory.");
}

// Under any limit of address space, from the least the program can be
// loaded in upward, a run ends in a report of the exhausted memory or
// completes; it never aborts, not even when memory runs out before the first
// allocation of the run.
TEST(RunFramePosixTest, EveryAddressSpaceLimitEndsInAReportOrACompletedRun) {
  SKIP_UNLESS_ADDRESS_SPACE_LIMITS_BIND();
  ScratchDir dir;
  dir.WriteFile("probedata.txt", WithBom(u"a\r\nb"));
  tablecore::testing::RunUnderEveryAddressSpaceLimit(
      kFrameprobe, dir, 4 << 20, 16 << 10, [&](const RunResult& result) {
        if (result.exit_status == 0) {
          kFrameprobe.ExpectCompleted(result);
          EXPECT_EQ(dir.ReadFile("probe1.txt"),
                    std::string(kBom) + Copied(u"a") + Copied(u"b", false));
          return true;
        }
        kFrameprobe.ExpectReport(result, "MemoryError", "Out of memory.");
        return false;
      });
}

// On a terminal, a message cannot send control sequences (a window title, a
// cleared screen); into a pipe or a file the report keeps its bytes.
TEST(RunFramePosixTest, ControlCharactersReachNoTerminal) {
  const std::u16string message = u"a\u001B]0;title\u0007b\u001B[2Jc\u009Bd\u007Fe\u00E9";
  ScratchDir dir;
  dir.WriteFile("probedata.txt", WithBom(u"raise " + message + u"\r\n"));
  kFrameprobe.ExpectReport(kFrameprobe.Run(dir, {.error = StreamKind::kTerminal}), "GeneralError",
                           "a?]0;title?b?[2Jc?d?e\xC3\xA9.");
  kFrameprobe.ExpectReport(kFrameprobe.Run(dir), "GeneralError",
                           "a\x1B]0;title\x07"
                           "b\x1B[2Jc\xC2\x9B"
                           "d\x7F"
                           "e\xC3\xA9.");
}

}  // namespace
}  // namespace tablecore
