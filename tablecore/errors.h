// Error kinds that stop a run, and the functions that raise them.
//
// Errors are raised as RunError exceptions and caught only by the run frame,
// which reports them and ends the program with exit status 1. Each error
// remembers the code address that raised it, for the report's offset.
#ifndef TABLECORE_ERRORS_H_
#define TABLECORE_ERRORS_H_

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>

namespace tablecore {

enum class ErrorKind {
  FileError,
  ConvertError,
  GeneralError,
  FloatInvalidError,
  FloatOverflowError,
  MemoryError,
};

// The kind's name as the error report shows it ("FileError", ...).
[[nodiscard]] std::string_view ErrorKindName(ErrorKind kind);

class RunError : public std::exception {
 public:
  RunError(ErrorKind kind, std::string message, const void* place, int code = 0);

  [[nodiscard]] ErrorKind kind() const { return kind_; }
  // UTF-8 text, without the full stop that the report may add.
  [[nodiscard]] const std::string& message() const { return message_; }
  // The code address that raised the error (inside the caller of Raise*).
  [[nodiscard]] const void* place() const { return place_; }
  // For FileError: the operating system's error code; 0 for other kinds.
  [[nodiscard]] int code() const { return code_; }

  [[nodiscard]] const char* what() const noexcept override { return message_.c_str(); }

 private:
  ErrorKind kind_;
  std::string message_;
  const void* place_;
  int code_;
};

// Raises an error of the given kind; the message is UTF-8.
[[noreturn]] void RaiseError(ErrorKind kind, std::string message);

// Raises ConvertError "'<text>' is not a valid <what> value", the text
// quoted up to its first NUL, which ends a value's text. No more of it is
// quoted than the report can show: the report shows at most 1023
// characters, and 2048 code units hold at least 1024 of them, so a text of
// many megabytes costs no copy of its size and the report stays the same.
[[noreturn]] void RaiseConvertError(std::u16string_view text, std::string_view what);

// Raises FileError with the operating system's error code; the message
// follows from the code.
[[noreturn]] void RaiseFileError(int code);

// Whether an error is a FileError for a file that does not exist.
[[nodiscard]] bool IsMissingFile(const RunError& error);

// The error report for a raised error, exactly as written to standard error:
// "Exception <kind> in module <program> at <offset>." CR LF, the message with
// a "." added when it lacks one, CR LF, and one more CR LF. The offset has
// eight upper-case hexadecimal digits, more when it needs them. Texts over
// kReportCharacters characters are cut before the final CR LF. With
// mask_controls (standard error is a terminal), every control character of
// the program name and the message (U+0000 to U+001F, U+007F to U+009F) is
// written as "?", so that data cannot move the cursor, retitle the window or
// clear the screen.
inline constexpr std::size_t kReportCharacters = 1023;
// The bytes that hold any report: four to a character, and the final CR LF.
inline constexpr std::size_t kReportBufferSize = 4 * kReportCharacters + 2;
struct ReportParts {
  std::string_view kind_name;
  std::string_view program_name;
  std::uintptr_t offset = 0;
  std::string_view message;
  bool mask_controls = false;
};
// Forms the report in `buffer` without allocating, so that it can be
// written when memory is exhausted; returns it.
[[nodiscard]] std::string_view FormatErrorReportInto(const ReportParts& parts,
                                                     std::span<char, kReportBufferSize> buffer);
[[nodiscard]] std::string FormatErrorReport(std::string_view kind_name,
                                            std::string_view program_name, std::uintptr_t offset,
                                            std::string_view message, bool mask_controls = false);

}  // namespace tablecore

#endif  // TABLECORE_ERRORS_H_
