// gearcodes on full disks and under a file-size limit, which POSIX systems
// can arrange for any file: a link to /dev/full, a resource limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tablecore/testing/expectations.h"

namespace {

using tablecore::testing::FileCondition;
using tablecore::testing::FileErrorLine;
using tablecore::testing::RunOptions;
using tablecore::testing::RunProgram;
using tablecore::testing::RunResult;
using tablecore::testing::ScratchDir;
using tablecore::testing::WithBom;

constexpr const char* kDataFile = "itemdata.txt";
constexpr const char* kTableFile = "item_pch.txt";
const std::string kFinished(tablecore::testing::kFinishedLine);
const std::u16string kCup = u"item_begin\tetc\t42\t[cup]\tw=1";

class GearcodesPosixTest : public ::testing::Test {
 protected:
  static void ExpectReport(const RunResult& result, std::string_view kind,
                           std::string_view message) {
    tablecore::testing::ExpectReport(result, "gearcodes", kind, message);
  }

  ScratchDir dir_;
};

// Item records of rising ids and the table they give.
void ManyItems(int count, std::u16string& data, std::u16string& table) {
  for (int i = 0; i < count; ++i) {
    const std::string number = std::to_string(i);
    const std::u16string id(number.begin(), number.end());
    data += u"item_begin\tetc\t" + id + u"\t[item_" + id + u"]\tw=1\r\n";
    table += u"[item_" + id + u"] = " + id + u"\r\n";
  }
}

// A small table fits the writer's buffer, so the full disk shows only when
// the table is closed, after the closing line.
TEST_F(GearcodesPosixTest, FullDiskAtClose) {
  dir_.WriteFile(kDataFile, WithBom(kCup + u"\r\n"));
  std::filesystem::create_symlink("/dev/full", dir_.PathOf(kTableFile));
  const RunResult result = RunProgram(GEARCODES_PATH, dir_);
  ExpectReport(result, "FileError", FileErrorLine(FileCondition::kDiskFull));
  EXPECT_EQ(result.standard_output, kFinished);
}

// A table larger than the buffer fails while records are written: no
// closing line.
TEST_F(GearcodesPosixTest, FullDiskDuringTheLoop) {
  std::u16string data;
  std::u16string table;
  ManyItems(5000, data, table);
  dir_.WriteFile(kDataFile, WithBom(data));
  std::filesystem::create_symlink("/dev/full", dir_.PathOf(kTableFile));
  const RunResult result = RunProgram(GEARCODES_PATH, dir_);
  ExpectReport(result, "FileError", FileErrorLine(FileCondition::kDiskFull));
  EXPECT_EQ(result.standard_output, "");
}

// A file-size limit of 1000 bytes: the write fails with the limit's error,
// and the table holds the bytes the limit let through.
TEST_F(GearcodesPosixTest, FileSizeLimit) {
  std::u16string data;
  std::u16string table;
  ManyItems(100, data, table);
  dir_.WriteFile(kDataFile, WithBom(data));
  const RunResult result = RunProgram(GEARCODES_PATH, dir_, RunOptions{.file_size_limit = 1000});
  ExpectReport(result, "FileError", FileErrorLine(FileCondition::kFileTooLarge));
  EXPECT_EQ(result.standard_output, kFinished);
  EXPECT_EQ(dir_.ReadFile(kTableFile), WithBom(table).substr(0, 1000));
}

}  // namespace
