// The skill converter starts helper threads only for the processors that its
// process may use: under an affinity mask of one processor (what `taskset -c
// N` sets) it starts none, with more one for each but one. The name table is
// a named pipe that the test reads only once it has counted the threads: the
// converter is then held in a write of that table, while the parts of a data
// file over 1 MiB, and their helpers, are still at work.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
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

// The converter's threads while it writes its name table, of
// `records` records whose names are each 20,000 characters long.
std::size_t ThreadsWhileWriting(int records) {
  ScratchDir dir;
  tablecore::testing::Fifo names(dir, "skill_pch.txt");
  std::u16string record(kExampleRecord);
  record.replace(record.find(u"[s_test]"), 8, u"[" + std::u16string(20'000, u's') + u"]");
  std::u16string text;
  for (int i = 0; i < records; ++i) text += record + u"\r\n";
  dir.WriteFile("skilldata.txt", tablecore::testing::WithBom(text));
  std::size_t threads = 0;
  const RunResult result = kAbilitycodes.Run(dir, {.during_run = [&](int pid) {
                                               // The pipe is full: the converter
                                               // waits to write more.
                                               tablecore::testing::WaitUntilAsleep(pid);
                                               threads = ThreadsOf(pid);
                                               (void)names.ReadUntilEnded(pid);
                                             }});
  kAbilitycodes.ExpectCompleted(result);
  return threads;
}

// Over 2 MiB of records, read in parts: with helpers to be had, the
// converter starts them. A file under 1 MiB is read by one thread, which
// shows the threads of the program alone (and of an emulator that runs it).
TEST(AbilitycodesTest, StartsHelpersOnlyForTheProcessorsItMayUse) {
  constexpr int kFewRecords = 10;
  constexpr int kManyRecords = 60;
  const std::size_t helpers = tablecore::HelpersForProcessors();
  if (helpers == 0) GTEST_SKIP() << "this process may use one processor only";
  const std::size_t alone = ThreadsWhileWriting(kFewRecords);
  EXPECT_EQ(ThreadsWhileWriting(kManyRecords), alone + helpers);
  const tablecore::testing::NarrowedAffinity one(1);
  ASSERT_TRUE(one.narrowed());
  EXPECT_EQ(ThreadsWhileWriting(kManyRecords), alone);
}

}  // namespace
}  // namespace abilitycodes
