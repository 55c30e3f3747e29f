// End-to-end tests of gearcodes: the built program runs in a scratch
// directory on an "itemdata.txt" made for the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tablecore/testing/expectations.h"
#include "tablecore/testing/tested_program.h"

namespace {

using tablecore::testing::ClosingErrorLine;
using tablecore::testing::ExpectSameBytes;
using tablecore::testing::kBom;
using tablecore::testing::RunOptions;
using tablecore::testing::RunResult;
using tablecore::testing::ScratchDir;
using tablecore::testing::TestedProgram;
using tablecore::testing::Utf16Le;
using tablecore::testing::WithBom;

const TestedProgram kGearcodes(GEARCODES_PATH, "gearcodes");
constexpr const char* kDataFile = "itemdata.txt";
constexpr const char* kTableFile = "item_pch.txt";
const std::string kFinished(tablecore::testing::kFinishedLine);

// Lines read as item records, for the cases below.
const std::u16string kCup = u"item_begin\tetc\t42\t[cup]\tw=1";
const std::u16string kSword = u"item_begin\tweapon\t7\t[sword]\ttype=weapon\titem_end";
const std::u16string kShield = u"item_begin\tarmor\t8\t[shield]\ttype=armor\titem_end";
// A record whose bracketed name is its last field: it cannot be sliced.
const std::u16string kNameLast = u"item_begin\tetc\t9\t[ring]";

struct ItemCase {
  const char* label;
  std::string data;   // the bytes of itemdata.txt
  std::string table;  // the expected bytes of item_pch.txt
  std::string output; // the expected standard output
};

void PrintTo(const ItemCase& c, std::ostream* os) { *os << c.label; }

std::vector<ItemCase> ItemCases() {
  const std::u16string crlf = u"\r\n";
  return {
      {"worked_example", WithBom(kCup + crlf), WithBom(u"[cup] = 42\r\n"), kFinished},
      {"only_bom", WithBom(u""), WithBom(u""), kFinished},
      {"three_records", WithBom(kCup + crlf + kSword + crlf + kShield + crlf),
       WithBom(u"[cup] = 42\r\n[sword] = 7\r\n[shield] = 8\r\n"), kFinished},
      {"three_records_without_final_line_break", WithBom(kCup + crlf + kSword + crlf + kShield),
       WithBom(u"[cup] = 42\r\n[sword] = 7\r\n[shield] = 8\r\n"), kFinished},
      // Skipped lines do not count: the failing record is the sixth line but
      // the third record.
      {"other_lines_skipped_and_not_counted",
       WithBom(u"// weapons\r\n" + kCup + crlf + u"\r\n" + u"npc_begin\tx\t1\t[elf]\tz\r\n" +
               u"ITEM_BEGIN\tx\t1\t[elf]\tz\r\n" + kSword + crlf + kNameLast + crlf + kShield +
               crlf),
       WithBom(u"[cup] = 42\r\n[sword] = 7\r\n"), ClosingErrorLine(3)},
      {"comment_good_unsliceable_good",
       WithBom(u"// items\r\n" + kCup + crlf + kNameLast + crlf + kSword + crlf),
       WithBom(u"[cup] = 42\r\n"), ClosingErrorLine(2)},
      // The data is at its end when the failing record stops the loop.
      {"unsliceable_last_line_without_line_break",
       WithBom(u"// items\r\n" + kCup + crlf + kNameLast), WithBom(u"[cup] = 42\r\n"), kFinished},
      {"unsliceable_first_record", WithBom(u"item_begin\t[a]\tz\r\n" + kCup + crlf), WithBom(u""),
       ClosingErrorLine(1)},
      {"keyword_followed_by_x", WithBom(u"item_beginX\tq\t7\t[a]\tz\r\n"), WithBom(u"[a] = 7\r\n"),
       kFinished},
      {"empty_field_2", WithBom(u"item_begin\t\t42\t[cup]\tz\r\n"), WithBom(u"[cup] = 42\r\n"),
       kFinished},
      {"empty_id", WithBom(u"item_begin\tetc\t\t[a]\tz\r\n"), WithBom(u"[a] = \r\n"), kFinished},
      {"extra_field_joins_the_id", WithBom(u"item_begin\tq\t7\tr\t[a]\tz\r\n"),
       WithBom(u"[a] = 7\tr\r\n"), kFinished},
      {"tab_and_bracket_inside_name", WithBom(u"item_begin\tq\t7\t[a\tb]c]\tz\r\n"),
       WithBom(u"[a\tb]c] = 7\r\n"), kFinished},
      {"earlier_bracketed_field_is_the_name", WithBom(u"item_begin\ta\tb\t[c]\t[d]\tz\r\n"),
       WithBom(u"[c] = b\r\n"), kFinished},
      {"bracket_then_u0409", WithBom(u"item_begin\tq\t7\t[a]\u0409b]\tz\r\n"),
       WithBom(u"[a] = 7\r\n"), kFinished},
      {"name_starts_with_u045b", WithBom(u"item_begin\tq\t7\t\u045Ba]\tz\r\n"),
       WithBom(u"\u045Ba] = 7\r\n"), kFinished},
      {"ids_copied_as_they_are",
       WithBom(u"item_begin\tq\t1234567\t[a]\tz\r\nitem_begin\tq\t007\t[b]\tz\r\n"
               u"item_begin\tq\tx-Y_z\t[c]\tz\r\n"),
       WithBom(u"[a] = 1234567\r\n[b] = 007\r\n[c] = x-Y_z\r\n"), kFinished},
      {"names_above_u00ff", WithBom(u"item_begin\tq\t\u4E00\u00E9\t[\u00E9p\u00E9e_\u5263]\tz\r\n"),
       WithBom(u"[\u00E9p\u00E9e_\u5263] = \u4E00\u00E9\r\n"), kFinished},
      {"field_2_ends_above_u00ff",
       WithBom(kCup + crlf + u"item_begin\tq\u0100\t7\t[a]\tz\r\n" + kSword + crlf),
       WithBom(u"[cup] = 42\r\n"), ClosingErrorLine(2)},
      {"id_ends_above_u00ff",
       WithBom(kCup + crlf + u"item_begin\tq\t7\u0100\t[a]\tz\r\n" + kSword + crlf),
       WithBom(u"[cup] = 42\r\n"), ClosingErrorLine(2)},
      // A match on a high byte next to U+0900 would shift the table by a byte.
      {"off_boundary_match_stops",
       WithBom(kCup + crlf + u"item_begin\tq\t7\t[a\u5D41\u0900]\tz\r\n" + kSword + crlf),
       WithBom(u"[cup] = 42\r\n"), ClosingErrorLine(2)},
      {"cr_inside_name_stops", WithBom(kCup + crlf + u"item_begin\tq\t7\t[a\rb]\tz\r\n"),
       WithBom(u"[cup] = 42\r\n"), ClosingErrorLine(2)},
      {"cr_inside_id_stops", WithBom(kCup + crlf + u"item_begin\tq\t7\r8\t[a]\tz\r\n"),
       WithBom(u"[cup] = 42\r\n"), ClosingErrorLine(2)},
      {"cr_inside_field_2_converts", WithBom(u"item_begin\tq\rr\t7\t[a]\tz\r\n"),
       WithBom(u"[a] = 7\r\n"), kFinished},
      // A 1A ends the data: in the middle of a line it cuts that line
      // (here inside the name, so the record cannot be sliced, at the end of
      // the data); at the start of a line nothing more is read.
      {"eof_byte_inside_line",
       WithBom(kCup + crlf + u"item_begin\tq\t7\t[a\u001Ab]\tz\r\n" + kSword + crlf),
       WithBom(u"[cup] = 42\r\n"), kFinished},
      {"eof_byte_between_lines", WithBom(kCup + crlf + u"\u001A" + kSword + crlf),
       WithBom(u"[cup] = 42\r\n"), kFinished},
      // Without byte-order mark the first character is lost, so the first
      // record fails the keyword test and is skipped.
      {"no_bom", Utf16Le(kCup + crlf + kSword + crlf), WithBom(u"[sword] = 7\r\n"), kFinished},
      {"lf_line_ends", WithBom(kCup + u"\n" + kSword + u"\n" + kNameLast + u"\n" + kShield + u"\n"),
       WithBom(u"[cup] = 42\r\n[sword] = 7\r\n"), ClosingErrorLine(3)},
  };
}

class GearcodesTest : public ::testing::TestWithParam<ItemCase> {};

TEST_P(GearcodesTest, WritesTheTable) {
  const ItemCase& c = GetParam();
  const ScratchDir dir;
  dir.WriteFile(kDataFile, c.data);
  kGearcodes.ExpectCompleted(kGearcodes.Run(dir), c.output);
  EXPECT_EQ(dir.ReadFile(kTableFile), c.table);
}

INSTANTIATE_TEST_SUITE_P(Items, GearcodesTest, ::testing::ValuesIn(ItemCases()),
                         [](const ::testing::TestParamInfo<ItemCase>& case_info) {
                           return std::string(case_info.param.label);
                         });

// Records whose name or id is megabytes long: the reader has no line limit.
TEST(GearcodesLongLineTest, CopiesMegabyteNameAndId) {
  const std::u16string name = u"[" + std::u16string(3 << 20, u'n') + u"]";
  const std::u16string id(2 << 20, u'5');
  const ScratchDir dir;
  dir.WriteFile(kDataFile, WithBom(u"item_begin\tq\t" + id + u"\t" + name + u"\tz\r\n" + kCup +
                                   u"\r\n"));
  kGearcodes.ExpectCompleted(kGearcodes.Run(dir));
  ExpectSameBytes(dir.ReadFile(kTableFile), WithBom(name + u" = " + id + u"\r\n[cup] = 42\r\n"));
}

// The wait for Enter ends at the first LF or at the end of the input.
TEST(GearcodesWaitTest, ExitsOnEnterOrEndOfInput) {
  for (const char* input : {"\n", "\nmore\n", "no line feed"}) {
    SCOPED_TRACE(input);
    const ScratchDir dir;
    dir.WriteFile(kDataFile, WithBom(kCup + u"\r\n"));
    kGearcodes.ExpectCompleted(kGearcodes.Run(dir, RunOptions{.standard_input = input}));
    EXPECT_EQ(dir.ReadFile(kTableFile), WithBom(u"[cup] = 42\r\n"));
  }
}

// Runs that end on the failure path: the report names gearcodes, exit 1.
class GearcodesFaultTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
};

TEST_F(GearcodesFaultTest, MissingDataFileEmptiesTheTable) {
  dir_.WriteFile(kTableFile, WithBom(u"[old] = 1\r\n"));
  const RunResult result = kGearcodes.Run(dir_);
  kGearcodes.ExpectReport(result, "FileError", "File not found.");
  EXPECT_EQ(dir_.ReadFile(kTableFile), kBom);
}

TEST_F(GearcodesFaultTest, ReadOnlyTableIsLeftAlone) {
  SKIP_UNLESS_READ_ONLY_FILES_ARE_ENFORCED();
  const std::string old_table = WithBom(u"[old] = 1\r\n");
  dir_.WriteFile(kDataFile, WithBom(kCup + u"\r\n"));
  dir_.WriteFile(kTableFile, old_table);
  dir_.SetReadOnly(kTableFile, true);
  const RunResult result = kGearcodes.Run(dir_, RunOptions{.enforce_file_modes = true});
  kGearcodes.ExpectReport(result, "FileError", "File access denied.");
  EXPECT_EQ(dir_.ReadFile(kTableFile), old_table);
}

// A table that is the data file under another name: emptying it would lose
// the data, so nothing is touched.
TEST_F(GearcodesFaultTest, TableLinkedToTheDataFile) {
  const std::string data = WithBom(kCup + u"\r\n");
  dir_.WriteFile(kDataFile, data);
  std::filesystem::create_hard_link(dir_.PathOf(kDataFile), dir_.PathOf(kTableFile));
  const RunResult result = kGearcodes.Run(dir_);
  kGearcodes.ExpectReport(result, "GeneralError",
                          "'itemdata.txt' and 'item_pch.txt' are the same file.");
  EXPECT_EQ(dir_.ReadFile(kDataFile), data);
}

// "gearcodes > item_pch.txt" would write the closing line over the table.
TEST_F(GearcodesFaultTest, StandardOutputIntoTheTable) {
  const std::string old_table = WithBom(u"[old] = 1\r\n");
  dir_.WriteFile(kDataFile, WithBom(kCup + u"\r\n"));
  dir_.WriteFile(kTableFile, old_table);
  const RunResult result =
      kGearcodes.Run(dir_, RunOptions{.standard_output_file = dir_.PathOf(kTableFile)});
  kGearcodes.ExpectReport(result, "GeneralError",
                          "'standard output' and 'item_pch.txt' are the same file.");
  EXPECT_EQ(dir_.ReadFile(kTableFile), old_table);
}

}  // namespace
