/*
 * Tests LineWriter against real files in a scratch directory. Bytes are checked to pass through
 * unchanged, and to reach the file only in whole buffers before Close. UTF-16 code units that
 * straddle a flush must keep both bytes. FlushIgnoringErrors must leave the file open, Create must
 * empty an existing file, and bad paths must raise FileError with the expected message.
 */
#include "tablecore/line_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tablecore/errors.h"
#include "tablecore/testing/expectations.h"

namespace tablecore {
namespace {

using namespace std::string_view_literals;
using testing::ExpectRunError;
using testing::ScratchDir;

TEST(LineWriterTest, WritesPiecesUnchangedWithMarkAndLineBreaks) {
  ScratchDir dir;
  LineWriter writer;
  writer.Create(dir.PathOf("t.txt").c_str());
  writer.WriteBom();
  // [a] = 7 cut into pieces that supply each other's missing bytes.
  writer.Write("\x5B\x00\x61\x00\x5D"sv);
  writer.Write("\x00\x20\x00\x3D\x00\x20"sv);
  writer.Write("\x00\x37\x00"sv);
  writer.WriteLineEnd();
  // Code units go out low byte first, so U+4E0A becomes 0A 4E; that 0A byte is not read as a line
  // break. An empty view adds nothing.
  writer.WriteWide(u"\u4E0Ax");
  writer.WriteWide(u"");
  writer.Close();
  EXPECT_EQ(dir.ReadFile("t.txt"),
            "\xFF\xFE\x5B\x00\x61\x00\x5D\x00\x20\x00\x3D\x00\x20\x00\x37\x00\x0D\x00\x0A\x00"
            "\x0A\x4E\x78\x00"sv);
}

TEST(LineWriterTest, BytesReachTheFileInWholeBuffersAndTheRestAtClose) {
  ScratchDir dir;
  const std::string path = dir.PathOf("t.txt");
  LineWriter writer(128);
  writer.Create(path.c_str());
  EXPECT_EQ(dir.ReadFile("t.txt"), "");
  writer.WriteBom();
  // The mark plus 125 bytes make 127, one short of the 128-byte buffer, so nothing has been
  // written yet.
  writer.Write(std::string(125, 'a'));
  EXPECT_EQ(dir.ReadFile("t.txt").size(), 0u);
  writer.Write("b");  // the 128th byte
  EXPECT_EQ(dir.ReadFile("t.txt"), "\xFF\xFE" + std::string(125, 'a') + "b");
  // 300 bytes on a full flush: two more buffers of 128 go out (128 + 256 = 384 on disk), and 44
  // bytes wait until Close makes 428.
  writer.Write(std::string(300, 'c'));  // two more blocks and 44 bytes waiting
  EXPECT_EQ(dir.ReadFile("t.txt").size(), 384u);
  writer.Close();
  EXPECT_EQ(dir.ReadFile("t.txt").size(), 428u);
}

// Code units cross buffer boundaries whole or split, at even and odd fills.
TEST(LineWriterTest, WideTextAcrossBufferBoundariesKeepsEveryByte) {
  ScratchDir dir;
  std::u16string text;
  // 200 units make 400 bytes per call. After the leading x, WriteWide takes 63 units to reach 127
  // bytes. The next unit then has no whole room and goes through Write: its low byte completes the
  // flush and its high byte starts the next buffer.
  for (char16_t unit = 0x0100; unit < 0x0100 + 200; ++unit) text.push_back(unit);
  std::string expected = "x";
  for (const char16_t unit : text) {
    expected.push_back(static_cast<char>(unit & 0xFF));
    expected.push_back(static_cast<char>(unit >> 8));
  }
  // Both calls write the same bytes, so the second copy is the first without its leading x.
  expected += expected.substr(1);
  LineWriter writer(128);
  writer.Create(dir.PathOf("t.txt").c_str());
  writer.Write("x");  // an odd fill, so one code unit straddles each flush
  writer.WriteWide(text);
  writer.WriteWide(text);
  writer.Close();
  EXPECT_EQ(dir.ReadFile("t.txt"), expected);
}

TEST(LineWriterTest, FlushIgnoringErrorsWritesWaitingBytesAndKeepsTheFileOpen) {
  ScratchDir dir;
  LineWriter writer(128);
  writer.Create(dir.PathOf("t.txt").c_str());
  writer.Write("abc");
  // Only the 3 waiting bytes are written; the later "d" is appended after them at Close.
  writer.FlushIgnoringErrors();
  EXPECT_EQ(dir.ReadFile("t.txt"), "abc");
  EXPECT_TRUE(writer.IsOpen());
  writer.Write("d");
  writer.Close();
  EXPECT_EQ(dir.ReadFile("t.txt"), "abcd");
}

TEST(LineWriterTest, CreateEmptiesAnExistingFile) {
  ScratchDir dir;
  dir.WriteFile("t.txt", "old contents");
  LineWriter writer;
  writer.Create(dir.PathOf("t.txt").c_str());
  writer.Close();
  EXPECT_EQ(dir.ReadFile("t.txt"), "");
}

TEST(LineWriterTest, FailuresRaiseFileError) {
  ScratchDir dir;
  ExpectRunError(
      [&] {
        LineWriter writer;
        // A directory given as the file name.
        writer.Create(dir.path().c_str());
      },
      ErrorKind::FileError, "File access denied");
  ExpectRunError(
      [&] {
        LineWriter writer;
        // A path whose parent directories do not exist.
        writer.Create(dir.PathOf("no/such/dir").c_str());
      },
      ErrorKind::FileError, "Invalid filename");
}

}  // namespace
}  // namespace tablecore
