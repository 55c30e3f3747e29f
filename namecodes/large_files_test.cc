// End-to-end tests of gearcodes and creaturecodes on data files large enough
// to be read in parts by several threads: the table and the closing line
// must be those of the one-thread reading loop, run here in the test on the
// same file. (On a machine with one processor the programs read on one
// thread, and these tests check that loop; the parts themselves are tested
// with helpers on any machine in tablecore's ParallelLinesTest.)
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "namecodes/name_code_converter.h"
#include "namecodes/name_converter_test_support.h"
#include "tablecore/line_handler.h"
#include "tablecore/line_reader.h"
#include "tablecore/line_writer.h"
#include "tablecore/testing/expectations.h"
#include "tablecore/testing/small_random.h"

namespace namecodes {
namespace {

using tablecore::testing::ExpectSameBytes;
using tablecore::testing::ScratchDir;
using tablecore::testing::SmallRandom;
using tablecore::testing::Utf16Le;

// The table and closing line that one thread makes of the file.
struct OneThreadRun {
  std::string table;
  std::string closing_line;
};

OneThreadRun RunOnOneThread(const std::string& path, const tablecore::LineHandler& on_line) {
  tablecore::LineReader reader;
  reader.Open(path.c_str());
  std::vector<tablecore::LineWriter> tables(1);
  tables[0].HoldInMemory();
  tables[0].WriteBom();
  tablecore::RecordCounter counter;
  tablecore::RunContext context(tables, counter);
  reader.ForEachLine([&](std::string_view line) {
    return on_line(line, context) == tablecore::OnLineResult::Continue;
  });
  return {std::string(tables[0].Held()),
          reader.AtEnd() ? std::string(tablecore::testing::kFinishedLine)
                         : tablecore::testing::ClosingErrorLine(counter.value())};
}

struct LargeFileCase {
  const char* label;
  const NameConverter* converter;
  tablecore::OnLineResult (*on_line)(std::string_view, tablecore::RunContext&);
  const char16_t* keyword;
  // Where a line that stops the run stands, if anywhere.
  int stopping_line;
  // Whether one line is longer than a part may run past its end.
  bool long_line;
};

void PrintTo(const LargeFileCase& c, std::ostream* os) { *os << c.label; }

// About 5 MB of records of 1 to 120 fields, with CR LF line breaks, a few
// lines with LF alone or with 0D bytes before the line break, and names in
// Cyrillic (none of whose bytes is a line control byte).
std::string LargeData(const LargeFileCase& c) {
  SmallRandom random(5);
  std::u16string text = u"\uFEFF";
  for (int line = 0; line < 40000; ++line) {
    if (line == c.stopping_line) {
      // Not a record, for the NPC converter; unsliceable, for the items.
      text += std::u16string(c.keyword) + u"\t[cut]\r\n";
      continue;
    }
    if (c.long_line && line == 20000) {
      text += std::u16string(c.keyword) + u"\tlong\t7\t[" + std::u16string(700000, u'\u0416') +
              u"]\tz\r\n";
      continue;
    }
    const auto letter = static_cast<char16_t>(0x430 + random.Next() % 32);
    text += std::u16string(c.keyword) + u"\tkind\t" + std::u16string(1 + random.Next() % 6, u'7') +
            u"\t[name " + std::u16string(1 + random.Next() % 20, letter) + u"]";
    for (std::uint32_t field = 1 + random.Next() % 120; field > 0; --field) text += u"\tf=1";
    text += random.Next() % 50 == 0 ? u"\n" : random.Next() % 50 == 0 ? u"\r\r\r\n" : u"\r\n";
  }
  // The byte-order mark is already in the text.
  return Utf16Le(text);
}

class LargeFileTest : public ::testing::TestWithParam<LargeFileCase> {};

TEST_P(LargeFileTest, TableAndClosingLineAreThoseOfOneThread) {
  const LargeFileCase& c = GetParam();
  const NameConverter& converter = *c.converter;
  ScratchDir dir;
  dir.WriteFile(converter.data_file, LargeData(c));
  const OneThreadRun expected = RunOnOneThread(dir.PathOf(converter.data_file), c.on_line);
  converter.ExpectCompleted(converter.Run(dir), expected.closing_line);
  ExpectSameBytes(dir.ReadFile(converter.table_file), expected.table);
  // The cases see what they are meant to: the table is large, and a stop
  // stops it.
  EXPECT_GT(expected.table.size(), 500000u);
  EXPECT_EQ(expected.closing_line == tablecore::testing::kFinishedLine, c.stopping_line < 0);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, LargeFileTest,
    ::testing::Values(
        LargeFileCase{"items", &kGearcodes, ConvertItemLine, u"item_begin", -1, false},
        LargeFileCase{"items_with_a_long_line", &kGearcodes, ConvertItemLine, u"item_begin", -1,
                      true},
        LargeFileCase{"items_stopped_late", &kGearcodes, ConvertItemLine, u"item_begin", 33333,
                      false},
        LargeFileCase{"npcs", &kCreaturecodes, ConvertNpcLine, u"npc_begin", -1, false},
        LargeFileCase{"npcs_stopped_late_after_a_long_line", &kCreaturecodes, ConvertNpcLine,
                      u"npc_begin", 33333, true}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace namecodes
