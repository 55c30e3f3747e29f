/*
 * Pairs a built program's path with the name its reports carry, runs it through RunProgram, and
 * checks a result against the two ways a run can end: completed (status 0, the closing line, empty
 * standard error) or failed (status 1, one parsed error report). DescribeEnd builds the message
 * attached to each failed expectation, so a mismatch shows the status or signal and what was
 * written to standard error.
 */
#include "tablecore/testing/tested_program.h"

#include <gtest/gtest.h>

#include <utility>

namespace tablecore::testing {

TestedProgram::TestedProgram(std::string path, std::string_view target_name)
    : path_(std::move(path)), report_name_(ProgramFileName(target_name)) {}

RunResult TestedProgram::Run(const ScratchDir& dir, const RunOptions& options) const {
  return RunProgram(path_, dir, options);
}

std::string DescribeEnd(const RunResult& result) {
  // The signal is checked first because exit_status is -1 whenever a signal ended the run.
  std::string text = result.signal != 0 ? "ended by signal " + std::to_string(result.signal)
                                        : "exit status " + std::to_string(result.exit_status);
  // A long standard error (what filled a pipe, a huge message) is shown by
  // its ends.
  const std::string& error = result.standard_error;
  constexpr std::size_t kShown = 2048;
  // Up to 4096 bytes are shown whole; 10000 bytes show the size, the first 2048 and the last 2048,
  // each quoted and escaped by PrintToString.
  if (error.size() <= 2 * kShown) {
    return text + ", standard error " + ::testing::PrintToString(error);
  }
  return text + ", standard error of " + std::to_string(error.size()) + " bytes, starting " +
         ::testing::PrintToString(error.substr(0, kShown)) + " and ending " +
         ::testing::PrintToString(error.substr(error.size() - kShown));
}

void TestedProgram::ExpectReport(const RunResult& result, std::string_view kind,
                                 std::string_view message_line,
                                 std::string_view standard_output) const {
  EXPECT_EQ(result.exit_status, 1) << DescribeEnd(result);
  EXPECT_EQ(result.standard_output, standard_output) << DescribeEnd(result);
  const auto report = ParseErrorReport(result.standard_error);
  // ASSERT returns before report is dereferenced; the status and output checks above have already
  // been recorded.
  ASSERT_TRUE(report) << "no single error report: " << DescribeEnd(result);
  EXPECT_EQ(report->kind, kind);
  EXPECT_EQ(report->program, report_name_);
  // The expected line passes through ConsoleText because on Windows the program writes its report
  // in the console's code page.
  EXPECT_EQ(report->message, ConsoleText(message_line));
}

void TestedProgram::ExpectCompleted(const RunResult& result, std::string_view closing_line) const {
  EXPECT_EQ(result.exit_status, 0) << DescribeEnd(result);
  EXPECT_EQ(result.standard_output, closing_line) << DescribeEnd(result);
  EXPECT_EQ(result.standard_error, "");
}

}  // namespace tablecore::testing
