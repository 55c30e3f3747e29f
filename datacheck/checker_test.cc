#include "datacheck/checker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tablecore/line_reader.h"
#include "tablecore/testing/expectations.h"
#include "tablecore/testing/program_runner.h"

namespace datacheck {
namespace {

using tablecore::testing::WithBom;

// A finding in short: "line:column severity rule", and whether the run
// stops there.
struct Short {
  std::string place;
  bool stops = false;
  friend bool operator==(const Short&, const Short&) = default;
};

std::ostream& operator<<(std::ostream& out, const Short& s) {
  return out << s.place << (s.stops ? " (stops)" : "");
}

struct Checked {
  Prediction prediction;
  std::vector<Finding> findings;
  std::vector<Short> shorts;
};

Checked Check(DataKind kind, const std::string& bytes) {
  Checked checked;
  checked.prediction = CheckBytes(bytes, kind, [&](const Finding& finding) {
    checked.findings.push_back(finding);
    checked.shorts.push_back(
        {std::to_string(finding.line) + ":" + std::to_string(finding.column) + " " +
             (finding.severity == Severity::kError ? "error " : "warning ") + finding.rule,
         finding.stops});
  });
  return checked;
}

// A data file as an editor saves it: the mark, and the lines each ended by
// CR LF.
std::string File(std::initializer_list<std::u16string_view> lines) {
  std::u16string text;
  for (const std::u16string_view line : lines) {
    text += line;
    text += u"\r\n";
  }
  return WithBom(text);
}

struct Case {
  std::string name;
  DataKind kind;
  std::string bytes;
  std::vector<Short> findings;
  std::uint64_t table_lines;
  std::string closing;
  std::optional<std::uint64_t> stop_line;
};

std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

// Each case: a small file, every finding it must give, and what the
// converter does with it. Where a character's bytes matter, its code unit
// is named.
std::vector<Case> Cases() {
  const auto item = DataKind::kItem;
  const auto npc = DataKind::kNpc;
  const auto skill = DataKind::kSkill;
  return {
      {"clean_items",
       item,
       File(
           {u"// items", u"item_begin\tetc\t42\t[cup]\tw=1", u"item_begin\tetc\t43\t[plate]\tw=1"}),
       {},
       2,
       "Finished.",
       std::nullopt},
      // The record count, not the line, is what gearcodes prints.
      {"item_without_tab_after_name",
       item,
       File({u"// items", u"", u"item_begin\tetc\t42\t[cup]\tw=1", u"// more",
             u"item_begin\tetc\t43\t[plate]", u"item_begin\tetc\t44\t[fork]\tw=1"}),
       {{"5:25 error name-end", true}},
       1,
       "Error found in file at line 2.",
       5},
      {"item_cuts_that_fail",
       item,
       File({u"item_begin\tetc\t42\t[cup]\tw=1", u"item_begin\tetc 42 [cup]\tw=1",
             u"item_begin\t42\t[cup]\tw=1", u"item_begin\tetc\t42\t[cup]x\tw=1"}),
       {{"2:23 error name-start", true},
        {"3:15 error fields", false},
        {"4:23 error name-end", false}},
       1,
       "Error found in file at line 2.",
       2},
      // On the last line, without a line break, the converter says
      // "Finished." but still loses the record.
      {"item_failing_last_line",
       item,
       WithBom(u"item_begin\tetc\t42\t[cup]\tw=1\r\nitem_begin\tetc\t43\t[plate]"),
       {{"2:25 error name-end", true}},
       1,
       "Finished.",
       2},
      {"item_near_records_and_duplicates",
       item,
       File({u"item_begin\tetc\t42\t[cup]\tw=1", u"  item_begin\tetc\t43\t[pot]\tw=1",
             u"ITEM_BEGIN\tetc\t44\t[pan]\tw=1", u"item_begin\tetc\t45\t[cup]\tw=1"}),
       {{"2:1 warning near-record", false},
        {"3:1 warning near-record", false},
        {"4:19 warning duplicate-name", false}},
       2,
       "Finished.",
       std::nullopt},
      // ] followed by U+0409 ends the name; a TAB followed by U+045B starts
      // it; a TAB after U+0416 does not separate fields.
      {"item_bytes_that_slice_otherwise",
       item,
       File({u"item_begin\tetc\t42\t[cup]\u0409\tw=1", u"item_begin\tetc\t43\t\u045B[pot]\tw=1",
             u"item_begin\tx\u0416\tetc\t44\t[pan]\tw=1"}),
       {{"1:23 warning name-end-byte", false},
        {"2:19 warning name-start-byte", false},
        {"3:14 warning wide-tab", false}},
       3,
       "Finished.",
       std::nullopt},
      // К (U+041A) holds a 1A byte: the data ends there, silently.
      {"item_end_of_data_byte",
       item,
       File({u"item_begin\tetc\t42\t[cup]\tw=1", u"item_begin\tetc\t43\t[\u041A\u043E\u0442]\tw=1",
             u"item_begin\tetc\t44\t[fork]\tw=1"}),
       {{"2:20 error end-of-data-byte", true}},
       1,
       "Finished.",
       2},
      // č (U+010D) loses its 0D byte, and the name is read one byte off.
      {"item_carriage_return_byte",
       item,
       File({u"item_begin\tetc\t42\t[cup]\tw=1", u"item_begin\tetc\t43\t[\u010Daj]\tw=1",
             u"item_begin\tetc\t44\t[fork]\tw=1"}),
       {{"2:20 error carriage-return-byte", true}},
       1,
       "Error found in file at line 2.",
       2},
      // 上 (U+4E0A) cuts the line in the name; after the name it changes
      // nothing, and neither does 不 (U+4E0D) there.
      {"item_line_feed_byte",
       item,
       File({u"item_begin\tetc\t42\t[cup]\tw=\u4E0A", u"item_begin\tetc\t43\t[pot]\tw=\u4E0D1",
             u"item_begin\tetc\t44\t[\u4E0A]\tw=1"}),
       {{"3:20 error line-feed-byte", true}},
       2,
       "Error found in file at line 3.",
       3},
      {"npc_blank_line_ends_the_loop",
       npc,
       File({u"npc_begin\torc\t25\t[elf]\tz", u"", u"npc_begin\torc\t26\t[dwarf]\tz"}),
       {{"2:1 error not-a-record", true}},
       1,
       "Error found in file at line 2.",
       2},
      {"npc_lines_that_end_the_loop",
       npc,
       File({u"npc_begin\torc\t25\t[elf]\tz", u"npc_begin\torc\t1234567\t[imp]\tz", u"// comment",
             u"item_begin\tx\t1\t[a]\tb", u" npc_begin\torc\t26\t[ent]\tz",
             u"npc_begin\torc\tab\t[orc]\tz", u"npc_begin\torc\t27\t[elf]\tz"}),
       {{"2:15 error id-length", true},
        {"3:1 error not-a-record", false},
        {"4:1 error not-a-record", false},
        {"5:1 error near-record", false},
        {"6:15 warning npc-id", false},
        {"7:18 warning duplicate-name", false}},
       1,
       "Error found in file at line 2.",
       2},
      // The empty line after the final line break ends the loop at the end
      // of the data: no error.
      {"npc_final_line_break",
       npc,
       File({u"npc_begin\torc\t25\t[elf]\tz"}),
       {},
       1,
       "Finished.",
       std::nullopt},
      {"skill_values_that_stop_the_run",
       skill,
       File({u"skill_begin\tskill_name=[a]\tskill_id=1\tlevel=1\tx",
             u"skill_begin\tskill_name=[b]\tskill_id=2\tlevel=abc\treuse_delay=1e500\tx",
             u"skill_begin\tskill_name=[c]\tskill_id=3\tlevel=1\tis_magic=1"}),
       {{"2:45 error skill-value", true},
        {"2:61 error skill-value", false},
        {"3:55 error skill-value", false}},
       1,
       "'abc' is not a valid integer value.",
       2},
      {"skill_warnings",
       skill,
       File({u"skill_begin\tskill_name=[a]\tskill_id=1\tlevel=1\tx",
             u"skill_begin\tskill_id=2\tlevel=1\tx", u"Skill_begin\tskill_id=3\tlevel=1\tx",
             u"skill_begin\tskill_name=[b]\tskill_id=1\tlevel=1\tx"}),
       {{"2:1 warning skill-missing-key", false},
        {"3:1 warning near-record", false},
        {"4:1 warning duplicate-skill", false}},
       5,
       "Finished.",
       std::nullopt},
      {"skill_rounding_out_of_range",
       skill,
       File({u"skill_begin\tmp_consume1=1e30\tmp_consume2=1e30\tx"}),
       {{"1:25 error skill-range", true}},
       0,
       "Invalid floating point operation.",
       1},
      // The hit time is out of range, and so is the cooldown, whose first
      // field (reuse_delay) the record lacks: that finding points at the
      // record's start.
      {"skill_rounding_of_a_missing_field",
       skill,
       File({u"skill_begin\tskill_hit_time=1e30\tx"}),
       {{"1:1 error skill-range", false}, {"1:28 error skill-range", true}},
       0,
       "Invalid floating point operation.",
       1},
      // Saved as UTF-8: the converter finds no record and says "Finished.".
      {"utf8_file",
       item,
       "item_begin\tetc\t42\t[cup]\tw=1\r\n",
       {{"1:1 error byte-order-mark", false}},
       0,
       "Finished.",
       std::nullopt},
      {"empty_file", item, "", {}, 0, "Finished.", std::nullopt},
  };
}

class CheckerCases : public ::testing::TestWithParam<Case> {};

TEST_P(CheckerCases, FindsEveryProblemAndPredictsTheRun) {
  const Case& c = GetParam();
  const Checked checked = Check(c.kind, c.bytes);
  EXPECT_EQ(checked.shorts, c.findings);
  EXPECT_EQ(checked.prediction.table_lines, c.table_lines);
  EXPECT_EQ(checked.prediction.closing, c.closing);
  EXPECT_EQ(checked.prediction.stop_line, c.stop_line);
  std::uint64_t errors = 0;
  for (const Finding& finding : checked.findings) {
    if (finding.severity == Severity::kError) ++errors;
    if (finding.stops) {
      EXPECT_EQ(std::optional(finding.line), c.stop_line);
    }
  }
  EXPECT_EQ(checked.prediction.errors, errors);
  EXPECT_EQ(checked.prediction.warnings, checked.findings.size() - errors);
}

INSTANTIATE_TEST_SUITE_P(Files, CheckerCases, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           return param.param.name;
                         });

std::string MessageOf(const Checked& checked, std::size_t index) {
  return index < checked.findings.size() ? checked.findings[index].message : "";
}

TEST(CheckerMessages, SayWhatTheConverterDoesAndLoses) {
  const Checked items =
      Check(DataKind::kItem, File({u"item_begin\tetc\t43\t[plate]", u"item_begin\tetc\t44\t[a]\t",
                                   u"item_begin\tetc\t45\t[b]\t"}));
  EXPECT_NE(MessageOf(items, 0).find("the name has no TAB after its closing ']'"),
            std::string::npos);
  EXPECT_NE(MessageOf(items, 0).find("gearcodes stops here and prints"), std::string::npos);
  EXPECT_NE(MessageOf(items, 0).find("Error found in file at line 1."), std::string::npos);
  EXPECT_NE(MessageOf(items, 0).find("the 2 records after this line are not converted"),
            std::string::npos);

  const Checked skills =
      Check(DataKind::kSkill, File({u"skill_begin\tlevel=abc\tx", u"skill_begin\tlevel=1\tx"}));
  EXPECT_NE(MessageOf(skills, 0).find("'abc' is not a valid integer value."), std::string::npos);
  EXPECT_NE(MessageOf(skills, 0).find("the first in the file"), std::string::npos);
  EXPECT_EQ(skills.prediction.report_kind, "ConvertError");
  EXPECT_TRUE(skills.prediction.reports_error);

  // The character is named with its code point.
  const Checked cat = Check(DataKind::kItem, File({u"item_begin\tetc\t43\t[\u041A]\tw=1", u"x"}));
  EXPECT_NE(MessageOf(cat, 0).find("U+041A"), std::string::npos);
  EXPECT_NE(MessageOf(cat, 0).find("the 2 lines after it (0 records)"), std::string::npos);
}

TEST(CheckerLines, CountLinesAsAnEditorDoes) {
  // LF-only line ends, a lone CR inside a line, and no final line break.
  const Checked checked =
      Check(DataKind::kItem, WithBom(u"item_begin\tetc\t1\t[a]\tx\nitem_begin\tetc\t2\t[b]\tx"));
  EXPECT_EQ(checked.prediction.lines, 2u);
  EXPECT_EQ(checked.prediction.records, 2u);
  EXPECT_EQ(checked.prediction.table_lines, 2u);
  EXPECT_TRUE(checked.findings.empty());
}

// The broken samples hold one of each finding, for users to try datacheck
// on; they must go on showing every rule of their kind.
TEST(BrokenSamples, ShowEveryRule) {
  struct Sample {
    std::string file;
    DataKind kind;
    std::vector<std::string> rules;
  };
  const std::vector<Sample> samples = {
      {"itemdata.txt",
       DataKind::kItem,
       {"near-record", "name-end-byte", "name-start-byte", "wide-tab", "duplicate-name", "name-end",
        "fields", "carriage-return-byte", "line-feed-byte", "end-of-data-byte"}},
      {"npcdata.txt",
       DataKind::kNpc,
       {"npc-id", "duplicate-name", "id-length", "not-a-record", "near-record", "name-end"}},
      {"skilldata.txt",
       DataKind::kSkill,
       {"skill-missing-key", "duplicate-skill", "near-record", "line-feed-byte", "skill-value",
        "skill-range"}},
      {"utf8/itemdata.txt", DataKind::kItem, {"byte-order-mark"}},
  };
  for (const Sample& sample : samples) {
    tablecore::LineReader reader;
    reader.Open((std::string(TABLECODES_SOURCE_DIR) + "/samples/broken/" + sample.file).c_str());
    std::vector<std::string> rules;
    static_cast<void>(CheckData(reader, sample.kind, [&](const Finding& finding) {
      if (std::find(rules.begin(), rules.end(), finding.rule) == rules.end()) {
        rules.push_back(finding.rule);
      }
    }));
    EXPECT_EQ(rules, sample.rules) << sample.file;
  }
}

// A file read in parts, several at once, gives what reading it by one
// thread gives: each part's lines counted from the file's start, names met
// in other parts, and the stop in the first part that has one.
TEST(CheckerParts, GiveWhatOneThreadGives) {
  struct FileCase {
    DataKind kind;
    std::string bytes;
  };
  std::u16string items;
  std::u16string npcs;
  std::u16string skills;
  const auto append = [](std::u16string& text, std::initializer_list<std::u16string_view> pieces) {
    for (const std::u16string_view piece : pieces) text += piece;
  };
  for (int i = 0; i < 60; ++i) {
    const std::u16string n(1, static_cast<char16_t>(u'a' + i % 23));
    const std::u16string_view odd = i % 7 == 3 ? u"\u4E0A" : i % 11 == 5 ? u"\u010D" : u"";
    append(items, {u"item_begin\tetc\t4", n, u"\t[", n, odd, u"]\tw=1\r\n"});
    append(npcs, {u"npc_begin\tx\t2", n, u"\t[", n, u"]\t", odd, u"\r\n"});
    append(skills,
           {u"skill_begin\tskill_name=[", n, u"]\tskill_id=", n, u"\tlevel=1", odd, u"\tx\r\n"});
    if (i == 40) items += u"item_begin\tetc\t9\t[cut]\r\n";
  }
  const std::vector<FileCase> cases = {{DataKind::kItem, WithBom(items)},
                                       {DataKind::kNpc, WithBom(npcs)},
                                       {DataKind::kSkill, WithBom(skills)}};
  tablecore::testing::ScratchDir dir;
  for (const FileCase& c : cases) {
    dir.WriteFile("data.txt", c.bytes);
    const auto check = [&](const CheckSettings& settings) {
      std::vector<std::string> lines;
      tablecore::LineReader reader;
      reader.Open(dir.PathOf("data.txt").c_str());
      const Prediction prediction = CheckData(
          reader, c.kind,
          [&](const Finding& finding) {
            lines.push_back(std::to_string(finding.line) + ":" + std::to_string(finding.column) +
                            " " + finding.rule + " " + finding.message +
                            (finding.stops ? " (stops)" : ""));
          },
          settings);
      lines.push_back(std::to_string(prediction.lines) + " " + std::to_string(prediction.records) +
                      " " + std::to_string(prediction.table_lines) + " " + prediction.closing +
                      " " + std::to_string(prediction.stop_line.value_or(0)) + " " +
                      std::to_string(prediction.errors) + " " +
                      std::to_string(prediction.warnings));
      return lines;
    };
    CheckSettings one_thread;
    one_thread.in_parts = false;
    const std::vector<std::string> expected = check(one_thread);
    ASSERT_GT(expected.size(), 3u);
    for (const std::size_t part_size : {64u, 100u, 257u, 1000u}) {
      CheckSettings parts;
      parts.least_size_for_parts = 0;
      parts.part_size = part_size;
      parts.helpers = 1;
      EXPECT_EQ(check(parts), expected) << KindWord(c.kind) << ", parts of " << part_size;
    }
  }
}

}  // namespace
}  // namespace datacheck
