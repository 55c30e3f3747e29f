#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <string_view>

#include "tablecore/cpu_quota.h"
#include "tablecore/ordered_jobs.h"
#include "tablecore/platform.h"
#include "tablecore/testing/posix_fixtures.h"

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

// Narrowed to one processor (as by `taskset -c N`), the process may use one,
// and the converters start no helper; narrowed to two, two where its quota
// allows as many. Whatever the mask, the count is that of the mask at most.
TEST(UsableProcessorsTest, FollowTheAffinityMask) {
  cpu_set_t all;
  if (::sched_getaffinity(0, sizeof all, &all) != 0) {
    GTEST_SKIP() << "more processors than a cpu_set_t holds";
  }
  const unsigned everyone = UsableProcessors();
  EXPECT_GE(everyone, 1u);
  EXPECT_LE(everyone, static_cast<unsigned>(CPU_COUNT(&all)));
  {
    const tablecore::testing::NarrowedAffinity one(1);
    ASSERT_TRUE(one.narrowed());
    EXPECT_EQ(UsableProcessors(), 1u);
    EXPECT_EQ(HelpersForProcessors(), 0u);
  }
  if (everyone >= 2) {
    const tablecore::testing::NarrowedAffinity two(2);
    ASSERT_TRUE(two.narrowed());
    EXPECT_EQ(UsableProcessors(), 2u);
    EXPECT_EQ(HelpersForProcessors(), 1u);
  }
  EXPECT_EQ(UsableProcessors(), everyone);
}

// cgroup v2's cpu.max and v1's quota and period files: the quota's share of
// the period rounded up to whole processors, 0 for no quota or text that is
// not a quota.
TEST(CpuQuotaTest, ProcessorsOfTheQuotaFiles) {
  struct Case {
    std::string_view cpu_max;
    unsigned processors;
  };
  const Case cases[] = {
      {"max 100000\n", 0},
      {"max\n", 0},
      {"100000 100000\n", 1},
      {"50000 100000\n", 1},   // half a processor's time: one processor
      {"100001 100000\n", 2},  // just over one
      {"150000 100000\n", 2},
      {"200000 100000\n", 2},
      {"350000 50000\n", 7},
      {"1000 1000000\n", 1},
      {"400000 100000", 4},                       // no line end
      {"18446744073709551615 1\n", 4294967295u},  // more than an unsigned holds
      {"18446744073709551616 1\n", 0},            // more than 64 bits
      {"0 100000\n", 0},
      {"100000 0\n", 0},
      {"", 0},
      {"\n", 0},
      {"100000\n", 0},
      {"-1 100000\n", 0},
      {"1.5 1\n", 0},
      {"100000  100000\n", 0},
      {"100000 100000 1\n", 0},
      {" 100000 100000\n", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProcessorsOfCpuMax(c.cpu_max), c.processors) << '"' << c.cpu_max << '"';
  }

  struct CfsCase {
    std::string_view quota;
    std::string_view period;
    unsigned processors;
  };
  const CfsCase cfs_cases[] = {
      {"-1\n", "100000\n", 0},    {"250000\n", "100000\n", 3}, {"100000\n", "100000\n", 1},
      {"20000\n", "100000\n", 1}, {"800000", "100000", 8},     {"", "100000\n", 0},
      {"250000\n", "", 0},        {"250000\n", "0\n", 0},
  };
  for (const CfsCase& c : cfs_cases) {
    EXPECT_EQ(ProcessorsOfCfsQuota(c.quota, c.period), c.processors)
        << '"' << c.quota << "\" \"" << c.period << '"';
  }
}

// The files of the fake system that ReadFakeFile reads.
const std::map<std::string, std::string, std::less<>>* fake_files = nullptr;

std::size_t ReadFakeFile(const char* file_name, char* buffer, std::size_t capacity) {
  const auto file = fake_files->find(std::string_view(file_name));
  if (file == fake_files->end() || file->second.size() >= capacity) return 0;
  // Like the real reader, a count of bytes with no terminating zero.
  std::memcpy(buffer, file->second.data(),  // NOLINT(bugprone-not-null-terminated-result)
              file->second.size());
  return file->second.size();
}

// The groups of /proc/self/cgroup, found where they are mounted, and the
// groups above them: the fewest processors that any quota among them allows.
TEST(CpuQuotaTest, TheFewestProcessorsOfTheProcessGroups) {
  struct Case {
    const char* label;
    std::string_view cgroups;
    std::map<std::string, std::string, std::less<>> files;
    unsigned processors;
  };
  const Case cases[] = {
      {"v2, a quota on the group",
       "0::/app.slice/run.scope\n",
       {{"/sys/fs/cgroup/app.slice/run.scope/cpu.max", "150000 100000\n"},
        {"/sys/fs/cgroup/app.slice/cpu.max", "max 100000\n"}},
       2},
      {"v2, a quota above the group",
       "0::/app.slice/run.scope\n",
       {{"/sys/fs/cgroup/app.slice/run.scope/cpu.max", "max 100000\n"},
        {"/sys/fs/cgroup/app.slice/cpu.max", "300000 100000\n"}},
       3},
      {"v2, the lower of two quotas",
       "0::/a/b\n",
       {{"/sys/fs/cgroup/a/b/cpu.max", "400000 100000\n"},
        {"/sys/fs/cgroup/a/cpu.max", "200000 100000\n"}},
       2},
      {"v2, no quota anywhere", "0::/a/b\n", {{"/sys/fs/cgroup/a/b/cpu.max", "max 100000\n"}}, 0},
      {"v2 in a container's namespace: the group is the root of its view",
       "0::/\n",
       {{"/sys/fs/cgroup/cpu.max", "100000 100000\n"}},
       1},
      {"v2 in a container without a namespace: the host's path is not there",
       "0::/system.slice/docker-1f2e.scope\n",
       {{"/sys/fs/cgroup/cpu.max", "250000 100000\n"}},
       3},
      {"v1, cpu with cpuacct",
       "12:pids:/user.slice\n4:cpu,cpuacct:/user.slice\n1:name=systemd:/user.slice\n",
       {{"/sys/fs/cgroup/cpu,cpuacct/user.slice/cpu.cfs_quota_us", "50000\n"},
        {"/sys/fs/cgroup/cpu,cpuacct/user.slice/cpu.cfs_period_us", "100000\n"}},
       1},
      {"v1, no quota",
       "1:cpu:/\n",
       {{"/sys/fs/cgroup/cpu/cpu.cfs_quota_us", "-1\n"},
        {"/sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
       0},
      {"v1, cpuset and cpuacct are not cpu",
       "3:cpuset:/a\n2:cpuacct:/a\n",
       {{"/sys/fs/cgroup/cpuset/a/cpu.cfs_quota_us", "100000\n"},
        {"/sys/fs/cgroup/cpuset/a/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/cpuacct/a/cpu.cfs_quota_us", "100000\n"},
        {"/sys/fs/cgroup/cpuacct/a/cpu.cfs_period_us", "100000\n"}},
       0},
      {"hybrid: v1's cpu quota and v2's",
       "1:cpu:/a\n0::/a\n",
       {{"/sys/fs/cgroup/cpu/a/cpu.cfs_quota_us", "400000\n"},
        {"/sys/fs/cgroup/cpu/a/cpu.cfs_period_us", "100000\n"},
        {"/sys/fs/cgroup/a/cpu.max", "200000 100000\n"}},
       2},
      {"no control groups", "", {}, 0},
      {"lines that are no groups",
       "garbage\n0::relative\n5:cpu\n",
       {{"/sys/fs/cgroup/cpu.max", "100000 100000\n"}},
       0},
  };
  for (const Case& c : cases) {
    fake_files = &c.files;
    EXPECT_EQ(ProcessorsOfCgroups(c.cgroups, ReadFakeFile), c.processors) << c.label;
  }
  fake_files = nullptr;
}

}  // namespace
}  // namespace tablecore::platform
