// The differential check of the data checker: the converter of a kind runs
// its whole frame inside the test program on a data file, and what it did
// (the table lines it wrote, its closing line or its error report, and the
// line where its reading loop ended, found from its results with the
// converters' own line reader) must be exactly what the checker predicts
// for the same bytes, read at once and read in parts. Shared by the
// differential test and the fuzz target.
#ifndef DATACHECK_DIFFERENTIAL_TEST_SUPPORT_H_
#define DATACHECK_DIFFERENTIAL_TEST_SUPPORT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "abilitycodes/skill_converter.h"
#include "datacheck/checker.h"
#include "namecodes/name_code_converter.h"
#include "tablecore/byte_strings.h"
#include "tablecore/errors.h"
#include "tablecore/line_reader.h"
#include "tablecore/platform_faults.h"
#include "tablecore/run_frame.h"
#include "tablecore/utf16.h"

namespace datacheck::differential {

// What a converter's run left: read back from its tables and its console.
struct ConverterRun {
  int status = -1;
  // Lines written to each table (both skill tables hold as many).
  std::uint64_t table_lines = 0;
  // The closing line without its CR LF, or the error report's message line.
  std::string closing;
  bool reports_error = false;
  std::string report_kind;
  // The report was cut at its longest (kReportCharacters characters, its
  // header included): `closing` holds the start of the message line. Where
  // it is cut depends on the name of the program that runs the frame.
  bool report_cut = false;
  // What in the run's output is not as a run leaves it, if anything.
  std::string trouble;
};

inline std::vector<std::string> TableNames(DataKind kind) {
  switch (kind) {
    case DataKind::kItem:
      return {"item_pch.txt"};
    case DataKind::kNpc:
      return {"npc_pch.txt"};
    case DataKind::kSkill:
      break;
  }
  return {"skill_pch.txt", "skill_pch2.txt"};
}

inline void WriteWholeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The line breaks of a table: CR LF as code units, 0D 00 0A 00 at an even
// place (the mark FF FE takes the first two bytes).
inline std::uint64_t TableLineCount(std::string_view table) {
  std::uint64_t lines = 0;
  for (std::size_t at = 0; at + 4 <= table.size(); at += 2) {
    if (table.compare(at, 4, std::string_view("\x0D\x00\x0A\x00", 4)) == 0) ++lines;
  }
  return lines;
}

// Runs the whole frame of the converter of `kind` in `folder`, on the data
// file that stands there under the converter's name, with its console held
// in memory and the programs' own settings.
inline ConverterRun RunConverter(DataKind kind, const std::filesystem::path& folder) {
  namespace faults = tablecore::platform::faults;
  const std::vector<std::string> tables = TableNames(kind);
  for (const std::string& table : tables) std::filesystem::remove(folder / table);
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  faults::Console console;
  faults::UseConsole(&console);
  const tablecore::FrameSettings settings;
  ConverterRun run;
  switch (kind) {
    case DataKind::kItem:
      run.status =
          tablecore::RunFrame("itemdata.txt", {"item_pch.txt"},
                              tablecore::IndependentLines(namecodes::ConvertItemLine), settings);
      break;
    case DataKind::kNpc:
      run.status =
          tablecore::RunFrame("npcdata.txt", {"npc_pch.txt"},
                              tablecore::IndependentLines(namecodes::ConvertNpcLine), settings);
      break;
    case DataKind::kSkill: {
      abilitycodes::SkillConverter converter;
      run.status = tablecore::RunFrame("skilldata.txt", {"skill_pch.txt", "skill_pch2.txt"},
                                       converter.Handlers(), settings);
      break;
    }
  }
  faults::UseConsole(nullptr);
  std::filesystem::current_path(previous);

  for (std::size_t i = 0; i < tables.size(); ++i) {
    const std::optional<std::string> table = ReadWholeFile(folder / tables[i]);
    if (!table) {
      run.trouble += "no table " + tables[i] + "; ";
      continue;
    }
    const std::uint64_t lines = TableLineCount(*table);
    if (i == 0) {
      run.table_lines = lines;
    } else if (lines != run.table_lines) {
      run.trouble += "the tables hold " + std::to_string(run.table_lines) + " and " +
                     std::to_string(lines) + " lines; ";
    }
  }
  if (run.status == 0) {
    // One closing line, nothing on standard error.
    const std::size_t end = console.output.find("\r\n");
    if (end == std::string::npos || end + 2 != console.output.size() || !console.error.empty()) {
      run.trouble +=
          "a completed run printed '" + console.output + "' and '" + console.error + "'; ";
    }
    run.closing = console.output.substr(0, end);
  } else if (run.status == 1) {
    // "Exception <kind> in module <program> at <offset>." CR LF, the
    // message line, CR LF, and an empty line; or, cut at its longest, the
    // start of the message line and CR LF.
    static constexpr std::string_view kOpening = "Exception ";
    const std::string& error = console.error;
    const std::size_t kind_end = error.find(' ', kOpening.size());
    const std::size_t header_end = error.find("\r\n");
    const std::size_t message_end =
        header_end == std::string::npos ? std::string::npos : error.find("\r\n", header_end + 2);
    const bool whole = message_end != std::string::npos && error.substr(message_end) == "\r\n\r\n";
    run.report_cut =
        !whole && message_end != std::string::npos && message_end + 2 == error.size() &&
        tablecore::TakeUtf8Characters(error, tablecore::kReportCharacters).size() == message_end;
    if (!error.starts_with(kOpening) || kind_end == std::string::npos ||
        !(whole || run.report_cut) || !console.output.empty()) {
      run.trouble += "a failed run printed '" + console.output + "' and '" + error + "'; ";
    } else {
      run.reports_error = true;
      run.report_kind = error.substr(kOpening.size(), kind_end - kOpening.size());
      run.closing = error.substr(header_end + 2, message_end - header_end - 2);
    }
  } else {
    run.trouble += "exit status " + std::to_string(run.status) + "; ";
  }
  return run;
}

// A line as the converter's reading loop meets it.
struct ReadLine {
  std::uint64_t start = 0;
  bool is_record = false;
  // An empty line that ends the data, after a final line break or as the
  // only line: the NPC converter stops there, but nothing is lost.
  bool empty_at_end = false;
};

inline std::vector<ReadLine> LinesAsRead(std::string bytes, DataKind kind) {
  const std::string_view keyword = RecordKeyword(kind);
  std::vector<ReadLine> lines;
  bool previous_ended_by_line_feed = true;
  tablecore::LineReader reader;
  reader.ReadBytes(bytes.data(), bytes.size());
  reader.ForEachTracedLine(
      [](int) {},
      [&](std::string_view line, const tablecore::LineReader::LineTrace& trace) {
        ReadLine read;
        read.start = trace.start;
        read.is_record = tablecore::HasRecordKeyword(line, keyword);
        read.empty_at_end = previous_ended_by_line_feed && line.empty() &&
                            !trace.ended_by_line_feed && trace.next_byte < 0;
        previous_ended_by_line_feed = trace.ended_by_line_feed;
        lines.push_back(read);
        return true;
      });
  return lines;
}

// The line an editor shows the byte at `offset` on: 1 + the line feeds (the
// code unit U+000A, bytes 0A 00 at an even place) before it.
inline std::uint64_t EditorLineAt(std::string_view bytes, std::uint64_t offset) {
  std::uint64_t line = 1;
  for (std::size_t at = 0; at + 1 < bytes.size() && at < offset; at += 2) {
    if (bytes[at] == '\x0A' && bytes[at + 1] == '\0') ++line;
  }
  return line;
}

// Where the converter's loop ended early or failed, from what it wrote.
struct DerivedStop {
  std::optional<std::uint64_t> line;
  // The stop gives a finding.
  bool has_finding = false;
};

inline DerivedStop DeriveStop(std::string_view bytes, DataKind kind, const ConverterRun& run,
                              const std::vector<ReadLine>& lines) {
  DerivedStop stop;
  const ReadLine* at = nullptr;
  switch (kind) {
    case DataKind::kSkill:
      // Every line read writes one line to each table, but the failing one.
      if (run.reports_error && run.table_lines < lines.size()) at = &lines[run.table_lines];
      break;
    case DataKind::kItem: {
      // Only records write; the first record that does not ends the loop.
      std::uint64_t records = 0;
      for (const ReadLine& line : lines) {
        if (line.is_record && records++ == run.table_lines) {
          at = &line;
          break;
        }
      }
      break;
    }
    case DataKind::kNpc:
      // Every line read writes until the first that does not.
      if (run.table_lines < lines.size()) at = &lines[run.table_lines];
      break;
  }
  // The NPC converter's loop ends at an empty line that ends the data as
  // the data ends: no stop.
  if (at != nullptr && !(kind == DataKind::kNpc && at->empty_at_end)) {
    stop.line = EditorLineAt(bytes, at->start);
    stop.has_finding = true;
  }
  return stop;
}

// A finding as one line of text, for comparing two lists.
inline std::string Describe(const Finding& finding) {
  return std::to_string(finding.line) + ":" + std::to_string(finding.column) + " " +
         (finding.severity == Severity::kError ? "error " : "warning ") + finding.rule +
         (finding.stops ? " (stops) " : " ") + finding.message;
}

inline std::string Describe(const Prediction& p) {
  return "lines " + std::to_string(p.lines) + ", records " + std::to_string(p.records) +
         ", table lines " + std::to_string(p.table_lines) + ", closing '" + p.closing + "'" +
         (p.reports_error ? " reported as " + p.report_kind : std::string()) + ", stop line " +
         (p.stop_line ? std::to_string(*p.stop_line) : std::string("none")) + ", " +
         std::to_string(p.errors) + " errors, " + std::to_string(p.warnings) + " warnings";
}

struct Checked {
  Prediction prediction;
  std::vector<Finding> findings;
};

// How the checker reads the file in parts.
struct PartSettings {
  std::size_t part_size = 64;
  std::size_t helpers = 1;
};

// Checks `bytes` as data of `kind` every way: runs the converter on them in
// `folder` (an empty folder of the test's own) and the checker at once and
// in parts. Returns what disagrees, one sentence each; empty when all of it
// agrees.
inline std::string Disagreements(std::string_view bytes, DataKind kind,
                                 const std::filesystem::path& folder, const PartSettings& parts) {
  std::string problems;
  const auto problem = [&problems](const std::string& text) { problems += text + "\n"; };
  const std::filesystem::path data_path = folder / std::string(DataFileName(kind));
  WriteWholeFile(data_path, bytes);

  const ConverterRun run = RunConverter(kind, folder);
  if (!run.trouble.empty()) problem("converter: " + run.trouble);

  Checked whole;
  whole.prediction = CheckBytes(std::string(bytes), kind, [&whole](const Finding& finding) {
    whole.findings.push_back(finding);
  });
  Checked in_parts;
  {
    tablecore::LineReader reader;
    reader.Open(data_path.string().c_str());
    CheckSettings settings;
    settings.in_parts = true;
    settings.least_size_for_parts = 0;
    settings.part_size = parts.part_size;
    settings.helpers = parts.helpers;
    in_parts.prediction = CheckData(
        reader, kind, [&in_parts](const Finding& finding) { in_parts.findings.push_back(finding); },
        settings);
    reader.Close();
  }

  // Read at once and read in parts, the checker says the same.
  const Prediction& p = whole.prediction;
  if (Describe(p) != Describe(in_parts.prediction)) {
    problem("in parts the prediction is " + Describe(in_parts.prediction) + ", at once " +
            Describe(p));
  }
  for (std::size_t i = 0; i < std::max(whole.findings.size(), in_parts.findings.size()); ++i) {
    const std::string at_once =
        i < whole.findings.size() ? Describe(whole.findings[i]) : std::string("nothing");
    const std::string parted =
        i < in_parts.findings.size() ? Describe(in_parts.findings[i]) : std::string("nothing");
    if (at_once != parted) {
      problem("finding " + std::to_string(i + 1) + " in parts is '" + parted + "', at once '" +
              at_once + "'");
      break;
    }
  }

  // The counts agree with the list.
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  std::vector<std::uint64_t> stop_lines;
  for (const Finding& finding : whole.findings) {
    ++(finding.severity == Severity::kError ? errors : warnings);
    if (finding.stops) stop_lines.push_back(finding.line);
  }
  if (errors != p.errors || warnings != p.warnings) {
    problem("the list holds " + std::to_string(errors) + " errors and " + std::to_string(warnings) +
            " warnings; the prediction counts " + std::to_string(p.errors) + " and " +
            std::to_string(p.warnings));
  }

  // The prediction is what the converter did.
  if (p.table_lines != run.table_lines) {
    problem("the converter wrote " + std::to_string(run.table_lines) + " table lines; predicted " +
            std::to_string(p.table_lines));
  }
  const bool same_closing =
      run.report_cut ? p.closing.starts_with(run.closing) : p.closing == run.closing;
  if (!same_closing || p.reports_error != run.reports_error || p.report_kind != run.report_kind) {
    problem("the converter closed with '" + run.closing + "'" +
            (run.reports_error ? " reported as " + run.report_kind : std::string()) +
            "; predicted '" + p.closing + "'" +
            (p.reports_error ? " reported as " + p.report_kind : std::string()));
  }

  // The converter stopped where the checker says, and one finding says so.
  const std::vector<ReadLine> lines = LinesAsRead(std::string(bytes), kind);
  std::uint64_t records = 0;
  for (const ReadLine& line : lines) records += line.is_record ? 1 : 0;
  if (records != p.records) {
    problem("the reader meets " + std::to_string(records) + " records; predicted " +
            std::to_string(p.records));
  }
  const DerivedStop stop = DeriveStop(bytes, kind, run, lines);
  const auto line_text = [](std::optional<std::uint64_t> line) {
    return line ? "line " + std::to_string(*line) : std::string("no line");
  };
  if (stop.line != p.stop_line) {
    problem("the converter stopped at " + line_text(stop.line) + "; predicted " +
            line_text(p.stop_line));
  }
  const std::size_t wanted_stop_findings = stop.has_finding ? 1 : 0;
  if (stop_lines.size() != wanted_stop_findings ||
      (wanted_stop_findings == 1 && stop_lines[0] != stop.line)) {
    std::string listed;
    for (const std::uint64_t line : stop_lines) listed += " " + std::to_string(line);
    problem("findings that stop the converter are on lines" +
            (listed.empty() ? std::string(" (none)") : listed) + "; it stopped at " +
            line_text(stop.has_finding ? stop.line : std::nullopt));
  }
  return problems;
}

}  // namespace datacheck::differential

#endif  // DATACHECK_DIFFERENTIAL_TEST_SUPPORT_H_
