#include "tablecore/cpu_quota.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace tablecore::platform {
namespace {

// The text without the line end and blanks after it.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// A count in decimal digits alone, that fits 64 bits.
bool ParseCount(std::string_view text, std::uint64_t* value) {
  if (text.empty()) return false;
  std::uint64_t result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (result > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
    result = result * 10 + digit;
  }
  *value = result;
  return true;
}

// QUOTA / PERIOD rounded up, as far as an unsigned holds; 0 for a quota or
// period of nothing, which no control group has.
unsigned ProcessorsOfCounts(std::uint64_t quota, std::uint64_t period) {
  if (quota == 0 || period == 0) return 0;
  const std::uint64_t processors = quota / period + (quota % period != 0 ? 1 : 0);
  return processors < std::numeric_limits<unsigned>::max() ? static_cast<unsigned>(processors)
                                                           : std::numeric_limits<unsigned>::max();
}

// Reads a quota file into `buffer` and hands back its text.
std::string_view ReadQuotaFile(ReadSmallFile read, const char* file_name, char* buffer,
                               std::size_t capacity) {
  return std::string_view(buffer, read(file_name, buffer, capacity));
}

// `folder` + `path` + `file` as a C string in `name`; false when too long.
bool JoinName(std::string_view folder, std::string_view path, std::string_view file, char* name,
              std::size_t capacity) {
  if (folder.size() + path.size() + file.size() >= capacity) return false;
  char* end = name;
  for (const std::string_view part : {folder, path, file}) {
    if (part.empty()) continue;  // whose data may be no pointer at all
    std::memcpy(end, part.data(), part.size());
    end += part.size();
  }
  *end = '\0';
  return true;
}

// Whether a comma-separated list of controllers names `controller`.
bool HasController(std::string_view controllers, std::string_view controller) {
  while (!controllers.empty()) {
    const std::size_t comma = controllers.find(',');
    if (controllers.substr(0, comma) == controller) return true;
    if (comma == std::string_view::npos) break;
    controllers.remove_prefix(comma + 1);
  }
  return false;
}

// The fewest processors that the group at `path` and the groups above it
// allow, in the hierarchy mounted at `mount` (cgroup v2 when `v2`).
unsigned ProcessorsOfGroup(std::string_view mount, std::string_view path, bool v2,
                           ReadSmallFile read) {
  unsigned fewest = 0;
  if (path == "/") path = {};
  for (;;) {
    char name[4096];
    char quota_text[64];
    unsigned processors = 0;
    if (v2) {
      if (JoinName(mount, path, "/cpu.max", name, sizeof name)) {
        processors = ProcessorsOfCpuMax(ReadQuotaFile(read, name, quota_text, sizeof quota_text));
      }
    } else {
      char period_text[64];
      if (JoinName(mount, path, "/cpu.cfs_quota_us", name, sizeof name)) {
        const std::string_view quota = ReadQuotaFile(read, name, quota_text, sizeof quota_text);
        if (!quota.empty() && JoinName(mount, path, "/cpu.cfs_period_us", name, sizeof name)) {
          processors = ProcessorsOfCfsQuota(
              quota, ReadQuotaFile(read, name, period_text, sizeof period_text));
        }
      }
    }
    if (processors != 0 && (fewest == 0 || processors < fewest)) fewest = processors;
    if (path.empty()) return fewest;
    path = path.substr(0, path.rfind('/'));
  }
}

}  // namespace

unsigned ProcessorsOfCpuMax(std::string_view cpu_max) {
  cpu_max = Trimmed(cpu_max);
  const std::size_t space = cpu_max.find(' ');
  const std::string_view quota = cpu_max.substr(0, space);
  const std::string_view period =
      space == std::string_view::npos ? std::string_view() : cpu_max.substr(space + 1);
  std::uint64_t quota_count = 0;
  std::uint64_t period_count = 0;
  if (!ParseCount(quota, &quota_count) || !ParseCount(period, &period_count)) return 0;
  return ProcessorsOfCounts(quota_count, period_count);
}

unsigned ProcessorsOfCfsQuota(std::string_view quota, std::string_view period) {
  std::uint64_t quota_count = 0;
  std::uint64_t period_count = 0;
  if (!ParseCount(Trimmed(quota), &quota_count) || !ParseCount(Trimmed(period), &period_count)) {
    return 0;
  }
  return ProcessorsOfCounts(quota_count, period_count);
}

unsigned ProcessorsOfCgroups(std::string_view cgroups, ReadSmallFile read) {
  unsigned fewest = 0;
  while (!cgroups.empty()) {
    const std::size_t end = cgroups.find('\n');
    const std::string_view line = cgroups.substr(0, end);
    cgroups.remove_prefix(end == std::string_view::npos ? cgroups.size() : end + 1);
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (path.empty() || path.front() != '/') continue;
    unsigned processors = 0;
    if (id == "0" && controllers.empty()) {
      processors = ProcessorsOfGroup("/sys/fs/cgroup", path, true, read);
    } else if (HasController(controllers, "cpu")) {
      char mount[256];
      if (JoinName("/sys/fs/cgroup/", controllers, "", mount, sizeof mount)) {
        processors = ProcessorsOfGroup(mount, path, false, read);
      }
    }
    if (processors != 0 && (fewest == 0 || processors < fewest)) fewest = processors;
  }
  return fewest;
}

}  // namespace tablecore::platform
