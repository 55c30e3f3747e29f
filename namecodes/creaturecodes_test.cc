// End-to-end tests of creaturecodes: the built program runs in a scratch
// directory on an "npcdata.txt" made for the test.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "namecodes/name_converter_test_support.h"
#include "tablecore/testing/expectations.h"

namespace namecodes {
namespace {

using tablecore::testing::ClosingErrorLine;
using tablecore::testing::kBom;
using tablecore::testing::ScratchDir;
using tablecore::testing::Utf16Le;
using tablecore::testing::WithBom;

// An NPC record with the given id and name.
std::u16string Npc(std::u16string_view id, std::u16string_view name) {
  return u"npc_begin\torc\t" + std::u16string(id) + u"\t" + std::u16string(name) + u"\tz";
}

// NPC records, each with 64 KiB of 0D bytes in its name and 64 KiB more
// in front of its last field.
std::string CarriageReturnRuns(int records) {
  const std::string run(64 * 1024, '\r');
  std::string data(kBom);
  for (int i = 0; i < records; ++i) {
    data += Utf16Le(u"npc_begin\torc\t123\t[orc");
    data += run;
    data += Utf16Le(u"_chief]\t");
    data += run;
    data += Utf16Le(u"level=5\r\n");
  }
  return data;
}

std::vector<ConversionCase> NpcCases() {
  const std::u16string guard = Npc(u"1", u"[guard]");
  const std::u16string smith = Npc(u"2", u"[smith]");
  const std::u16string guard_line = u"[guard] = 1000001";
  const std::u16string smith_line = u"[smith] = 1000002";
  return {
      {"worked_example", DataLines({Npc(u"25", u"[elf]")}), {u"[elf] = 1000025"}},
      {"id_empty", DataLines({Npc(u"", u"[elf]")}), {u"[elf] = 1000000"}},
      {"id_one_digit", DataLines({Npc(u"5", u"[elf]")}), {u"[elf] = 1000005"}},
      {"id_six_digits", DataLines({Npc(u"123456", u"[elf]")}), {u"[elf] = 1123456"}},
      {"id_leading_zeros", DataLines({Npc(u"007", u"[elf]")}), {u"[elf] = 1000007"}},
      {"id_letters", DataLines({Npc(u"ab", u"[elf]")}), {u"[elf] = 10000ab"}},
      // The TAB of an extra field is joined like any other character.
      {"extra_field_joins_the_id", DataLines({u"npc_begin\tq\t7\tr\t[a]\tz"}), {u"[a] = 10007\tr"}},
      // Seven code units leave no prefix byte and would shift the table.
      {"id_seven_digits_stops",
       DataLines({guard, Npc(u"1234567", u"[elf]"), smith}),
       {guard_line},
       ClosingErrorLine(2)},
      {"id_seven_digits_last_line_without_line_break",
       DataLines({guard}) + Utf16Le(Npc(u"1234567", u"[elf]")),
       {guard_line}},
      {"three_records",
       DataLines({guard, smith, Npc(u"3", u"[bard]")}),
       {guard_line, smith_line, u"[bard] = 1000003"}},
      {"three_records_without_final_line_break",
       DataLines({guard, smith}) + Utf16Le(Npc(u"3", u"[bard]")),
       {guard_line, smith_line, u"[bard] = 1000003"}},
      // Any line that is not an NPC record ends the loop, at its line number.
      {"comment_between_records",
       DataLines({guard, u"// town", smith}),
       {guard_line},
       ClosingErrorLine(2)},
      {"blank_line_between_records",
       DataLines({guard, u"", smith}),
       {guard_line},
       ClosingErrorLine(2)},
      {"item_record_between_records",
       DataLines({guard, u"item_begin\tetc\t42\t[cup]\tw=1", smith}),
       {guard_line},
       ClosingErrorLine(2)},
      {"first_line_comment", DataLines({u"// npcs", guard, smith}), {}, ClosingErrorLine(1)},
      {"non_record_last_line_without_line_break",
       DataLines({guard, smith}) + Utf16Le(u"// end"),
       {guard_line, smith_line}},
      {"name_is_last_field",
       DataLines({guard, smith, u"npc_begin\torc\t3\t[bard]", Npc(u"4", u"[monk]")}),
       {guard_line, smith_line},
       ClosingErrorLine(3)},
      {"bracket_then_u0409", DataLines({Npc(u"5", u"[a]\u0409b]")}), {u"[a] = 1000005"}},
      // Long runs of 0D bytes inside every line, in the name and between
      // fields, are dropped and change nothing.
      {"lines_full_of_carriage_returns", CarriageReturnRuns(200),
       std::vector<std::u16string>(200, u"[orc_chief] = 1000123")},
      {"off_boundary_match_stops",
       DataLines({guard, Npc(u"7", u"[a\u5D41\u0900]"), smith}),
       {guard_line},
       ClosingErrorLine(2)},
  };
}

class CreaturecodesTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(CreaturecodesTest, WritesTheTable) { ExpectConversion(kCreaturecodes, GetParam()); }

INSTANTIATE_TEST_SUITE_P(Npcs, CreaturecodesTest, ::testing::ValuesIn(NpcCases()), CaseLabel);

// The report names this program, and its own table is emptied.
TEST(CreaturecodesFaultTest, MissingDataFile) {
  const ScratchDir dir;
  dir.WriteFile(kCreaturecodes.table_file, WithBom(u"[old] = 1000001\r\n"));
  kCreaturecodes.ExpectReport(kCreaturecodes.Run(dir), "FileError", "File not found.");
  EXPECT_EQ(dir.ReadFile(kCreaturecodes.table_file), kBom);
}

}  // namespace
}  // namespace namecodes
