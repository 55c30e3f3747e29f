// gearcodes on full disks and under a file-size limit, which POSIX systems
// can arrange for any file: a link to /dev/full, a resource limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "namecodes/gearcodes_test_support.h"
#include "tablecore/testing/expectations.h"
#include "tablecore/testing/posix_fixtures.h"

namespace namecodes {
namespace {

using tablecore::testing::FileCondition;
using tablecore::testing::FileErrorLine;
using tablecore::testing::kBom;
using tablecore::testing::kFinishedLine;
using tablecore::testing::RunOptions;
using tablecore::testing::RunResult;
using tablecore::testing::ScratchDir;
using tablecore::testing::WithBom;

class GearcodesPosixTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
};

// Item records of rising ids and the table they give.
void ManyItems(int count, std::u16string& data, std::u16string& table) {
  for (int i = 0; i < count; ++i) {
    const std::string number = std::to_string(i);
    const std::u16string id(number.begin(), number.end());
    data.append(u"item_begin\tetc\t")
        .append(id)
        .append(u"\t[item_")
        .append(id)
        .append(u"]\tw=1\r\n");
    table.append(u"[item_").append(id).append(u"] = ").append(id).append(u"\r\n");
  }
}

// A small table fits the writer's buffer, so the full disk shows only when
// the table is closed, after the closing line.
TEST_F(GearcodesPosixTest, FullDiskAtClose) {
  dir_.WriteFile(kGearcodes.data_file, DataLines({kCup}));
  std::filesystem::create_symlink("/dev/full", dir_.PathOf(kGearcodes.table_file));
  kGearcodes.ExpectReport(kGearcodes.Run(dir_), "FileError",
                          FileErrorLine(FileCondition::kDiskFull), kFinishedLine);
}

// A table larger than the buffer fails while records are written: no
// closing line.
TEST_F(GearcodesPosixTest, FullDiskDuringTheLoop) {
  std::u16string data;
  std::u16string table;
  ManyItems(5000, data, table);
  dir_.WriteFile(kGearcodes.data_file, WithBom(data));
  std::filesystem::create_symlink("/dev/full", dir_.PathOf(kGearcodes.table_file));
  kGearcodes.ExpectReport(kGearcodes.Run(dir_), "FileError",
                          FileErrorLine(FileCondition::kDiskFull));
}

// A file-size limit of 1000 bytes: the write fails with the limit's error,
// and the table holds the bytes the limit let through.
TEST_F(GearcodesPosixTest, FileSizeLimit) {
  std::u16string data;
  std::u16string table;
  ManyItems(100, data, table);
  dir_.WriteFile(kGearcodes.data_file, WithBom(data));
  kGearcodes.ExpectReport(kGearcodes.Run(dir_, RunOptions{.file_size_limit = 1000}), "FileError",
                          FileErrorLine(FileCondition::kFileTooLarge), kFinishedLine);
  EXPECT_EQ(dir_.ReadFile(kGearcodes.table_file), WithBom(table).substr(0, 1000));
}

// The same on a data file large enough to be read in parts on helper
// threads: the table holds exactly the bytes the limit let through, as when
// one thread writes the lines one after another.
TEST_F(GearcodesPosixTest, FileSizeLimitOnALargeFile) {
  std::u16string data;
  std::u16string table;
  ManyItems(60000, data, table);
  dir_.WriteFile(kGearcodes.data_file, WithBom(data));
  ASSERT_GT(data.size(), 2'000'000u);
  kGearcodes.ExpectReport(kGearcodes.Run(dir_, RunOptions{.file_size_limit = 300'000}), "FileError",
                          FileErrorLine(FileCondition::kFileTooLarge));
  EXPECT_TRUE(dir_.ReadFile(kGearcodes.table_file) == WithBom(table).substr(0, 300'000));
}

// Under any address-space limit, from the least the program starts in to
// more than it needs, a run over a file read in parts either completes with
// the whole table or reports the exhausted memory with the table holding
// whole lines: memory that runs out for the parts or on a helper thread
// never ends it otherwise.
TEST_F(GearcodesPosixTest, EveryAddressSpaceLimitEndsInAReportOrACompletedRun) {
  SKIP_UNLESS_ADDRESS_SPACE_LIMITS_BIND();
  std::u16string data;
  std::u16string table;
  ManyItems(60000, data, table);
  dir_.WriteFile(kGearcodes.data_file, WithBom(data));
  const std::string whole = WithBom(table);
  tablecore::testing::RunUnderEveryAddressSpaceLimit(
      kGearcodes, dir_, 16 << 20, 128 << 10, [&](const RunResult& result) {
        if (result.exit_status == 0) {
          kGearcodes.ExpectCompleted(result);
          EXPECT_TRUE(dir_.ReadFile(kGearcodes.table_file) == whole);
          return true;
        }
        kGearcodes.ExpectReport(result, "MemoryError", "Out of memory.");
        if (!dir_.Exists(kGearcodes.table_file)) return false;
        // Whole lines: the part of the table written ends where a line ends.
        const std::string partial = dir_.ReadFile(kGearcodes.table_file);
        EXPECT_TRUE(whole.starts_with(partial));
        EXPECT_TRUE(partial.size() <= kBom.size() ||
                    partial.ends_with(std::string_view("\r\0\n\0", 4)));
        return false;
      });
}

}  // namespace
}  // namespace namecodes
