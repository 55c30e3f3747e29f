// The run frame's sharing rules on Windows: a data file or a table that
// another program holds open for writing is refused with a sharing
// violation, and the table is left untouched.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "tablecore/testing/expectations.h"
#include "tablecore/testing/frameprobe_runs.h"

namespace tablecore {
namespace {

using testing::FileCondition;
using testing::FileErrorLine;
using testing::kBom;
using testing::kFrameprobe;
using testing::ScratchDir;
using testing::WithBom;

// A file held open for writing by this process, as another program would.
class HeldForWriting {
 public:
  HeldForWriting(const ScratchDir& dir, const char* name)
      : handle_(::CreateFileW(std::filesystem::path(dir.PathOf(name)).wstring().c_str(),
                              GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr)) {
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << name;
  }
  ~HeldForWriting() { ::CloseHandle(handle_); }
  HeldForWriting(const HeldForWriting&) = delete;
  HeldForWriting& operator=(const HeldForWriting&) = delete;

 private:
  HANDLE handle_;
};

TEST(RunFrameWin32Test, ADataFileHeldForWritingIsASharingViolation) {
  ScratchDir dir;
  dir.WriteFile("probedata.txt", WithBom(u"a"));
  const HeldForWriting writer(dir, "probedata.txt");
  kFrameprobe.ExpectReport(kFrameprobe.Run(dir), "FileError", FileErrorLine(FileCondition::kInUse));
  EXPECT_EQ(FileErrorLine(FileCondition::kInUse), "I/O error 32.");
  EXPECT_EQ(dir.ReadFile("probe1.txt"), kBom);
  EXPECT_EQ(dir.ReadFile("probe2.txt"), kBom);
}

TEST(RunFrameWin32Test, ATableHeldForWritingIsLeftUntouched) {
  ScratchDir dir;
  dir.WriteFile("probedata.txt", WithBom(u"a"));
  dir.WriteFile("probe2.txt", "old table two");
  const HeldForWriting writer(dir, "probe2.txt");
  kFrameprobe.ExpectReport(kFrameprobe.Run(dir), "FileError", FileErrorLine(FileCondition::kInUse));
  EXPECT_EQ(dir.ReadFile("probe1.txt"), kBom);
  EXPECT_EQ(dir.ReadFile("probe2.txt"), "old table two");
}

}  // namespace
}  // namespace tablecore
