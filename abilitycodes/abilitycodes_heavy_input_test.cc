// The skill converter end to end on inputs built to be slow or to take much
// memory: long runs of equals signs, records of thousands of short fields,
// a file of nothing but 0D bytes, and one line of many megabytes. Each must
// give exactly the tables that its meaningful part gives.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "abilitycodes/abilitycodes_test_support.h"
#include "tablecore/testing/expectations.h"
#include "tablecore/testing/sanitizers.h"

namespace abilitycodes {
namespace {

using tablecore::testing::ScratchDir;
using tablecore::testing::Table;
using tablecore::testing::WithBom;

// What a record gives when it holds none of the keys: every value is "0".
constexpr std::u16string_view kNoKeysName = u"0 = 0";
constexpr std::u16string_view kNoKeysParams = u"0 0 0 0 0 0 0 -1 0 0 0 0 -12345";

std::u16string Repeated(std::u16string_view text, std::size_t times) {
  std::u16string result;
  result.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

// Sixteen copies of the example record with a 64 KiB piece in front of its
// fields and behind them, and the tables those lines must give.
void ExpectExampleWithPieces(std::u16string_view piece) {
  const std::u16string fields(kExampleRecord.substr(std::u16string_view(u"skill_begin").size()));
  const std::u16string line =
      u"skill_begin\t" + std::u16string(piece) + fields + u"\t" + std::u16string(piece) + u"\r\n";
  ScratchDir dir;
  dir.WriteFile("skilldata.txt", WithBom(Repeated(line, 16)));
  kAbilitycodes.ExpectCompleted(kAbilitycodes.Run(dir));
  const std::string names = dir.ReadFile("skill_pch.txt");
  const std::string params = dir.ReadFile("skill_pch2.txt");
  // Sixteen records and the empty line behind the last line break.
  std::u16string expected_names;
  std::u16string expected_params;
  for (int i = 0; i < 17; ++i) {
    expected_names += std::u16string(kExampleName) + u"\r\n";
    expected_params += std::u16string(kExampleParams) + u"\r\n";
  }
  EXPECT_TRUE(names == WithBom(expected_names)) << "name table differs";
  EXPECT_TRUE(params == WithBom(expected_params)) << "parameter table differs";
}

TEST(AbilitycodesHeavyInputTest, RunsOfEqualsSigns) {
  ExpectExampleWithPieces(Repeated(u"=", 32 * 1024));
}

TEST(AbilitycodesHeavyInputTest, ThousandsOfShortFields) {
  ExpectExampleWithPieces(Repeated(u"a=1\t", 8 * 1024));
}

// Fields whose keys end like the read keys, and runs of spaces in front of
// equals signs, make every sign a candidate that fails late.
TEST(AbilitycodesHeavyInputTest, KeysThatAlmostMatch) {
  ExpectExampleWithPieces(Repeated(u"killskill_id  =\tkill_time =\tevel= ", 1024));
}

// Every 0D byte is dropped: a file of nothing else is one empty line.
TEST(AbilitycodesHeavyInputTest, FileOfCarriageReturnsOnly) {
  ScratchDir dir;
  dir.WriteFile("skilldata.txt", std::string((3 << 20) + 1, '\r'));
  kAbilitycodes.ExpectCompleted(kAbilitycodes.Run(dir));
  EXPECT_EQ(dir.ReadFile("skill_pch.txt"), Table({u""}));
  EXPECT_EQ(dir.ReadFile("skill_pch2.txt"), Table({u""}));
}

// One record line of 100 MB of equals signs (16 MB in sanitizer builds),
// without a line break: no key, so every value is "0".
TEST(AbilitycodesHeavyInputTest, OneLineOfHundredsOfMegabytes) {
  const std::size_t units = (TABLECODES_SANITIZER_BUILD ? 8u : 50u) << 20;
  ScratchDir dir;
  dir.WriteFile("skilldata.txt", WithBom(u"skill_begin" + Repeated(u"=", units)));
  kAbilitycodes.ExpectCompleted(kAbilitycodes.Run(dir));
  EXPECT_EQ(dir.ReadFile("skill_pch.txt"), Table({kNoKeysName}));
  EXPECT_EQ(dir.ReadFile("skill_pch2.txt"), Table({kNoKeysParams}));
}

}  // namespace
}  // namespace abilitycodes
