// How datacheck shows its findings and its summary of each file: lines in
// the form compilers use, or JSON Lines for scripts and editors.
#ifndef DATACHECK_OUTPUT_H_
#define DATACHECK_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "datacheck/checker.h"

namespace datacheck {

struct OutputStyle {
  bool json = false;
  // Quoted data longer than this many characters is cut, with "..." after it.
  std::size_t quote_limit = 60;
};

// "FILE:LINE:COLUMN: error: MESSAGE" and a line break, or one JSON object.
// Control characters in quoted data are shown escaped ("\t", "\x1B").
[[nodiscard]] std::string FormatFinding(std::string_view file, const Finding& finding,
                                        const OutputStyle& style);

// One line (or JSON object) for the whole file: its lines and records, what
// the converter writes and prints, and the numbers of errors and warnings;
// `unlisted` findings were counted but not listed.
[[nodiscard]] std::string FormatSummary(std::string_view file, DataKind kind,
                                        const Prediction& prediction, std::uint64_t unlisted,
                                        const OutputStyle& style);

// A file's name as the text output shows it: control characters escaped
// ("\x1B"), everything else, backslashes included, as it stands.
[[nodiscard]] std::string ShowFileName(std::string_view name);

// A JSON string literal of UTF-8 text.
[[nodiscard]] std::string JsonString(std::string_view text);

}  // namespace datacheck

#endif  // DATACHECK_OUTPUT_H_
