// End-to-end tests of gearcodes: the built program runs in a scratch
// directory on an "itemdata.txt" made for the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "namecodes/gearcodes_test_support.h"
#include "tablecore/testing/expectations.h"

namespace namecodes {
namespace {

using tablecore::testing::ClosingErrorLine;
using tablecore::testing::ExpectSameBytes;
using tablecore::testing::kBom;
using tablecore::testing::RunOptions;
using tablecore::testing::RunResult;
using tablecore::testing::ScratchDir;
using tablecore::testing::Utf16Le;
using tablecore::testing::WithBom;

// Item records for the cases below, beside kCup.
const std::u16string kSword = u"item_begin\tweapon\t7\t[sword]\ttype=weapon\titem_end";
const std::u16string kShield = u"item_begin\tarmor\t8\t[shield]\ttype=armor\titem_end";
// A record whose bracketed name is its last field: it cannot be sliced.
const std::u16string kNameLast = u"item_begin\tetc\t9\t[ring]";

std::vector<ConversionCase> ItemCases() {
  const std::u16string cup = u"[cup] = 42";
  const std::u16string sword = u"[sword] = 7";
  const std::u16string shield = u"[shield] = 8";
  return {
      {"worked_example", DataLines({kCup}), {cup}},
      {"only_bom", DataLines({}), {}},
      {"three_records", DataLines({kCup, kSword, kShield}), {cup, sword, shield}},
      {"three_records_without_final_line_break",
       DataLines({kCup, kSword}) + Utf16Le(kShield),
       {cup, sword, shield}},
      // Skipped lines do not count: the failing record is the seventh line but
      // the third record.
      {"other_lines_skipped_and_not_counted",
       DataLines({u"// weapons", kCup, u"", u"npc_begin\tx\t1\t[elf]\tz",
                  u"ITEM_BEGIN\tx\t1\t[elf]\tz", kSword, kNameLast, kShield}),
       {cup, sword},
       ClosingErrorLine(3)},
      {"comment_good_unsliceable_good",
       DataLines({u"// items", kCup, kNameLast, kSword}),
       {cup},
       ClosingErrorLine(2)},
      // The data is at its end when the failing record stops the loop.
      {"unsliceable_last_line_without_line_break",
       DataLines({u"// items", kCup}) + Utf16Le(kNameLast),
       {cup}},
      {"unsliceable_first_record",
       DataLines({u"item_begin\t[a]\tz", kCup}),
       {},
       ClosingErrorLine(1)},
      {"keyword_followed_by_x", DataLines({u"item_beginX\tq\t7\t[a]\tz"}), {u"[a] = 7"}},
      {"empty_field_2", DataLines({u"item_begin\t\t42\t[cup]\tz"}), {cup}},
      {"empty_id", DataLines({u"item_begin\tetc\t\t[a]\tz"}), {u"[a] = "}},
      {"extra_field_joins_the_id", DataLines({u"item_begin\tq\t7\tr\t[a]\tz"}), {u"[a] = 7\tr"}},
      {"tab_and_bracket_inside_name",
       DataLines({u"item_begin\tq\t7\t[a\tb]c]\tz"}),
       {u"[a\tb]c] = 7"}},
      {"earlier_bracketed_field_is_the_name",
       DataLines({u"item_begin\ta\tb\t[c]\t[d]\tz"}),
       {u"[c] = b"}},
      {"bracket_then_u0409", DataLines({u"item_begin\tq\t7\t[a]\u0409b]\tz"}), {u"[a] = 7"}},
      {"name_starts_with_u045b", DataLines({u"item_begin\tq\t7\t\u045Ba]\tz"}), {u"\u045Ba] = 7"}},
      {"ids_copied_as_they_are",
       DataLines({u"item_begin\tq\t1234567\t[a]\tz", u"item_begin\tq\t007\t[b]\tz",
                  u"item_begin\tq\tx-Y_z\t[c]\tz"}),
       {u"[a] = 1234567", u"[b] = 007", u"[c] = x-Y_z"}},
      {"names_above_u00ff",
       DataLines({u"item_begin\tq\t\u4E00\u00E9\t[\u00E9p\u00E9e_\u5263]\tz"}),
       {u"[\u00E9p\u00E9e_\u5263] = \u4E00\u00E9"}},
      {"field_2_ends_above_u00ff",
       DataLines({kCup, u"item_begin\tq\u0100\t7\t[a]\tz", kSword}),
       {cup},
       ClosingErrorLine(2)},
      {"id_ends_above_u00ff",
       DataLines({kCup, u"item_begin\tq\t7\u0100\t[a]\tz", kSword}),
       {cup},
       ClosingErrorLine(2)},
      // A match on a high byte next to U+0900 would shift the table by a byte.
      {"off_boundary_match_stops",
       DataLines({kCup, u"item_begin\tq\t7\t[a\u5D41\u0900]\tz", kSword}),
       {cup},
       ClosingErrorLine(2)},
      {"cr_inside_name_stops",
       DataLines({kCup, u"item_begin\tq\t7\t[a\rb]\tz"}),
       {cup},
       ClosingErrorLine(2)},
      {"cr_inside_id_stops",
       DataLines({kCup, u"item_begin\tq\t7\r8\t[a]\tz"}),
       {cup},
       ClosingErrorLine(2)},
      {"cr_inside_field_2_converts", DataLines({u"item_begin\tq\rr\t7\t[a]\tz"}), {u"[a] = 7"}},
      // A 1A ends the data: in the middle of a line it cuts that line
      // (here inside the name, so the record cannot be sliced, at the end of
      // the data); at the start of a line nothing more is read.
      {"eof_byte_inside_line",
       DataLines({kCup, u"item_begin\tq\t7\t[a\u001Ab]\tz", kSword}),
       {cup}},
      {"eof_byte_between_lines", DataLines({kCup}) + Utf16Le(u"\u001A") + Lines({kSword}), {cup}},
      // Without byte-order mark the first character is lost, so the first
      // record fails the keyword test and is skipped.
      {"no_bom", Lines({kCup, kSword}), {sword}},
      {"lf_line_ends",
       WithBom(kCup + u"\n" + kSword + u"\n" + kNameLast + u"\n" + kShield + u"\n"),
       {cup, sword},
       ClosingErrorLine(3)},
  };
}

class GearcodesTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(GearcodesTest, WritesTheTable) { ExpectConversion(kGearcodes, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Items, GearcodesTest, ::testing::ValuesIn(ItemCases()), CaseLabel);

// Records whose name or id is megabytes long: the reader has no line limit.
TEST(GearcodesLongLineTest, CopiesMegabyteNameAndId) {
  const std::u16string name = u"[" + std::u16string(3 << 20, u'n') + u"]";
  const std::u16string id(2 << 20, u'5');
  const ScratchDir dir;
  dir.WriteFile(kGearcodes.data_file,
                DataLines({u"item_begin\tq\t" + id + u"\t" + name + u"\tz", kCup}));
  kGearcodes.ExpectCompleted(kGearcodes.Run(dir));
  ExpectSameBytes(dir.ReadFile(kGearcodes.table_file),
                  WithBom(name + u" = " + id + u"\r\n[cup] = 42\r\n"));
}

// The wait for Enter ends at the first LF or at the end of the input.
TEST(GearcodesWaitTest, ExitsOnEnterOrEndOfInput) {
  for (const char* input : {"\n", "\nmore\n", "no line feed"}) {
    SCOPED_TRACE(input);
    const ScratchDir dir;
    dir.WriteFile(kGearcodes.data_file, DataLines({kCup}));
    kGearcodes.ExpectCompleted(kGearcodes.Run(dir, RunOptions{.standard_input = input}));
    EXPECT_EQ(dir.ReadFile(kGearcodes.table_file), WithBom(u"[cup] = 42\r\n"));
  }
}

// Runs that end on the failure path: the report names gearcodes, exit 1.
class GearcodesFaultTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
};

TEST_F(GearcodesFaultTest, MissingDataFileEmptiesTheTable) {
  dir_.WriteFile(kGearcodes.table_file, WithBom(u"[old] = 1\r\n"));
  kGearcodes.ExpectReport(kGearcodes.Run(dir_), "FileError", "File not found.");
  EXPECT_EQ(dir_.ReadFile(kGearcodes.table_file), kBom);
}

TEST_F(GearcodesFaultTest, ReadOnlyTableIsLeftAlone) {
  SKIP_UNLESS_READ_ONLY_FILES_ARE_ENFORCED();
  const std::string old_table = WithBom(u"[old] = 1\r\n");
  dir_.WriteFile(kGearcodes.data_file, DataLines({kCup}));
  dir_.WriteFile(kGearcodes.table_file, old_table);
  dir_.SetReadOnly(kGearcodes.table_file, true);
  kGearcodes.ExpectReport(kGearcodes.Run(dir_, RunOptions{.enforce_file_modes = true}), "FileError",
                          "File access denied.");
  EXPECT_EQ(dir_.ReadFile(kGearcodes.table_file), old_table);
}

// A table that is the data file under another name: emptying it would lose
// the data, so nothing is touched.
TEST_F(GearcodesFaultTest, TableLinkedToTheDataFile) {
  const std::string data = DataLines({kCup});
  dir_.WriteFile(kGearcodes.data_file, data);
  std::filesystem::create_hard_link(dir_.PathOf(kGearcodes.data_file),
                                    dir_.PathOf(kGearcodes.table_file));
  kGearcodes.ExpectReport(kGearcodes.Run(dir_), "GeneralError",
                          "'itemdata.txt' and 'item_pch.txt' are the same file.");
  EXPECT_EQ(dir_.ReadFile(kGearcodes.data_file), data);
}

// "gearcodes > item_pch.txt" would write the closing line over the table.
TEST_F(GearcodesFaultTest, StandardOutputIntoTheTable) {
  const std::string old_table = WithBom(u"[old] = 1\r\n");
  dir_.WriteFile(kGearcodes.data_file, DataLines({kCup}));
  dir_.WriteFile(kGearcodes.table_file, old_table);
  const RunResult result =
      kGearcodes.Run(dir_, RunOptions{.standard_output_file = dir_.PathOf(kGearcodes.table_file)});
  kGearcodes.ExpectReport(result, "GeneralError",
                          "'standard output' and 'item_pch.txt' are the same file.");
  EXPECT_EQ(dir_.ReadFile(kGearcodes.table_file), old_table);
}

}  // namespace
}  // namespace namecodes
