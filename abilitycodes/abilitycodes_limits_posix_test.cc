// The program reads a large data file in parts only to go faster: under an
// address-space limit at which one thread completes the run, so does the
// program, the parts giving back their threads' stacks and their storage
// before the one-thread reader goes on with a line too long for them.
#include <gtest/gtest.h>

#include <string>

#include "abilitycodes/abilitycodes_test_support.h"
#include "tablecore/testing/expectations.h"
#include "tablecore/testing/tested_program.h"

namespace abilitycodes {
namespace {

using tablecore::testing::ScratchDir;
using tablecore::testing::TestedProgram;
using tablecore::testing::WithBom;

// The program reading every line on one thread.
const TestedProgram kOneThreadAbilitycodes(ONE_THREAD_ABILITYCODES_PATH, "one_thread_abilitycodes");

bool CompletesUnder(const TestedProgram& program, const ScratchDir& dir, unsigned long long limit) {
  const auto result = program.Run(dir, {.address_space_limit = limit});
  return result.exit_status == 0 && result.standard_output == tablecore::testing::kFinishedLine;
}

TEST(AbilitycodesLimitsTest, PartsNeedNoMoreAddressSpaceThanOneThread) {
  SKIP_UNLESS_ADDRESS_SPACE_LIMITS_BIND();
  // 4 MB of data, read in parts, of records of 400,000 characters (longer
  // than a part may run past its end, so that the parts give up at the
  // first) each followed by lines that repeat its table lines.
  const std::u16string record = u"skill_begin\tskill_name=[s_long]\tskill_id=3\tlevel=2" +
                                std::u16string(u"\tfiller=") + std::u16string(400'000, u'f') +
                                u"\tskill_end\r\n";
  std::u16string data;
  for (int i = 0; i < 5; ++i) data += record + std::u16string(10, u'\r') + u"\n\n";
  ScratchDir dir;
  dir.WriteFile("skilldata.txt", WithBom(data));
  // The least limit, in steps of 16 KiB, at which one thread completes.
  unsigned long long fails = 4ULL << 20;
  unsigned long long completes = 64ULL << 20;
  ASSERT_TRUE(CompletesUnder(kOneThreadAbilitycodes, dir, completes));
  while (completes - fails > (16 << 10)) {
    const unsigned long long middle = (fails + completes) / 2;
    (CompletesUnder(kOneThreadAbilitycodes, dir, middle) ? completes : fails) = middle;
  }
  // A little more, for the program's own few bytes more and the layout the
  // system chooses.
  const unsigned long long limit = completes + (64 << 10);
  EXPECT_TRUE(CompletesUnder(kAbilitycodes, dir, limit))
      << "one thread completes under " << (completes >> 10) << " KiB";
}

}  // namespace
}  // namespace abilitycodes
