// Each converter's whole run, inside the test program, with one call to the
// operating system (or one allocation) failing: for every call the run
// makes, in turn. Each run must end in the report that the failed call
// calls for, or complete as a run without the failure does; either way no
// table may hold a line the run had not handled, nor lack one it had
// written before the failure, nor be cut inside a line (but where a write
// of it failed), and the two skill tables must hold the same lines. The
// fixtures are read by one thread, and in parts on helper threads.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/frame_faults_support.h"

namespace {

using namespace frame_faults;

struct Reading {
  std::string_view name;
  tablecore::FrameSettings settings;
};

TEST(FrameFaultsTest, EveryFailedCallEndsInItsReportOrACompletedRun) {
  tablecore::FrameSettings one_thread;
  one_thread.least_size_for_parts = UINT64_MAX;
  tablecore::FrameSettings parts;
  parts.least_size_for_parts = 0;
  parts.part_size = 1024;
  parts.helpers = 2;
  for (const Converter& converter : Converters()) {
    for (const Reading& reading : {Reading{"one thread", one_thread}, Reading{"parts", parts}}) {
      SCOPED_TRACE(std::string(converter.name) + ", " + std::string(reading.name));
      ScratchDir dir;
      dir.WriteFile(converter.data_file, converter.data);
      faults::Tally tally;
      const Outcome clean = RunInProcess(converter, dir, reading.settings, 0, &tally);
      ASSERT_EQ(clean.status, 0) << clean.error;
      ASSERT_EQ(clean.output, tablecore::testing::kFinishedLine);
      ASSERT_GT(LineCount(clean.tables[0]), 40u);
      std::map<Call, int> failed;
      std::uint64_t failing_call = 1;
      // Until the run makes fewer calls than the number of the failing one
      // (with helpers the number of calls varies a little from run to run).
      for (;; ++failing_call) {
        SCOPED_TRACE("call " + std::to_string(failing_call));
        const Outcome outcome =
            RunInProcess(converter, dir, reading.settings, failing_call, &tally);
        ExpectSound(outcome, clean, tally);
        if (!tally.failed) break;
        ++failed[tally.failed_call];
        if (::testing::Test::HasFailure()) return;
      }
      std::string tried;
      for (const auto& [call, count] : failed) {
        tried += " " + std::string(faults::CallName(call)) + " " + std::to_string(count);
      }
      std::cout << converter.name << ", " << reading.name << ": " << failing_call - 1
                << " failure points:" << tried << "\n";
      // The calls every run makes (on Windows a file is locked by the way
      // it is opened).
      for (const Call call : {Call::kOpen, Call::kRead, Call::kWrite, Call::kClose, Call::kLock,
                              Call::kStatus, Call::kAllocation}) {
#if defined(_WIN32)
        if (call == Call::kLock) continue;
#endif
        EXPECT_GT(failed[call], 0) << faults::CallName(call);
      }
      if (reading.settings.helpers.value_or(0) > 0) {
        EXPECT_GT(failed[Call::kReadAt], 0);
        EXPECT_GT(failed[Call::kThreadStart], 0);
      }
    }
  }
}

}  // namespace
