// Test support: a built program that end-to-end tests run, and the checks
// of how a run of it ended.
#ifndef TABLECORE_TESTING_TESTED_PROGRAM_H_
#define TABLECORE_TESTING_TESTED_PROGRAM_H_

#include <string>
#include <string_view>

#include "tablecore/testing/expectations.h"
#include "tablecore/testing/program_runner.h"

namespace tablecore::testing {

// A built program under test: its path (the test's <TARGET>_PATH
// definition) and the name it gives itself in a report, which is
// ProgramFileName of its build target.
class TestedProgram {
 public:
  TestedProgram(std::string path, std::string_view target_name);

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const std::string& report_name() const { return report_name_; }

  // Runs the program with the scratch directory as its current directory
  // (see RunProgram).
  [[nodiscard]] RunResult Run(const ScratchDir& dir, const RunOptions& options = {}) const;

  // Checks that a run ended on the failure path: exit status 1, exactly one
  // report on standard error, naming this program, of this kind and message
  // line (UTF-8, with its full stop), and `standard_output` printed: nothing,
  // unless the failure came after the closing line.
  void ExpectReport(const RunResult& result, std::string_view kind, std::string_view message_line,
                    std::string_view standard_output = "") const;

  // Checks that a run completed: exit status 0, this closing line, nothing on
  // standard error.
  void ExpectCompleted(const RunResult& result,
                       std::string_view closing_line = kFinishedLine) const;

 private:
  std::string path_;
  std::string report_name_;
};

// How a run ended, for a failure message: its exit status or signal and
// everything it wrote to standard error.
[[nodiscard]] std::string DescribeEnd(const RunResult& result);

}  // namespace tablecore::testing

#endif  // TABLECORE_TESTING_TESTED_PROGRAM_H_
