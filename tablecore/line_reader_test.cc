#include "tablecore/line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tablecore/errors.h"
#include "tablecore/platform.h"
#include "tablecore/testing/expectations.h"
#include "tablecore/testing/plain_lines.h"
#include "tablecore/testing/small_random.h"

namespace tablecore {
namespace {

using namespace std::string_view_literals;
using namespace std::string_literals;
using testing::ScratchDir;

// Every line of a file, as the run frame's loop reads them.
std::vector<std::string> FrameLines(std::string_view bytes, std::size_t block_size) {
  ScratchDir dir;
  dir.WriteFile("data.txt", bytes);
  LineReader reader(block_size);
  reader.Open(dir.PathOf("data.txt").c_str());
  std::vector<std::string> lines;
  reader.ForEachLine([&lines](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  reader.Close();
  return lines;
}

struct ReaderCase {
  const char* name;
  std::string_view bytes;
  std::vector<std::string_view> lines;
};

const ReaderCase kReaderCases[] = {
    {"two lines with CR LF",
     "\xFF\xFE"
     "a\0b\0\r\0\n\0"
     "c\0\r\0\n\0"sv,
     {"a\0b\0\0"sv, "c\0\0"sv, ""sv}},
    {"no final line break",
     "\xFF\xFE"
     "a\0b\0\r\0\n\0"
     "c\0"sv,
     {"a\0b\0\0"sv, "c\0"sv}},
    {"LF alone",
     "\xFF\xFE"
     "a\0b\0\n\0"
     "c\0"sv,
     {"a\0b\0"sv, "c\0"sv}},
    {"empty file", ""sv, {}},
    {"one byte", "\xFF"sv, {}},
    {"byte-order mark alone", "\xFF\xFE"sv, {""sv}},
    {"1A first",
     "\x1A\xFE"
     "a\0"sv,
     {}},
    {"1A as second byte",
     "\xFF\x1A"
     "a\0"sv,
     {}},
    {"1A inside a line ends the data",
     "\xFF\xFE"
     "a\0\x1A\0b\0\r\0\n\0"
     "c\0"sv,
     {"a\0"sv}},
    {"1A at the start of a line",
     "\xFF\xFE"
     "a\0\r\0\n\0\x1A\0"
     "c\0"sv,
     {"a\0\0"sv, ""sv}},
    {"lone CR is dropped and the line goes on",
     "\xFF\xFE"
     "a\0\r\0b\0\r\0\n\0"sv,
     {"a\0\0b\0\0"sv, ""sv}},
    {"code unit with a 0A byte splits the line",
     "\xFF\xFE"
     "a\0\x0A\x4E"
     "b\0\r\0\n\0"sv,
     {"a\0"sv, "b\0\0"sv, ""sv}},
    {"code unit with a 0D byte loses it",
     "\xFF\xFE"
     "a\0\x0D\x4E"
     "b\0\r\0\n\0"sv,
     {"a\0\x4E"
      "b\0\0"sv,
      ""sv}},
    {"no byte-order mark loses the first character", "a\0b\0\r\0\n\0"sv, {"b\0\0"sv, ""sv}},
    {"CR without LF runs on to the end",
     "\xFF\xFE"
     "a\0\r\0b\0\r\0"sv,
     {"a\0\0b\0\0"sv}},
    {"empty lines", "\xFF\xFE\r\0\n\0\r\0\n\0"sv, {"\0"sv, "\0"sv, ""sv}},
};

class LineReaderCases : public ::testing::TestWithParam<std::size_t> {};

// Every case with blocks small enough to split lines, CR and LF everywhere:
// the block size must have no effect on the lines.
TEST_P(LineReaderCases, LinesFollowTheByteRules) {
  for (const ReaderCase& c : kReaderCases) {
    std::vector<std::string> expected(c.lines.begin(), c.lines.end());
    EXPECT_EQ(FrameLines(c.bytes, GetParam()), expected) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, LineReaderCases,
                         ::testing::Values(1, 2, 3, 5, LineReader::kDefaultBlockSize));

TEST(LineReaderTest, LongLinesHaveNoLimit) {
  std::string text(2 * 300, 'x');
  std::string bytes = "\xFF\xFE" + text + std::string("\r\0\n\0", 4);
  const auto lines = FrameLines(bytes, 64);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 601u);

  // Several blocks of the default size in one line.
  const std::string big(3 * LineReader::kDefaultBlockSize + 7, 'y');
  const auto big_lines = FrameLines("\xFF\xFE" + big, LineReader::kDefaultBlockSize);
  ASSERT_EQ(big_lines.size(), 1u);
  EXPECT_EQ(big_lines[0], big);
}

TEST(LineReaderTest, OpenFailuresRaiseFileErrorWithTheirMessages) {
  ScratchDir dir;
  struct Case {
    std::string path;
    const char* message;
  };
  dir.WriteFile("file", "x");
  const Case cases[] = {
      {dir.PathOf("missing.txt"), "File not found"},
      {dir.path(), "File access denied"},
      {dir.PathOf("file/below"), "Invalid filename"},
      {dir.PathOf("no/such.txt"), "Invalid filename"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LineReader reader;
    testing::ExpectRunError([&] { reader.Open(c.path.c_str()); }, ErrorKind::FileError, c.message);
  }
}

// Reads at a given place, through the reader's handle and through a handle
// for another thread, leave the reader where it was told to go on; a read at
// or past the end gives no bytes and no error.
TEST(LineReaderTest, ReadsAtAPlaceAndResumingThere) {
  ScratchDir dir;
  dir.WriteFile("data.txt",
                "\xFF\xFE"
                "a\0\n\0"
                "b\0\n\0"
                "c\0\n\0"sv);
  LineReader reader(4);
  reader.Open(dir.PathOf("data.txt").c_str());
  ASSERT_FALSE(reader.AtEnd());
  platform::FileHandle other;
  bool opened = false;
  ASSERT_EQ(platform::ReaderForThread(reader.file(), &other, &opened), 0);
  struct Case {
    std::uint64_t offset;
    std::string_view bytes;
  };
  const Case cases[] = {
      {2, "a\0\n\0b"sv}, {10, "c\0\n\0"sv}, {11, "\0\n\0"sv}, {14, ""sv}, {1000, ""sv}};
  for (const platform::FileHandle handle : {reader.file(), other}) {
    for (const Case& c : cases) {
      char bytes[5];
      std::size_t got = 99;
      ASSERT_EQ(platform::ReadAt(handle, c.offset, bytes, sizeof bytes, &got), 0) << c.offset;
      EXPECT_EQ(std::string_view(bytes, got), c.bytes) << c.offset;
    }
  }
  if (opened) {
    EXPECT_EQ(platform::CloseFile(other), 0);
  }
  // Resumed at the 0A of the first line, which is skipped as the file's
  // first byte is: the next lines follow, and the empty one behind the
  // last line break.
  reader.ResumeAt(4);
  EXPECT_EQ(reader.Position(), 4u);
  std::vector<std::string> lines;
  reader.ForEachLine([&lines](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"b\0"s, "c\0"s, ""s}));
  EXPECT_EQ(reader.Position(), 14u);
  reader.Close();
}

}  // namespace
}  // namespace tablecore

namespace tablecore {
namespace {

using testing::PlainLines;

// The reader's fast paths (lines handed out in place with their 0D bytes
// squeezed out, runs of 0D dropped at once, lines copied across block
// edges) against the plain loop, on random files dense in control bytes and
// long 0D runs, at block sizes that cut everywhere.
TEST(LineReaderTest, FastPathsMatchThePlainLoop) {
  tablecore::testing::SmallRandom random(2024);
  const auto next = [&random] { return random.Next(); };
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    const std::size_t pieces = next() % 12;
    for (std::size_t p = 0; p < pieces; ++p) {
      const std::uint32_t kind = next() % 8;
      const std::size_t length = next() % (kind == 0 ? 300 : 24);
      // Plain text, or a run of 0D, or single control bytes among text.
      const char fill = kind == 0 ? 'x' : kind == 1 ? '\x0D' : "\x0A\x0D\x1A\x00y"[next() % 5];
      bytes.append(length, fill);
      if (kind >= 2) bytes.push_back("\x0A\x0D\x00z"[next() % 4]);
    }
    const std::size_t block_size = round % 4 == 0 ? LineReader::kDefaultBlockSize : 1 + next() % 40;
    ASSERT_EQ(FrameLines(bytes, block_size), PlainLines(bytes))
        << "block size " << block_size << ", file " << ::testing::PrintToString(bytes);
  }
}

// A handler that stops the loop gets no further line.
TEST(LineReaderTest, LoopEndsWhenTheHandlerSaysSo) {
  ScratchDir dir;
  dir.WriteFile("data.txt",
                "\xFF\xFE"
                "a\0\r\0\n\0"
                "b\0\r\0\n\0"
                "c\0"sv);
  LineReader reader;
  reader.Open(dir.PathOf("data.txt").c_str());
  std::vector<std::string> lines;
  reader.ForEachLine([&lines](std::string_view line) {
    lines.emplace_back(line);
    return lines.size() < 2;
  });
  reader.Close();
  EXPECT_EQ(lines, (std::vector<std::string>{"a\0\0"s, "b\0\0"s}));
}

}  // namespace
}  // namespace tablecore
