/*
 * Checks how findings and per-file summaries are rendered as compiler-style text and as JSON
 * Lines, and that bytes from the data never reach either form unescaped. It also checks how the
 * command line and a file's base name choose the options and the data kind. Findings are built by
 * hand, except in one test that runs CheckBytes on a UTF-16 file and formats whatever it reports.
 */
#include "datacheck/output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datacheck/command_line.h"
#include "tablecore/testing/expectations.h"

namespace datacheck {
namespace {

// Every finding made here is an error at 5:31 with rule "name-end", so expected strings differ
// only in message, severity, style and stops.
Finding MakeFinding(std::string message) {
  Finding finding;
  finding.severity = Severity::kError;
  finding.line = 5;
  finding.column = 31;
  finding.rule = "name-end";
  finding.message = std::move(message);
  return finding;
}

// Wraps data in the quote-start and quote-end marks, which FormatFinding shows as plain double
// quotes; only the text between them is escaped and cut.
std::string Quoted(std::string_view data) {
  return std::string(kQuoteStart) + std::string(data) + std::string(kQuoteEnd);
}

TEST(FormatFinding, IsTheFormCompilersUse) {
  EXPECT_EQ(FormatFinding("itemdata.txt", MakeFinding("the name " + Quoted("[cup]")), {}),
            "itemdata.txt:5:31: error: the name \"[cup]\"\n");
  Finding warning = MakeFinding("w");
  warning.severity = Severity::kWarning;
  EXPECT_EQ(FormatFinding("a/npcdata.txt", warning, {}), "a/npcdata.txt:5:31: warning: w\n");
}

// With a limit of 8, "a TAB b ESC [2J \" is exactly eight characters, so it is escaped but not
// cut, and its backslash is doubled. The limit counts characters, not bytes: three two-byte UTF-8
// characters, the space and "0123" make eight, so "..." follows "0123".
TEST(FormatFinding, EscapesControlCharactersAndCutsLongData) {
  OutputStyle style;
  style.quote_limit = 8;
  EXPECT_EQ(FormatFinding("f", MakeFinding(Quoted("a\tb\x1B[2J\\")), style),
            "f:5:31: error: \"a\\tb\\x1B[2J\\\\\"\n");
  EXPECT_EQ(FormatFinding("f", MakeFinding(Quoted("\xD0\x9A\xD0\xBE\xD1\x82 0123456789")), style),
            "f:5:31: error: \"\xD0\x9A\xD0\xBE\xD1\x82 0123...\"\n");
  // A byte that is no UTF-8 is shown by its value.
  EXPECT_EQ(FormatFinding("f", MakeFinding(Quoted("\xFF")), style), "f:5:31: error: \"\\xFF\"\n");
}

TEST(FormatFinding, JsonLinesAreValidJson) {
  OutputStyle style;
  style.json = true;
  Finding finding = MakeFinding("say " + Quoted("\"x\"\n"));
  finding.stops = true;
  EXPECT_EQ(FormatFinding("dir\\item\"data.txt", finding, style),
            "{\"file\":\"dir\\\\item\\\"data.txt\",\"line\":5,\"column\":31,\"severity\":\"error\","
            "\"rule\":\"name-end\",\"message\":\"say \\\"\\\"x\\\"\\u000A\\\"\",\"stops\":true}\n");
}

// The converter is named by kind, and skill data writes "to each table". "(N not listed)" appears
// only when unlisted is nonzero, and "1 table line" is singular. Once reports_error is set,
// closing is shown as the report "KIND: closing", and in JSON closing becomes null.
TEST(FormatSummary, GivesTheRunAndTheCounts) {
  Prediction prediction;
  prediction.lines = 7;
  prediction.records = 3;
  prediction.table_lines = 1;
  prediction.closing = "Error found in file at line 2.";
  prediction.errors = 1;
  EXPECT_EQ(FormatSummary("itemdata.txt", DataKind::kItem, prediction, 0, {}),
            "itemdata.txt: 7 lines, 3 records; gearcodes would write 1 table line and print "
            "\"Error found in file at line 2.\"; 1 error, 0 warnings\n");
  prediction.reports_error = true;
  prediction.report_kind = "ConvertError";
  prediction.closing = "'abc' is not a valid integer value.";
  EXPECT_EQ(FormatSummary("skilldata.txt", DataKind::kSkill, prediction, 2, {}),
            "skilldata.txt: 7 lines, 3 records; abilitycodes would write 1 table line to each "
            "table and then fail with the report \"ConvertError: 'abc' is not a valid integer "
            "value.\"; 1 error, 0 warnings (2 not listed)\n");
  OutputStyle json;
  json.json = true;
  EXPECT_EQ(FormatSummary("skilldata.txt", DataKind::kSkill, prediction, 2, json),
            "{\"file\":\"skilldata.txt\",\"summary\":true,\"kind\":\"skill\",\"converter\":"
            "\"abilitycodes\",\"lines\":7,\"records\":3,\"table_lines\":1,\"closing\":null,"
            "\"report\":{\"kind\":\"ConvertError\",\"message\":\"'abc' is not a valid integer "
            "value.\"},\"stop_line\":null,\"errors\":1,\"warnings\":0,\"unlisted\":2}\n");
}

// Control characters in the data never reach the output raw: not in a
// report quoted by the summary, nor after a quote mark that the data itself
// holds (U+E001, the mark that ends quoted data).
TEST(Output, DataCannotWriteControlCharactersRaw) {
  Prediction prediction;
  prediction.reports_error = true;
  prediction.report_kind = "ConvertError";
  prediction.closing = "'1\x1B[2J' is not a valid integer value.";
  EXPECT_EQ(FormatSummary("s", DataKind::kSkill, prediction, 0, {}),
            "s: 0 lines, 0 records; abilitycodes would write 0 table lines to each table and then "
            "fail with the report \"ConvertError: '1\\x1B[2J' is not a valid integer value.\"; "
            "0 errors, 0 warnings\n");

  // The name holds U+E001, the mark that ends quoted data, and then ESC. The record is written
  // twice, so the second copy draws a finding that quotes the name.
  const std::u16string record = u"item_begin\tetc\t1\t[a\uE001\x1B[2J]\tw=1\r\n";
  std::string listed;
  // Only the findings passed to the callback matter here, so CheckBytes's result is dropped.
  static_cast<void>(
      CheckBytes(tablecore::testing::WithBom(record + record), DataKind::kItem,
                 [&listed](const Finding& finding) { listed += FormatFinding("f", finding, {}); }));
  EXPECT_NE(listed.find("is also on line 1"), std::string::npos) << listed;
  EXPECT_EQ(listed.find('\x1B'), std::string::npos) << listed;
  EXPECT_NE(listed.find("\\x1B[2J]"), std::string::npos) << listed;
}

struct CommandCase {
  std::vector<std::string> arguments;
  std::string error;  // empty: accepted
};

// Options take their value after "=" or as the next argument. "--" ends the options, so
// "--kind=item" after it is a file, and so is "-".
TEST(ParseCommandLine, AcceptsTheOptionsAndRejectsTheRest) {
  const std::vector<CommandCase> cases = {
      {{"--kind=npc", "--format=json", "--max-findings=3", "-q", "a.txt", "-"}, ""},
      {{"--kind", "skill", "--format", "text", "--max-findings", "0"}, ""},
      {{"--", "--kind=item"}, ""},
      {{"--kind=items"}, "invalid kind 'items': use item, npc or skill"},
      {{"--format=xml"}, "invalid format 'xml': use text or json"},
      {{"--max-findings=-1"}, "invalid number of findings '-1'"},
      {{"--max-findings=1x"}, "invalid number of findings '1x'"},
      {{"--kind"}, "option '--kind' requires an argument"},
      {{"--bogus"}, "unrecognized option '--bogus'"},
      {{"-x"}, "invalid option '-x'"},
  };
  for (const CommandCase& c : cases) {
    EXPECT_EQ(ParseCommandLine(c.arguments).error, c.error) << c.arguments[0];
  }
  const CommandLine line =
      ParseCommandLine({"--kind=npc", "--format=json", "--max-findings=3", "-q", "a.txt", "-"});
  EXPECT_EQ(line.kind, DataKind::kNpc);
  EXPECT_TRUE(line.json);
  EXPECT_EQ(line.max_findings, 3u);
  EXPECT_TRUE(line.quiet);
  EXPECT_EQ(line.files, (std::vector<std::string>{"a.txt", "-"}));
  EXPECT_EQ(ParseCommandLine({"--", "--kind=item"}).files, std::vector<std::string>{"--kind=item"});
}

// Only the exact, case-sensitive base name counts, after a slash or a backslash.
TEST(KindOfFileName, ComesFromTheBaseName) {
  EXPECT_EQ(KindOfFileName("itemdata.txt"), DataKind::kItem);
  EXPECT_EQ(KindOfFileName("some/dir/npcdata.txt"), DataKind::kNpc);
  EXPECT_EQ(KindOfFileName("C:\\data\\skilldata.txt"), DataKind::kSkill);
  EXPECT_EQ(KindOfFileName("itemdata.txt.bak"), std::nullopt);
  EXPECT_EQ(KindOfFileName("ItemData.txt"), std::nullopt);
}

}  // namespace
}  // namespace datacheck
