// Test support shared by every test of the project: the fixed bytes of data
// and table files, the closing lines, the parts of an error report, and
// checks of raised errors. Runs of built programs are checked through
// their TestedProgram (tested_program.h).
#ifndef TABLECORE_TESTING_EXPECTATIONS_H_
#define TABLECORE_TESTING_EXPECTATIONS_H_

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "tablecore/errors.h"
#include "tablecore/testing/program_runner.h"

namespace tablecore::testing {

using namespace std::string_view_literals;

inline constexpr std::string_view kBom = "\xFF\xFE"sv;
inline constexpr std::string_view kLineEnd = "\r\0\n\0"sv;

// The closing lines a completed run prints.
inline constexpr std::string_view kFinishedLine = "Finished.\r\n";
[[nodiscard]] std::string ClosingErrorLine(int line);

// UTF-16LE bytes of text, to build fixtures readably: Utf16Le(u"[cup]\t42").
[[nodiscard]] std::string Utf16Le(std::u16string_view text);

// A UTF-16LE file as an editor writes it: the mark FF FE, then the text.
[[nodiscard]] std::string WithBom(std::u16string_view text);

// A table file: the mark, then each line with its line break.
[[nodiscard]] std::string Table(std::initializer_list<std::u16string_view> lines);

// Compares byte strings; large ones are not printed whole.
void ExpectSameBytes(const std::string& actual, const std::string& expected);

// The parts of an error report, when standard error holds exactly one:
// "Exception <kind> in module <program> at <eight hex digits>." CR LF,
// the message line, CR LF, and an empty line.
struct ErrorReport {
  std::string kind;
  std::string program;
  std::string message;  // with its final full stop
};
[[nodiscard]] std::optional<ErrorReport> ParseErrorReport(const std::string& standard_error);

// Runs `action` and checks that it raises a RunError of this kind and
// message (without the report's added full stop).
template <typename Action>
void ExpectRunError(Action&& action, ErrorKind kind, std::string_view message) {
  try {
    action();
    ADD_FAILURE() << "no error raised; expected " << ErrorKindName(kind) << " " << message;
  } catch (const RunError& error) {
    EXPECT_EQ(ErrorKindName(error.kind()), ErrorKindName(kind)) << error.message();
    EXPECT_EQ(error.message(), message);
  }
}

}  // namespace tablecore::testing

#endif  // TABLECORE_TESTING_EXPECTATIONS_H_
