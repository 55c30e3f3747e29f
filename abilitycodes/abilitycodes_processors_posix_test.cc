// The skill converter starts helper threads only for the processors that its
// process may use: under an affinity mask of one processor (what `taskset -c
// N` sets) it starts none, with more one for each but one. The data comes
// through a named pipe: the converter then converts batches of records on
// helpers that it keeps until it exits, so they can be counted while it waits
// for Enter (the helpers that read a regular file in parts are gone by then).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>

#include "abilitycodes/abilitycodes_test_support.h"
#include "tablecore/ordered_jobs.h"
#include "tablecore/testing/expectations.h"
#include "tablecore/testing/posix_fixtures.h"

namespace abilitycodes {
namespace {

using tablecore::testing::RunResult;
using tablecore::testing::ScratchDir;
using tablecore::testing::StreamKind;

// The threads of a process now.
std::size_t ThreadsOf(int pid) {
  std::size_t threads = 0;
  for (const auto& task :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    (void)task;
    ++threads;
  }
  return threads;
}

// Waits until the converter has closed its tables, which it holds locked
// while it writes them: it then waits for Enter. Where files take no locks,
// the wait ends at once.
void WaitUntilTablesClosed(const ScratchDir& dir) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const std::string table = dir.PathOf("skill_pch2.txt");
  for (;;) {
    const int fd = ::open(table.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      ::close(fd);
      if (!held) return;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the tables stay open";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The converter's threads while it waits for Enter after `records` example
// records, which reach it through a named pipe.
std::size_t ThreadsAtTheEnd(int records) {
  ScratchDir dir;
  tablecore::testing::Fifo data(dir, "skilldata.txt");
  std::u16string text;
  for (int i = 0; i < records; ++i) text += std::u16string(kExampleRecord) + u"\r\n";
  std::size_t threads = 0;
  // Enter comes once the threads are counted.
  const RunResult result = RunConverter(dir, {.standard_input = "\n",
                                              .input = StreamKind::kNonBlockingPipe,
                                              .during_run = [&](int pid) {
                                                data.Write(tablecore::testing::WithBom(text));
                                                data.WaitUntilDrained(pid);
                                                data.Close();
                                                WaitUntilTablesClosed(dir);
                                                threads = ThreadsOf(pid);
                                              }});
  tablecore::testing::ExpectCompleted(result);
  return threads;
}

// The test's thread, and so every program it starts, runs on the first
// processor of its affinity mask until this goes.
class OnOneProcessor {
 public:
  OnOneProcessor() {
    if (::sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    narrowed_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~OnOneProcessor() {
    if (narrowed_) {
      EXPECT_EQ(::sched_setaffinity(0, sizeof saved_, &saved_), 0);
    }
  }
  OnOneProcessor(const OnOneProcessor&) = delete;
  OnOneProcessor& operator=(const OnOneProcessor&) = delete;
  [[nodiscard]] bool narrowed() const { return narrowed_; }

 private:
  cpu_set_t saved_;
  bool narrowed_ = false;
};

// Over 2 MiB of records, some batches of them: with helpers to be had, the
// converter starts them. A file of no records gives it no batch to start
// them for, which shows the threads of the program alone (and of an emulator
// that runs it).
TEST(AbilitycodesTest, StartsHelpersOnlyForTheProcessorsItMayUse) {
  constexpr int kManyRecords = 4000;
  ASSERT_GE(std::size_t{kManyRecords} * 2 * kExampleRecord.size(), std::size_t{2} << 20);
  const std::size_t helpers = tablecore::HelpersForProcessors();
  if (helpers == 0) GTEST_SKIP() << "this process may use one processor only";
  const std::size_t alone = ThreadsAtTheEnd(0);
  EXPECT_EQ(ThreadsAtTheEnd(kManyRecords), alone + helpers);
  const OnOneProcessor one;
  ASSERT_TRUE(one.narrowed());
  EXPECT_EQ(ThreadsAtTheEnd(kManyRecords), alone);
}

}  // namespace
}  // namespace abilitycodes
