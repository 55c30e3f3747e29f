// The table writer on a full disk, which /dev/full stands for.
#include <gtest/gtest.h>

#include <string>

#include "tablecore/errors.h"
#include "tablecore/line_writer.h"
#include "tablecore/testing/expectations.h"

namespace tablecore {
namespace {

using testing::ExpectRunError;

TEST(LineWriterPosixTest, AFullDiskRaisesFileError) {
  // The last character of "I/O error N." is the report's own full stop.
  std::string disk_full = testing::FileErrorLine(testing::FileCondition::kDiskFull);
  disk_full.pop_back();

  // The failing block is dropped, so closing afterwards has nothing left to
  // write.
  LineWriter full(128);
  full.Create("/dev/full");
  full.Write(std::string(127, 'x'));
  ExpectRunError([&] { full.Write("y"); }, ErrorKind::FileError, disk_full);
  full.Close();

  LineWriter full_at_close(128);
  full_at_close.Create("/dev/full");
  full_at_close.Write("x");
  ExpectRunError([&] { full_at_close.Close(); }, ErrorKind::FileError, disk_full);
}

}  // namespace
}  // namespace tablecore
