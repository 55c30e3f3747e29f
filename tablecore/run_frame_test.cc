// The run frame, unit-tested for its report and end to end through the
// frameprobe program, whose data lines say what its handler does. Faults that
// live in the frame are tested here once; each program's own tests check that
// its report names that program.
#include "tablecore/run_frame.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "tablecore/testing/expectations.h"
#include "tablecore/testing/sanitizers.h"

namespace tablecore {
namespace {

using namespace std::string_view_literals;
using testing::ExpectCompleted;
using testing::kBom;
using testing::kLineEnd;
using testing::RunOptions;
using testing::RunProgram;
using testing::RunResult;
using testing::ScratchDir;
using testing::StreamKind;
using testing::Utf16Le;
using testing::WithBom;

// What frameprobe copies for a data line: the line as read (with the CR's
// high byte when it ended with CR LF) and a line break.
std::string Copied(std::u16string_view text, bool ended_by_cr_lf = true) {
  return Utf16Le(text) + (ended_by_cr_lf ? std::string(1, '\0') : "") + std::string(kLineEnd);
}

TEST(ErrorReportTest, HasThreeLinesAndAddsAFullStopOnlyWhereMissing) {
  EXPECT_EQ(FormatErrorReport("FileError", "gearcodes", 0x1A2B, "File not found"),
            "Exception FileError in module gearcodes at 00001A2B.\r\nFile not found.\r\n\r\n");
  EXPECT_EQ(FormatErrorReport("GeneralError", "x", 0, "Error in parsing skilldata."),
            "Exception GeneralError in module x at 00000000.\r\nError in parsing skilldata.\r\n\r\n");
  EXPECT_EQ(FormatErrorReport("GeneralError", "x", 0xFFFFFFFF, ""),
            "Exception GeneralError in module x at FFFFFFFF.\r\n\r\n\r\n");
  EXPECT_EQ(FormatErrorReport("GeneralError", "x", 0x123456789A, "m"),
            "Exception GeneralError in module x at 123456789A.\r\nm.\r\n\r\n");
}

TEST(ErrorReportTest, CutsTheTextAfter1023CharactersBeforeTheFinalLineBreak) {
  const std::string head = "Exception ConvertError in module m at 00000010.\r\n";
  const std::string long_message(2000, 'z');
  const std::string report = FormatErrorReport("ConvertError", "m", 0x10, long_message);
  EXPECT_EQ(report, head + std::string(1023 - head.size(), 'z') + "\r\n");

  // Characters, not bytes, are counted, and none is cut in two.
  const std::string wide_message = std::string(1023 - head.size() - 1, 'z') + "\xC3\xA9\xC3\xA9";
  EXPECT_EQ(FormatErrorReport("ConvertError", "m", 0x10, wide_message),
            head + std::string(1023 - head.size() - 1, 'z') + "\xC3\xA9" + "\r\n");
  const std::string widest(3000, '\xF0');  // lead bytes only: each one a character
  EXPECT_EQ(FormatErrorReport("ConvertError", "m", 0x10, widest),
            head + std::string(1023 - head.size(), '\xF0') + "\r\n");

  // Exactly 1023 characters stay whole.
  const std::string fits(1023 - head.size() - 3, 'z');
  EXPECT_EQ(FormatErrorReport("ConvertError", "m", 0x10, fits), head + fits + ".\r\n\r\n");
}

// For a terminal, the controls of the filled-in texts become "?"; the
// report's own line breaks stay.
TEST(ErrorReportTest, MasksControlCharactersForATerminal) {
  const struct {
    std::string_view message;
    std::string_view masked;
  } cases[] = {
      {"plain text \xC3\xA9\xE2\x82\xAC", "plain text \xC3\xA9\xE2\x82\xAC"},
      {"\x1B]0;title\x07", "?]0;title?"},
      {"\x1B[2J", "?[2J"},
      {"a\rb\nc\td\0e"sv, "a?b?c?d?e"},
      {"\x7F\xC2\x80\xC2\x9B\xC2\x9F", "????"},
      {"\xC2\xA0\xC2\x7F", "\xC2\xA0\xC2?"},  // U+00A0 is no control
      {"\x01\x1F\x20", "?? "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.message));
    EXPECT_EQ(FormatErrorReport("ConvertError", "m\x1B", 1, c.message, true),
              "Exception ConvertError in module m? at 00000001.\r\n" + std::string(c.masked) +
                  ".\r\n\r\n");
    EXPECT_EQ(FormatErrorReport("ConvertError", "m", 1, c.message, false),
              "Exception ConvertError in module m at 00000001.\r\n" + std::string(c.message) +
                  ".\r\n\r\n");
  }
}

RunResult RunProbe(const ScratchDir& dir, const RunOptions& options = {}) {
  return RunProgram(FRAMEPROBE_PATH, dir, options);
}

void ExpectReport(const RunResult& result, std::string_view kind, std::string_view message) {
  testing::ExpectReport(result, "frameprobe", kind, message);
}

TEST(RunFrameTest, ClosingLineAndTables) {
  struct Case {
    const char* name;
    std::string data;
    std::string_view output;
    std::string table;
  };
  const Case cases[] = {
      {"empty data file", "", "Finished.\r\n", std::string(kBom)},
      {"lines to the end", WithBom(u"a\r\nb\r\n"), "Finished.\r\n",
       std::string(kBom) + Copied(u"a") + Copied(u"b") + Copied(u"", false)},
      {"stop with lines left names the counter", WithBom(u"a\r\nb\r\nstop\r\nc\r\n"),
       "Error found in file at line 3.\r\n",
       std::string(kBom) + Copied(u"a") + Copied(u"b")},
      {"stop on the last line finishes", WithBom(u"stop"), "Finished.\r\n",
       std::string(kBom)},
      {"stop before the final line break's empty line",
       WithBom(u"stop\r\n").substr(0, 2 + 8 + 3), "Finished.\r\n", std::string(kBom)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.WriteFile("probedata.txt", c.data);
    const RunResult result = RunProbe(dir);
    ExpectCompleted(result, c.output);
    EXPECT_EQ(dir.ReadFile("probe1.txt"), c.table);
    EXPECT_EQ(dir.ReadFile("probe2.txt"), kBom);
  }
}

TEST(RunFrameTest, TheWaitEndsAtLineFeedOrEndOfInput) {
  for (const char* input : {"", "\n", "typed text\nmore\n", "no line feed", "\x1A"}) {
    SCOPED_TRACE(input);
    ScratchDir dir;
    dir.WriteFile("probedata.txt", WithBom(u"a"));
    ExpectCompleted(RunProbe(dir, {.standard_input = input}));
  }
}

// A parent may hand down a non-blocking pipe as standard input: the wait
// still waits for Enter, or for the pipe's end, instead of failing at once.
TEST(RunFrameTest, TheWaitWaitsOnANonBlockingStandardInput) {
  for (const char* input : {"\n", ""}) {
    SCOPED_TRACE(::testing::PrintToString(input));
    ScratchDir dir;
    dir.WriteFile("probedata.txt", WithBom(u"a"));
    const RunResult result = RunProbe(dir, {.standard_input = input,
                                            .input = StreamKind::kNonBlockingPipe,
                                            .input_delay = std::chrono::milliseconds(300)});
    ExpectCompleted(result);
    EXPECT_EQ(dir.ReadFile("probe1.txt"), std::string(kBom) + Copied(u"a", false));
  }
}

// A standard stream that is not open is taken for the null device before any
// file is opened: no table takes its descriptor, so no console text can land
// in a table.
TEST(RunFrameTest, ClosedStandardStreamsNeverReachATable) {
  {
    SCOPED_TRACE("no standard input, output or error; a good run");
    ScratchDir dir;
    dir.WriteFile("probedata.txt", WithBom(u"a"));
    const RunResult result = RunProbe(
        dir,
        {.input = StreamKind::kClosed, .output = StreamKind::kClosed, .error = StreamKind::kClosed});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(dir.ReadFile("probe1.txt"), std::string(kBom) + Copied(u"a", false));
    EXPECT_EQ(dir.ReadFile("probe2.txt"), kBom);
  }
  {
    SCOPED_TRACE("no standard error; the data file is missing");
    ScratchDir dir;
    const RunResult result = RunProbe(dir, {.error = StreamKind::kClosed});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(dir.ReadFile("probe1.txt"), kBom);
    EXPECT_EQ(dir.ReadFile("probe2.txt"), kBom);
  }
  {
    SCOPED_TRACE("no standard output; the report still comes");
    ScratchDir dir;
    dir.WriteFile("probedata.txt", WithBom(u"a\r\nraise boom"));
    const RunResult result = RunProbe(dir, {.output = StreamKind::kClosed});
    ExpectReport(result, "GeneralError", "boom.");
    EXPECT_EQ(dir.ReadFile("probe1.txt"), std::string(kBom) + Copied(u"a"));
  }
}

// The closing line waits in a buffer when standard output is no console;
// failing to write it out at the end is an error, not a success.
TEST(RunFrameTest, AFailedWriteOfTheClosingLineIsReported) {
  ScratchDir dir;
  dir.WriteFile("probedata.txt", WithBom(u"a"));
  const RunResult result = RunProbe(dir, {.standard_output_file = "/dev/full"});
  ExpectReport(result, "FileError", "I/O error 28.");
  EXPECT_EQ(dir.ReadFile("probe1.txt"), std::string(kBom) + Copied(u"a", false));
}

TEST(RunFrameTest, AnErrorLeavesEveryAppendedByteInTheTables) {
  // Well over 128 bytes of lines, then an error of each sort the frame
  // catches: its own, a standard exception, and anything else.
  const struct {
    std::u16string_view command;
    std::string_view message;
  } cases[] = {
      {u"raise boom", "boom."},
      {u"throw bad \u00E9vent", "bad \xC3\xA9vent."},
      {u"throw-other", "Unknown error."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    std::u16string text;
    for (int i = 0; i < 20; ++i) text += u"line of text\r\n";
    dir.WriteFile("probedata.txt", WithBom(text + std::u16string(c.command) + u"\r\nnot reached\r\n"));
    const RunResult result = RunProbe(dir);
    ExpectReport(result, "GeneralError", c.message);
    EXPECT_EQ(result.standard_output, "");
    std::string expected(kBom);
    for (int i = 0; i < 20; ++i) expected += Copied(u"line of text");
    EXPECT_EQ(dir.ReadFile("probe1.txt"), expected);
    EXPECT_EQ(dir.ReadFile("probe2.txt"), kBom);
  }
}

TEST(RunFrameTest, MissingDataFileEmptiesEveryTableFirst) {
  ScratchDir dir;
  dir.WriteFile("probe1.txt", "old table one");
  dir.WriteFile("probe2.txt", "old table two");
  const RunResult result = RunProbe(dir);
  ExpectReport(result, "FileError", "File not found.");
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(dir.ReadFile("probe1.txt"), kBom);
  EXPECT_EQ(dir.ReadFile("probe2.txt"), kBom);
}

TEST(RunFrameTest, TablesAreCreatedInOrderBeforeTheDataFileIsOpened) {
  SKIP_UNLESS_READ_ONLY_FILES_ARE_ENFORCED();
  ScratchDir dir;
  // No data file: had it been opened first, the report would say so.
  dir.WriteFile("probe1.txt", "old table one");
  dir.WriteFile("probe2.txt", "old table two");
  ASSERT_EQ(::chmod(dir.PathOf("probe1.txt").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.PathOf("probe2.txt").c_str(), 0444), 0);
  const RunResult result = RunProbe(dir, {.enforce_file_modes = true});
  ExpectReport(result, "FileError", "File access denied.");
  EXPECT_EQ(dir.ReadFile("probe1.txt"), kBom);
  EXPECT_EQ(dir.ReadFile("probe2.txt"), "old table two");
}

TEST(RunFrameTest, DirectoriesInPlaceOfFilesAreAccessDenied) {
  {
    ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.PathOf("probedata.txt").c_str(), 0777), 0);
    const RunResult result = RunProbe(dir);
    ExpectReport(result, "FileError", "File access denied.");
    EXPECT_EQ(dir.ReadFile("probe1.txt"), kBom);
  }
  {
    ScratchDir dir;
    dir.WriteFile("probedata.txt", WithBom(u"a"));
    ASSERT_EQ(::mkdir(dir.PathOf("probe1.txt").c_str(), 0777), 0);
    const RunResult result = RunProbe(dir);
    ExpectReport(result, "FileError", "File access denied.");
    EXPECT_FALSE(dir.Exists("probe2.txt"));
  }
}

// Two names of the run that lead to one file stop it before anything is
// created or emptied: the data and every table stay as they were.
TEST(RunFrameTest, TwoNamesForOneFileTouchNothing) {
  const std::string data = WithBom(u"a\r\nb\r\n");
  const struct {
    const char* name;
    bool hard_link;
    const char* target;
    const char* link;
    std::string_view message;
  } cases[] = {
      {"a table linked to the data", false, "probedata.txt", "probe1.txt",
       "'probedata.txt' and 'probe1.txt' are the same file."},
      {"a table hard-linked to the data", true, "probedata.txt", "probe2.txt",
       "'probedata.txt' and 'probe2.txt' are the same file."},
      {"the data linked to a table", false, "probe2.txt", "probedata.txt",
       "'probedata.txt' and 'probe2.txt' are the same file."},
      {"two tables that are one", false, "probe1.txt", "probe2.txt",
       "'probe1.txt' and 'probe2.txt' are the same file."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.WriteFile(c.target, data);
    const std::string target = dir.PathOf(c.target);
    const std::string link = dir.PathOf(c.link);
    ASSERT_EQ(c.hard_link ? ::link(target.c_str(), link.c_str())
                          : ::symlink(c.target, link.c_str()),
              0);
    const RunResult result = RunProbe(dir);
    ExpectReport(result, "GeneralError", c.message);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(dir.ReadFile(c.target), data);
    for (const char* other : {"probedata.txt", "probe1.txt", "probe2.txt"}) {
      if (other != std::string_view(c.target) && other != std::string_view(c.link)) {
        EXPECT_FALSE(dir.Exists(other)) << other;
      }
    }
  }
}

// A link whose target does not exist yet is no second name of anything.
TEST(RunFrameTest, ALinkToAFileNotYetMadeIsATableLikeAnyOther) {
  ScratchDir dir;
  dir.WriteFile("probedata.txt", WithBom(u"a"));
  ASSERT_EQ(::symlink("elsewhere.txt", dir.PathOf("probe1.txt").c_str()), 0);
  ExpectCompleted(RunProbe(dir));
  EXPECT_EQ(dir.ReadFile("elsewhere.txt"), std::string(kBom) + Copied(u"a", false));
}

TEST(RunFrameTest, TooManyOpenFilesIsReported) {
  ScratchDir dir;
  dir.WriteFile("probedata.txt", WithBom(u"a"));
  // Standard input, output, error and the first table take all four
  // descriptors, so the second table cannot be created.
  const RunResult result = RunProbe(dir, {.open_files_limit = 4});
  ExpectReport(result, "FileError", "Too many open files.");
  EXPECT_EQ(dir.ReadFile("probe1.txt"), kBom);
  EXPECT_FALSE(dir.Exists("probe2.txt"));
}

TEST(RunFrameTest, AFullDiskAtClosingComesAfterTheClosingLine) {
  ScratchDir dir;
  dir.WriteFile("probedata.txt", WithBom(u"a\r\nb"));
  ASSERT_EQ(::symlink("/dev/full", dir.PathOf("probe2.txt").c_str()), 0);
  const RunResult result = RunProbe(dir);
  EXPECT_EQ(result.standard_output, "Finished.\r\n");
  ExpectReport(result, "FileError", "I/O error 28.");
  // The first table was closed before the second failed.
  EXPECT_EQ(dir.ReadFile("probe1.txt"),
            std::string(kBom) + Copied(u"a") + Copied(u"b", false));
}

// A write past the file-size limit fails like a write to a full disk,
// instead of the limit's signal ending the program without a word. The
// table keeps every byte the limit let through.
TEST(RunFrameTest, AFileSizeLimitIsAWriteError) {
  ScratchDir dir;
  std::u16string text;
  std::string table(kBom);
  for (int i = 0; i < 5000; ++i) {
    text += u"line of text\r\n";
    table += Copied(u"line of text");
  }
  dir.WriteFile("probedata.txt", WithBom(text));
  const RunResult result = RunProbe(dir, {.file_size_limit = 1000});
  ExpectReport(result, "FileError", "I/O error 27.");
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(dir.ReadFile("probe1.txt"), table.substr(0, 1000));
  EXPECT_EQ(dir.ReadFile("probe2.txt"), kBom);
}

TEST(RunFrameTest, AnExhaustedMemoryIsReported) {
  if (TABLECODES_SANITIZER_BUILD) {
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit allows";
  }
  ScratchDir dir;
  // One line of a gigabyte (the file is sparse, so it costs no disk) under a
  // limit of 256 MiB of address space.
  dir.WriteFile("probedata.txt", "");
  ASSERT_EQ(::truncate(dir.PathOf("probedata.txt").c_str(), 1LL << 30), 0);
  const RunResult result = RunProbe(dir, {.address_space_limit = 256ULL << 20});
  ExpectReport(result, "MemoryError", "Out of memory.");
  EXPECT_EQ(result.standard_output, "");
}

// Under any limit of address space, from the least the program can be
// loaded in upward, a run ends in a report of the exhausted memory or
// completes; it never aborts, not even when memory runs out before the first
// allocation of the run.
TEST(RunFrameTest, EveryAddressSpaceLimitEndsInAReportOrACompletedRun) {
  if (TABLECODES_SANITIZER_BUILD) {
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit allows";
  }
  ScratchDir dir;
  dir.WriteFile("probedata.txt", WithBom(u"a\r\nb"));
  const auto not_loaded = [](const RunResult& result) {
    return result.exit_status == 127 &&
           result.standard_error.find("error while loading shared libraries") != std::string::npos;
  };
  // The least limit the dynamic loader can start the program in.
  unsigned long long limit = 1 << 20;
  while (limit < (64ULL << 20) &&
         not_loaded(RunProbe(dir, {.address_space_limit = limit}))) {
    limit += 64 << 10;
  }
  ASSERT_LT(limit, 64ULL << 20) << "the program does not start under 64 MiB";
  int reports = 0;
  int completed = 0;
  for (const unsigned long long top = limit + (4 << 20); limit < top; limit += 16 << 10) {
    const RunResult result = RunProbe(dir, {.address_space_limit = limit});
    SCOPED_TRACE("limit " + std::to_string(limit));
    if (not_loaded(result)) continue;
    if (result.exit_status == 0) {
      ExpectCompleted(result);
      EXPECT_EQ(dir.ReadFile("probe1.txt"), std::string(kBom) + Copied(u"a") + Copied(u"b", false));
      ++completed;
    } else {
      ExpectReport(result, "MemoryError", "Out of memory.");
      ++reports;
    }
  }
  EXPECT_GT(reports, 0);
  EXPECT_GT(completed, 0);
}

// On a terminal, a message cannot send control sequences (a window title, a
// cleared screen); into a pipe or a file the report keeps its bytes.
TEST(RunFrameTest, ControlCharactersReachNoTerminal) {
  const std::u16string message = u"a\u001B]0;title\u0007b\u001B[2Jc\u009Bd\u007Fe\u00E9";
  ScratchDir dir;
  dir.WriteFile("probedata.txt", WithBom(u"raise " + message + u"\r\n"));
  ExpectReport(RunProbe(dir, {.error = StreamKind::kTerminal}), "GeneralError",
               "a?]0;title?b?[2Jc?d?e\xC3\xA9.");
  ExpectReport(RunProbe(dir), "GeneralError",
               "a\x1B]0;title\x07"
               "b\x1B[2Jc\xC2\x9B"
               "d\x7F"
               "e\xC3\xA9.");
}

}  // namespace
}  // namespace tablecore
