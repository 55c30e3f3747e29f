#include "tablecore/line_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tablecore/testing/small_random.h"

namespace tablecore {
namespace {

struct FindPath {
  const char* name;
  std::size_t (*find)(std::string_view bytes);
};

// Every path this processor can run, and the chosen one.
std::vector<FindPath> FindPaths() {
  std::vector<FindPath> paths = {{"chosen", FindLineControlByte},
                                 {"words", line_scan::FindByWords}};
#if defined(__SSE2__)
  paths.push_back({"SSE2", line_scan::FindSse2});
#endif
#if defined(TABLECORE_LINE_SCAN_AVX2)
  if (line_scan::ProcessorHasAvx2()) paths.push_back({"AVX2", line_scan::FindAvx2});
#endif
  return paths;
}

std::size_t PlainFind(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && bytes[i] != 0x0A && bytes[i] != 0x0D && bytes[i] != 0x1A) ++i;
  return i;
}

// Each search path against a plain byte loop, on random bytes that are dense
// in the control bytes and their neighbours, at lengths that end anywhere in
// and between the paths' widths.
TEST(LineScanTest, EverySearchPathMatchesAPlainLoop) {
  const char alphabet[] = {0x00,
                           0x09,
                           0x0A,
                           0x0B,
                           0x0D,
                           0x1A,
                           0x1B,
                           0x2A,
                           'a',
                           static_cast<char>(0x8A),
                           static_cast<char>(0xFF)};
  for (const FindPath& path : FindPaths()) {
    SCOPED_TRACE(path.name);
    tablecore::testing::SmallRandom random(12345);
    for (int round = 0; round < 20000; ++round) {
      std::string bytes(random.NextState() % 160, 'x');
      // Sparse or dense control bytes, so that long runs of plain bytes occur.
      const std::uint32_t plain_share = random.NextState() >> 29;
      for (char& byte : bytes) {
        const std::uint32_t state = random.NextState();
        const bool plain = (state >> 24) < 200 + 7 * plain_share;
        byte = plain ? 'q' : alphabet[(state >> 8) % sizeof alphabet];
      }
      ASSERT_EQ(path.find(bytes), PlainFind(bytes)) << ::testing::PrintToString(bytes);
    }
    // One control byte at every place of a long plain run.
    for (const char control : {'\x0A', '\x0D', '\x1A'}) {
      for (std::size_t at = 0; at <= 130; ++at) {
        std::string bytes(130, 'q');
        if (at < bytes.size()) bytes[at] = control;
        ASSERT_EQ(path.find(bytes), at) << static_cast<int>(control);
      }
    }
  }
}

TEST(LineScanTest, CarriageReturnCountMatchesAPlainLoop) {
  for (std::size_t run = 0; run < 70; ++run) {
    for (const char after : {'\x0A', 'a', '\x0D'}) {
      std::string bytes(run, '\x0D');
      bytes.push_back(after);
      bytes.append(20, '\x0D');
      const std::size_t expected = after == '\x0D' ? bytes.size() : run;
      EXPECT_EQ(CountCarriageReturns(bytes), expected) << run;
      EXPECT_EQ(CountCarriageReturns(std::string_view(bytes).substr(0, run)), run);
    }
  }
}

}  // namespace
}  // namespace tablecore
