// How many processors the CPU time quotas of Linux control groups leave a
// process: its share of the processors' time in each period, rounded up to
// whole processors. The texts of the control groups' files go in and a count
// comes out, so that this is tested without a control group; the POSIX
// platform layer reads the files.
#ifndef TABLECORE_CPU_QUOTA_H_
#define TABLECORE_CPU_QUOTA_H_

#include <cstddef>
#include <string_view>

namespace tablecore::platform {

// The processors that a cgroup v2 cpu.max file allows: "QUOTA PERIOD" (both
// in microseconds) gives QUOTA / PERIOD rounded up; "max PERIOD" sets no
// quota. 0 for no quota, and for text of any other form.
[[nodiscard]] unsigned ProcessorsOfCpuMax(std::string_view cpu_max);

// The same for cgroup v1, whose quota ("-1" for none) and period are the
// files cpu.cfs_quota_us and cpu.cfs_period_us.
[[nodiscard]] unsigned ProcessorsOfCfsQuota(std::string_view quota, std::string_view period);

// Reads a small file whole into `buffer`: the number of bytes read, 0 when
// the file cannot be read or does not fit.
using ReadSmallFile = std::size_t (*)(const char* file_name, char* buffer, std::size_t capacity);

// The fewest processors that the quotas of the process's control groups, and
// of the groups above them, allow; 0 when none has a quota. `cgroups` is the
// text of /proc/self/cgroup, lines of "ID:CONTROLLERS:PATH": the cgroup v2
// group ("0::PATH") is looked for under /sys/fs/cgroup, a v1 group whose
// controllers include "cpu" under /sys/fs/cgroup/CONTROLLERS, where systemd
// and the container runtimes mount them. A group whose files are not there
// (one outside a container's view of the hierarchy) is passed over.
// Allocates nothing.
[[nodiscard]] unsigned ProcessorsOfCgroups(std::string_view cgroups, ReadSmallFile read);

}  // namespace tablecore::platform

#endif  // TABLECORE_CPU_QUOTA_H_
