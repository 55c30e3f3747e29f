// The whole frame of each converter in a child process, each allocation
// failing as the system's allocator fails, through the frame's new-handler.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "tests/frame_faults_support.h"

namespace {

using namespace frame_faults;

// The same runs in a child process, each allocation failing as the system's
// allocator fails, through the frame's new-handler: where the run cannot go
// on without the memory, it stops every helper and ends the process at once
// with its report. Other calls fail as above. The child writes down what was
// counted when its run returns; a child that never returned was ended by the
// handler, after a failed allocation.
TEST(FrameFaultsTest, ExhaustedMemoryThatTheRunCannotDoWithoutEndsItAtOnce) {
  tablecore::FrameSettings parts;
  parts.least_size_for_parts = 0;
  parts.part_size = 1024;
  parts.helpers = 2;
  for (const Converter& converter : Converters()) {
    SCOPED_TRACE(std::string(converter.name));
    ScratchDir dir;
    dir.WriteFile(converter.data_file, converter.data);
    faults::Tally tally;
    const Outcome clean = RunInProcess(converter, dir, parts, 0, &tally);
    ASSERT_EQ(clean.status, 0) << clean.error;
    int ended_by_handler = 0;
    for (std::uint64_t failing_call = 1;; ++failing_call) {
      SCOPED_TRACE("call " + std::to_string(failing_call));
      for (const char* table : converter.tables) std::filesystem::remove(dir.PathOf(table));
      std::filesystem::remove(dir.PathOf("tally"));
      std::cout.flush();
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        const int input = ::open("/dev/null", O_RDONLY);
        const int output = ::open(dir.PathOf("output").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int error = ::open(dir.PathOf("error").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (input < 0 || output < 0 || error < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(99);
        ::dup2(input, STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(error, STDERR_FILENO);
        faults::SetAllocationFailure(faults::AllocationFailure::kThroughHandler);
        faults::Arm(failing_call);
        const int status = converter.run(converter, parts);
        const faults::Tally counted = faults::Disarm();
        const std::string text = std::to_string(counted.failed) + " " +
                                 std::to_string(static_cast<int>(counted.failed_call));
        const int tally_file = ::open("tally", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (tally_file < 0 || ::write(tally_file, text.data(), text.size()) < 0) ::_exit(98);
        ::_exit(status);
      }
      int wait_status = 0;
      ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
      ASSERT_TRUE(WIFEXITED(wait_status)) << "the run ended by signal " << WTERMSIG(wait_status);
      Outcome outcome;
      outcome.status = WEXITSTATUS(wait_status);
      outcome.output = dir.ReadFile("output");
      outcome.error = dir.ReadFile("error");
      for (const char* table : converter.tables) {
        outcome.tables.push_back(dir.Exists(table) ? dir.ReadFile(table) : std::string());
      }
      faults::Tally counted;
      if (dir.Exists("tally")) {
        int failed = 0;
        int call = 0;
        std::istringstream(dir.ReadFile("tally")) >> failed >> call;
        counted.failed = failed != 0;
        counted.failed_call = static_cast<Call>(call);
      } else {
        counted.failed = true;
        counted.failed_call = Call::kAllocation;
        ++ended_by_handler;
      }
      ExpectSound(outcome, clean, counted);
      if (!counted.failed || ::testing::Test::HasFailure()) break;
    }
    EXPECT_GT(ended_by_handler, 0);
    std::cout << converter.name << ": " << ended_by_handler
              << " runs ended by exhausted memory from inside the allocator\n";
  }
}

}  // namespace
