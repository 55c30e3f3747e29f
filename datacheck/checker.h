// Finds the problems of a data file before a conversion: reads the file as
// the converters read it, has the converters' own code decide what each line
// gives, and tells where the text an editor shows and what the converter
// makes of it part company.
#ifndef DATACHECK_CHECKER_H_
#define DATACHECK_CHECKER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tablecore/line_reader.h"

namespace datacheck {

enum class DataKind { kItem, kNpc, kSkill };

// The kind a data file's name stands for ("itemdata.txt", ...), compared
// without its folder; none for any other name.
[[nodiscard]] std::optional<DataKind> KindOfFileName(std::string_view path);
// "item", "npc", "skill".
[[nodiscard]] std::optional<DataKind> KindOfWord(std::string_view word);
[[nodiscard]] std::string_view KindWord(DataKind kind);
// The converter that reads data of this kind, and its data file's name.
[[nodiscard]] std::string_view ConverterName(DataKind kind);
[[nodiscard]] std::string_view DataFileName(DataKind kind);
// The record keyword of that kind's converter, as the UTF-16LE bytes its
// keyword test compares.
[[nodiscard]] std::string_view RecordKeyword(DataKind kind);

enum class Severity { kError, kWarning };

struct Finding {
  Severity severity = Severity::kError;
  // The line an editor shows (lines end at the character U+000A), from 1,
  // and the column in UTF-16 code units, from 1.
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  // A short name of the rule ("name-end", "duplicate-name", ...).
  std::string rule;
  // UTF-8 text. Data quoted in it is between the markers kQuoteStart and
  // kQuoteEnd, so that the output can shorten and escape it.
  std::string message;
  // The converter stops here: its run ends at this line, with its closing
  // error line or its error report.
  bool stops = false;
};

// Quoted data in a message: the text between these two marks (U+E000 and
// U+E001 in UTF-8, which the message itself never holds).
inline constexpr std::string_view kQuoteStart = "\xEE\x80\x80";
inline constexpr std::string_view kQuoteEnd = "\xEE\x80\x81";

// What the converter would do with the whole file.
struct Prediction {
  // Lines of the file as an editor counts them, and records (lines that
  // pass the converter's keyword test, as the converter reads them).
  std::uint64_t lines = 0;
  std::uint64_t records = 0;
  // Lines written to each table.
  std::uint64_t table_lines = 0;
  // The closing line ("Finished." or "Error found in file at line N."), or,
  // when the run ends with an error report, the report's kind and message
  // (with its full stop).
  std::string closing;
  bool reports_error = false;
  std::string report_kind;
  // The editor line at which the converter stops or fails, if it does.
  std::optional<std::uint64_t> stop_line;
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  // Findings counted but not handed on (see CheckSettings::max_listed).
  std::uint64_t unlisted = 0;
};

struct CheckSettings {
  // A regular file of at least this size is read in parts of `part_size`
  // bytes, several at once: by `helpers` threads beside the calling one, by
  // default one for each other processor the process may use.
  bool in_parts = true;
  std::uint64_t least_size_for_parts = 2 * 1024 * 1024;
  std::size_t part_size = 1024 * 1024;
  std::optional<std::size_t> helpers;
  // The most findings handed on; the rest are only counted (in
  // Prediction::unlisted), and none of them is held in memory.
  std::optional<std::uint64_t> max_listed;
};

// Reads the data that `reader` was opened on, to its end, handing each
// finding to on_finding in the order of the lines, and returns the
// prediction. Raises tablecore::RunError (FileError) when the data cannot be
// read.
[[nodiscard]] Prediction CheckData(tablecore::LineReader& reader, DataKind kind,
                                   const std::function<void(const Finding&)>& on_finding,
                                   const CheckSettings& settings = {});

// The same for data held in memory (the bytes are changed while reading).
[[nodiscard]] Prediction CheckBytes(std::string bytes, DataKind kind,
                                    const std::function<void(const Finding&)>& on_finding);

}  // namespace datacheck

#endif  // DATACHECK_CHECKER_H_
