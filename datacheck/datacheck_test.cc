// The datacheck program as a user runs it: its arguments, its output and
// its exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tablecore/testing/expectations.h"
#include "tablecore/testing/program_runner.h"

namespace {

using tablecore::testing::RunOptions;
using tablecore::testing::RunResult;
using tablecore::testing::ScratchDir;
using tablecore::testing::WithBom;

// Runs the program at DATACHECK_PATH in dir with these arguments; standard_input defaults to empty
// for tests that read only files.
RunResult Datacheck(const ScratchDir& dir, std::vector<std::string> arguments,
                    std::string standard_input = "") {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.standard_input = std::move(standard_input);
  return tablecore::testing::RunProgram(DATACHECK_PATH, dir, options);
}

// One well-formed item record and its CR LF: the checker counts 2 lines, the empty one after the
// final line break included, and 1 record.
const std::string kGoodItems = WithBom(u"item_begin\tetc\t42\t[cup]\tw=1\r\n");
const std::string kBadItems = WithBom(
    u"// items\r\n\r\nitem_begin\tetc\t42\t[cup]\tw=1\r\n// more\r\nitem_begin\tetc\t43\t[plate]"
    u"\r\nitem_begin\tetc\t44\t[fork]\tw=1\r\n");

// Splits at each line feed, keeping any CR; a trailing line feed adds no empty last piece, so
// "a\nb\n" and "a\nb" both give {"a", "b"}.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

TEST(DatacheckProgram, ReportsAtTheLineAnEditorShows) {
  ScratchDir dir;
  dir.WriteFile("itemdata.txt", kBadItems);
  const RunResult result = Datacheck(dir, {"itemdata.txt"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "");
  const std::vector<std::string> lines = Lines(result.standard_output);
  ASSERT_EQ(lines.size(), 2u) << result.standard_output;
  EXPECT_EQ(lines[0].rfind("itemdata.txt:5:25: error: the name has no TAB after its closing ']': "
                           "gearcodes stops here and prints \"Error found in file at line 2.\"",
                           0),
            0u)
      << lines[0];
  // The summary comes last, after the findings; exit status 1 marks data with an error.
  EXPECT_EQ(lines[1],
            "itemdata.txt: 7 lines, 3 records; gearcodes would write 1 table line and print "
            "\"Error found in file at line 2.\"; 1 error, 0 warnings");
}

TEST(DatacheckProgram, WithoutFilesChecksTheDataFilesOfTheFolderAndWritesNothing) {
  ScratchDir dir;
  dir.WriteFile("itemdata.txt", kGoodItems);
  dir.WriteFile("npcdata.txt", WithBom(u"npc_begin\torc\t25\t[elf]\tz\r\n"));
  // With no file arguments, the data files in the folder are checked, one summary line each,
  // itemdata.txt before npcdata.txt.
  const RunResult result = Datacheck(dir, {});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  const std::vector<std::string> lines = Lines(result.standard_output);
  ASSERT_EQ(lines.size(), 2u) << result.standard_output;
  EXPECT_EQ(lines[0].rfind("itemdata.txt: 2 lines, 1 record;", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1].rfind("npcdata.txt: 2 lines, 1 record;", 0), 0u) << lines[1];
  // The check only predicts: no table is written and the data file keeps its bytes.
  EXPECT_FALSE(dir.Exists("item_pch.txt"));
  EXPECT_FALSE(dir.Exists("npc_pch.txt"));
  EXPECT_EQ(dir.ReadFile("itemdata.txt"), kGoodItems);
}

TEST(DatacheckProgram, TroubleIsExitStatusTwo) {
  ScratchDir dir;
  dir.WriteFile("itemdata.txt", kBadItems);
  dir.WriteFile("notes.txt", kGoodItems);
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // Each case fails before any data is checked: a missing file, a name that gives no kind,
  // standard input without --kind, and an unknown --kind value.
  const std::vector<Case> cases = {
      {{"npcdata.txt"}, "datacheck: npcdata.txt: No such file or directory\n"},
      {{"notes.txt"},
       "datacheck: notes.txt: cannot tell the kind of data from the name; use --kind=item, npc "
       "or skill\n"},
      {{"-"},
       "datacheck: <stdin>: cannot tell the kind of data from the name; use --kind=item, npc or "
       "skill\n"},
      {{"--kind=cat"},
       "datacheck: invalid kind 'cat': use item, npc or skill\nTry 'datacheck --help' for more "
       "information.\n"},
  };
  for (const Case& c : cases) {
    const RunResult result = Datacheck(dir, c.arguments);
    // Status 2 is trouble running the check, kept apart from 1 for errors found in data.
    EXPECT_EQ(result.exit_status, 2) << c.arguments[0];
#ifdef _WIN32
    // The system's own words for a missing file are the Windows ones there.
    if (c.arguments[0] == "npcdata.txt") {
      EXPECT_EQ(result.standard_error.rfind("datacheck: npcdata.txt: ", 0), 0u);
      continue;
    }
#endif
    EXPECT_EQ(result.standard_error, c.error);
    EXPECT_EQ(result.standard_output, "") << c.arguments[0];
  }
  // A file that cannot be read leaves the others checked; the status is the
  // worst.
  const RunResult both = Datacheck(dir, {"npcdata.txt", "itemdata.txt"});
  EXPECT_EQ(both.exit_status, 2);
  EXPECT_EQ(Lines(both.standard_output).size(), 2u);

  ScratchDir empty;
  const RunResult none = Datacheck(empty, {});
  EXPECT_EQ(none.exit_status, 2);
  EXPECT_NE(none.standard_error.find("no data file"), std::string::npos);
}

TEST(DatacheckProgram, OptionsShapeTheOutput) {
  ScratchDir dir;
  dir.WriteFile("items.txt", kBadItems);
  // --quiet silences both streams but keeps exit status 1.
  const RunResult quiet = Datacheck(dir, {"--quiet", "--kind=item", "items.txt"});
  EXPECT_EQ(quiet.exit_status, 1);
  EXPECT_EQ(quiet.standard_output, "");
  EXPECT_EQ(quiet.standard_error, "");

  // With no findings listed, the summary still counts the error and says how many were left out.
  const RunResult capped = Datacheck(dir, {"--max-findings=0", "--kind=item", "items.txt"});
  EXPECT_EQ(capped.exit_status, 1);
  const std::vector<std::string> capped_lines = Lines(capped.standard_output);
  ASSERT_EQ(capped_lines.size(), 1u);
  EXPECT_NE(capped_lines[0].find("1 error, 0 warnings (1 not listed)"), std::string::npos);

  const RunResult json = Datacheck(dir, {"--format=json", "--kind=item", "-"}, kBadItems);
  EXPECT_EQ(json.exit_status, 1);
  const std::vector<std::string> json_lines = Lines(json.standard_output);
  ASSERT_EQ(json_lines.size(), 2u);
  EXPECT_EQ(json_lines[0].rfind("{\"file\":\"<stdin>\",\"line\":5,\"column\":25,", 0), 0u);
  EXPECT_NE(json_lines[1].find("\"summary\":true"), std::string::npos);
  EXPECT_NE(json_lines[1].find("\"stop_line\":5"), std::string::npos);
}

TEST(DatacheckProgram, HelpAndVersionAnswerAndTouchNothing) {
  ScratchDir dir;
  for (const char* option : {"--help", "--version"}) {
    const RunResult result = Datacheck(dir, {option});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_error, "");
    EXPECT_NE(result.standard_output.find("datacheck"), std::string::npos);
  }
  EXPECT_EQ(Datacheck(dir, {"--help"}).standard_output.rfind("Usage: datacheck [OPTION]...", 0),
            0u);
}

}  // namespace
