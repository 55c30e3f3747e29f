// The skill converter read in parts, several at once on helper threads,
// against the same converter reading every line itself: the tables must hold
// the same bytes and the same error must be raised, wherever the parts are
// cut, whatever line is bad, and when lines are too long for a part or
// parts hold no record.
#include "abilitycodes/skill_converter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "abilitycodes/abilitycodes_test_support.h"
#include "tablecore/errors.h"
#include "tablecore/line_reader.h"
#include "tablecore/line_writer.h"
#include "tablecore/parallel_lines.h"
#include "tablecore/testing/expectations.h"

namespace abilitycodes {
namespace {

using tablecore::testing::ScratchDir;
using tablecore::testing::Utf16Le;

struct Outcome {
  std::string names;
  std::string params;
  std::string error;  // "<kind>: <message>", empty after a completed run
};

// The data file of these lines: the mark, then each line with its break.
std::string DataFile(const std::vector<std::string>& lines) {
  std::string data = Utf16Le(u"\uFEFF");
  for (const std::string& line : lines) data += line + Utf16Le(u"\r\n");
  return data;
}

// Hands the lines of the data file to a converter as the frame does, with
// its tables in files, and gives what the files hold afterwards: after an
// error, what the failure path flushes. With helpers, the file is read in
// parts of part_size bytes first, and the converter reads what the parts
// leave.
Outcome Convert(const std::vector<std::string>& lines, std::size_t helpers,
                std::size_t part_size = 4096) {
  ScratchDir dir;
  dir.WriteFile("skilldata.txt", DataFile(lines));
  std::vector<tablecore::LineWriter> tables(2);
  tables[0].Create(dir.PathOf("names").c_str());
  tables[1].Create(dir.PathOf("params").c_str());
  tablecore::RecordCounter counter;
  tablecore::RunContext context(tables, counter);
  Outcome outcome;
  {
    SkillConverter converter;
    tablecore::LineReader reader;
    reader.Open(dir.PathOf("skilldata.txt").c_str());
    try {
      bool all_read = false;
      if (helpers > 0) {
        tablecore::ParallelLines parts(reader.file(), reader.opened_stamp().size,
                                       [&] { return converter.MakePartHandler(); }, 2,
                                       {helpers, part_size, part_size});
        const tablecore::ParallelLines::Outcome end = parts.Run(context, [] {});
        reader.ResumeAt(end.position);
        all_read = end.end != tablecore::ParallelLines::Outcome::End::kLeftOff;
      }
      if (!all_read) {
        reader.ForEachLine([&](std::string_view line) {
          return converter.ConvertSkillLine(line, context) == tablecore::OnLineResult::Continue;
        });
      }
    } catch (const tablecore::RunError& error) {
      outcome.error = std::string(tablecore::ErrorKindName(error.kind())) + ": " + error.message();
    }
  }
  for (tablecore::LineWriter& table : tables) table.FlushIgnoringErrors();
  outcome.names = dir.ReadFile("names");
  outcome.params = dir.ReadFile("params");
  return outcome;
}

std::u16string Digits(std::uint64_t value) {
  const std::string text = std::to_string(value);
  return {text.begin(), text.end()};
}

// The example record made different by its number: another name, id and
// level, and a filler field of varying length, so that records cost
// different amounts and batches are cut at different places.
std::string Record(std::uint64_t number, std::u16string_view bad_id = {}) {
  std::u16string text(kExampleRecord);
  const auto replace = [&text](std::u16string_view from, const std::u16string& to) {
    text.replace(text.find(from), from.size(), to);
  };
  replace(u"[s_test]", u"[s" + Digits(number) + u"]");
  replace(u"skill_id=3", u"skill_id=" + (bad_id.empty() ? Digits(number) : std::u16string(bad_id)));
  replace(u"level=2", u"level=" + Digits(number % 97));
  replace(u"operate_type=A1", u"operate_type=" + std::u16string(number * 37 % 900, u'a'));
  return Utf16Le(text);
}

// Records with lines that are no record among them (a comment, an empty
// line), and two lines before the first record; the record at `bad` (if
// any) has an id that is no integer.
std::vector<std::string> Data(std::size_t records, std::size_t bad = SIZE_MAX) {
  std::vector<std::string> lines = {Utf16Le(u"// skills"), ""};
  for (std::size_t i = 0; i < records; ++i) {
    lines.push_back(Record(i, i == bad ? u"x12z" : u""));
    if (i % 7 == 3) lines.push_back(Utf16Le(u"// more"));
    if (i % 11 == 5) lines.push_back("");
  }
  return lines;
}

void ExpectSameAsAlone(const std::vector<std::string>& lines) {
  const Outcome alone = Convert(lines, 0);
  struct Parts {
    std::size_t helpers;
    std::size_t part_size;
  };
  for (const Parts parts : {Parts{1, 4096}, Parts{2, 1000}, Parts{3, 65536}}) {
    SCOPED_TRACE(testing::Message() << parts.helpers << " helpers, parts of " << parts.part_size);
    const Outcome helped = Convert(lines, parts.helpers, parts.part_size);
    EXPECT_EQ(helped.error, alone.error);
    // Compared by size first, so that a difference does not print megabytes.
    ASSERT_EQ(helped.names.size(), alone.names.size());
    ASSERT_EQ(helped.params.size(), alone.params.size());
    EXPECT_TRUE(helped.names == alone.names);
    EXPECT_TRUE(helped.params == alone.params);
  }
}

TEST(SkillConverterTest, PartsWriteWhatOneThreadWrites) {
  // About 2 KiB a record: many parts.
  const std::vector<std::string> lines = Data(3000);
  const Outcome alone = Convert(lines, 0);
  EXPECT_EQ(alone.error, "");
  ExpectSameAsAlone(lines);
}

TEST(SkillConverterTest, ABadRecordStopsAfterTheLinesBeforeIt) {
  // The first record, records here and there, and the last record.
  for (const std::size_t bad : {0u, 1u, 254u, 255u, 256u, 511u, 512u, 1777u, 2999u}) {
    SCOPED_TRACE(testing::Message() << "bad record " << bad);
    const std::vector<std::string> lines = Data(3000, bad);
    const Outcome alone = Convert(lines, 0);
    EXPECT_EQ(alone.error, "ConvertError: 'x12z' is not a valid integer value");
    ExpectSameAsAlone(lines);
  }
}

TEST(SkillConverterTest, LongLinesAndLongRunsWithoutRecordsAreHandledInOrder) {
  std::vector<std::string> lines = Data(600);
  // A record longer than any part, and one at once after it; a long line
  // that is no record.
  std::string long_record = Record(9000);
  long_record.insert(long_record.size() - Utf16Le(u"\tskill_end").size(),
                     Utf16Le(u"\tfiller=" + std::u16string(100'000, u'f')));
  lines.insert(lines.begin() + 300, long_record);
  lines.insert(lines.begin() + 301, long_record);
  lines.insert(lines.begin() + 450, Utf16Le(u"// " + std::u16string(200'000, u'c')));
  // Thousands of lines with no record after a record: whole parts without a
  // record, each line repeating that record's lines.
  lines.insert(lines.begin() + 500, 20'000, Utf16Le(u"// nothing"));
  ExpectSameAsAlone(lines);

  // A bad record right after the run and right after the long record.
  for (const std::size_t bad_at : {301u, 20'502u}) {
    SCOPED_TRACE(testing::Message() << "bad line " << bad_at);
    std::vector<std::string> with_bad = lines;
    with_bad[bad_at] = Record(1, u"x12z");
    EXPECT_EQ(Convert(with_bad, 0).error, "ConvertError: 'x12z' is not a valid integer value");
    ExpectSameAsAlone(with_bad);
  }
}

TEST(SkillConverterTest, LinesBeforeAnyRecordAndNoRecordAtAll) {
  ExpectSameAsAlone({});
  ExpectSameAsAlone({"", Utf16Le(u"// only comments")});
  ExpectSameAsAlone({Record(5)});
  ExpectSameAsAlone({Record(5, u"x12z"), Record(6)});
}

// The program itself, with as many helpers as this machine gives it, on data
// large enough to be read in parts: a bad record far into the data ends the
// run with the tables of the lines before it, and a good file gives the
// tables of every line. A long run of lines with no record leaves whole
// parts without one, whose lines repeat a record of a part before.
TEST(SkillConverterTest, TheProgramWritesWhatOneThreadWrites) {
  struct Case {
    std::size_t bad;        // the bad record, if any
    std::size_t run_after;  // the record that a run of comments follows, if any
  };
  for (const Case c :
       {Case{SIZE_MAX, SIZE_MAX}, Case{2900, SIZE_MAX}, Case{SIZE_MAX, 1500}, Case{1501, 1500}}) {
    SCOPED_TRACE(testing::Message()
                 << "bad record " << c.bad << ", comments after " << c.run_after);
    std::vector<std::string> lines = Data(3000, c.bad);
    if (c.run_after != SIZE_MAX) {
      // The record's line is found by its name.
      const std::string name = Utf16Le(u"[s" + Digits(c.run_after) + u"]");
      auto at = lines.begin();
      while (at->find(name) == std::string::npos) ++at;
      lines.insert(at + 1, 60000, Utf16Le(u"// a comment"));
    }
    const Outcome alone = Convert(lines, 0);
    ScratchDir dir;
    dir.WriteFile("skilldata.txt", DataFile(lines));
    const tablecore::testing::RunResult result = kAbilitycodes.Run(dir);
    if (c.bad == SIZE_MAX) {
      kAbilitycodes.ExpectCompleted(result);
    } else {
      kAbilitycodes.ExpectReport(result, "ConvertError", "'x12z' is not a valid integer value.");
    }
    // The table files start with their mark; the empty line after the last
    // line break repeats the latest lines.
    const std::string names = dir.ReadFile("skill_pch.txt");
    const std::string params = dir.ReadFile("skill_pch2.txt");
    ASSERT_GE(names.size(), alone.names.size() + 2);
    EXPECT_TRUE(names.substr(2, alone.names.size()) == alone.names);
    EXPECT_TRUE(params.substr(2, alone.params.size()) == alone.params);
    if (c.bad != SIZE_MAX) {
      EXPECT_EQ(names.size(), alone.names.size() + 2);
      EXPECT_EQ(params.size(), alone.params.size() + 2);
    }
  }
}

}  // namespace
}  // namespace abilitycodes
