#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>

#include "tablecore/platform.h"

namespace tablecore::platform {
namespace {

// The offset in an error report locates the code in the program file: it is
// no address of the running process, and not zero, in a static build too.
TEST(ImageOffsetTest, LiesWithinTheProgramFile) {
  struct stat program;
  ASSERT_EQ(::stat("/proc/self/exe", &program), 0);
  const auto code = reinterpret_cast<const void*>(&ImageOffset);
  const std::uintptr_t offset = ImageOffset(code);
  EXPECT_GT(offset, 0u);
  EXPECT_LT(offset, static_cast<std::uintptr_t>(program.st_size));
}

}  // namespace
}  // namespace tablecore::platform
