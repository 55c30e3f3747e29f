// The run frame, unit-tested for its report and end to end through the
// frameprobe program, whose data lines say what its handler does. Faults that
// live in the frame are tested here once; each program's own tests check that
// its report names that program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tablecore/errors.h"
#include "tablecore/testing/expectations.h"
#include "tablecore/testing/frameprobe_runs.h"

namespace tablecore {
namespace {

using namespace std::string_view_literals;
using testing::Copied;
using testing::kBom;
using testing::kFrameprobe;
using testing::RunResult;
using testing::ScratchDir;
using testing::StreamKind;
using testing::WithBom;

TEST(ErrorReportTest, HasThreeLinesAndAddsAFullStopOnlyWhereMissing) {
  EXPECT_EQ(FormatErrorReport("FileError", "gearcodes", 0x1A2B, "File not found"),
            "Exception FileError in module gearcodes at 00001A2B.\r\nFile not found.\r\n\r\n");
  EXPECT_EQ(
      FormatErrorReport("GeneralError", "x", 0, "Error in parsing skilldata."),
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
       "Error found in file at line 3.\r\n", std::string(kBom) + Copied(u"a") + Copied(u"b")},
      {"stop on the last line finishes", WithBom(u"stop"), "Finished.\r\n", std::string(kBom)},
      {"stop before the final line break's empty line", WithBom(u"stop\r\n").substr(0, 2 + 8 + 3),
       "Finished.\r\n", std::string(kBom)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    dir.WriteFile("probedata.txt", c.data);
    const RunResult result = kFrameprobe.Run(dir);
    kFrameprobe.ExpectCompleted(result, c.output);
    EXPECT_EQ(dir.ReadFile("probe1.txt"), c.table);
    EXPECT_EQ(dir.ReadFile("probe2.txt"), kBom);
  }
}

TEST(RunFrameTest, TheWaitEndsAtLineFeedOrEndOfInput) {
  for (const char* input : {"", "\n", "typed text\nmore\n", "no line feed", "\x1A"}) {
    SCOPED_TRACE(input);
    ScratchDir dir;
    dir.WriteFile("probedata.txt", WithBom(u"a"));
    kFrameprobe.ExpectCompleted(kFrameprobe.Run(dir, {.standard_input = input}));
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
    const RunResult result = kFrameprobe.Run(dir, {.input = StreamKind::kClosed,
                                                   .output = StreamKind::kClosed,
                                                   .error = StreamKind::kClosed});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(dir.ReadFile("probe1.txt"), std::string(kBom) + Copied(u"a", false));
    EXPECT_EQ(dir.ReadFile("probe2.txt"), kBom);
  }
  {
    SCOPED_TRACE("no standard error; the data file is missing");
    ScratchDir dir;
    const RunResult result = kFrameprobe.Run(dir, {.error = StreamKind::kClosed});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(dir.ReadFile("probe1.txt"), kBom);
    EXPECT_EQ(dir.ReadFile("probe2.txt"), kBom);
  }
  {
    SCOPED_TRACE("no standard output; the report still comes");
    ScratchDir dir;
    dir.WriteFile("probedata.txt", WithBom(u"a\r\nraise boom"));
    const RunResult result = kFrameprobe.Run(dir, {.output = StreamKind::kClosed});
    kFrameprobe.ExpectReport(result, "GeneralError", "boom.");
    EXPECT_EQ(dir.ReadFile("probe1.txt"), std::string(kBom) + Copied(u"a"));
  }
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
    dir.WriteFile("probedata.txt",
                  WithBom(text + std::u16string(c.command) + u"\r\nnot reached\r\n"));
    const RunResult result = kFrameprobe.Run(dir);
    kFrameprobe.ExpectReport(result, "GeneralError", c.message);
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
  const RunResult result = kFrameprobe.Run(dir);
  kFrameprobe.ExpectReport(result, "FileError", "File not found.");
  EXPECT_EQ(dir.ReadFile("probe1.txt"), kBom);
  EXPECT_EQ(dir.ReadFile("probe2.txt"), kBom);
}

TEST(RunFrameTest, TablesAreCreatedInOrderBeforeTheDataFileIsOpened) {
  SKIP_UNLESS_READ_ONLY_FILES_ARE_ENFORCED();
  ScratchDir dir;
  // No data file: had it been opened first, the report would say so.
  dir.WriteFile("probe1.txt", "old table one");
  dir.WriteFile("probe2.txt", "old table two");
  dir.SetReadOnly("probe1.txt", false);
  dir.SetReadOnly("probe2.txt", true);
  const RunResult result = kFrameprobe.Run(dir, {.enforce_file_modes = true});
  kFrameprobe.ExpectReport(result, "FileError", "File access denied.");
  EXPECT_EQ(dir.ReadFile("probe1.txt"), kBom);
  EXPECT_EQ(dir.ReadFile("probe2.txt"), "old table two");
}

TEST(RunFrameTest, DirectoriesInPlaceOfFilesAreAccessDenied) {
  {
    ScratchDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.PathOf("probedata.txt")));
    const RunResult result = kFrameprobe.Run(dir);
    kFrameprobe.ExpectReport(result, "FileError", "File access denied.");
    EXPECT_EQ(dir.ReadFile("probe1.txt"), kBom);
  }
  {
    ScratchDir dir;
    dir.WriteFile("probedata.txt", WithBom(u"a"));
    ASSERT_TRUE(std::filesystem::create_directory(dir.PathOf("probe1.txt")));
    const RunResult result = kFrameprobe.Run(dir);
    kFrameprobe.ExpectReport(result, "FileError", "File access denied.");
    EXPECT_FALSE(dir.Exists("probe2.txt"));
  }
}

// Two names of the run that are one file (by a hard link here; symbolic
// links are tested on POSIX systems) stop it before anything is touched.
TEST(RunFrameTest, TwoNamesForOneFileTouchNothing) {
  const auto hard_link = [](const std::string& target, const std::string& link) {
    std::filesystem::create_hard_link(target, link);
  };
  testing::ExpectTwoNamesRefused("probedata.txt", "probe2.txt", hard_link,
                                 "'probedata.txt' and 'probe2.txt' are the same file.");
  testing::ExpectTwoNamesRefused("probe1.txt", "probe2.txt", hard_link,
                                 "'probe1.txt' and 'probe2.txt' are the same file.");
}

}  // namespace
}  // namespace tablecore
