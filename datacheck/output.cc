/*
 * Turns the checker's findings and per-file predictions into output lines, either text for people
 * or one JSON object per line. Messages mark quoted data between kQuoteStart and kQuoteEnd;
 * ShowMessage replaces those marks with double quotes and passes the data through ShowQuoted,
 * which cuts it to a character limit and, for text, escapes control characters. JSON output leaves
 * that data unescaped and lets JsonString do all the escaping once, so no backslash is doubled.
 * The escaping functions decode UTF-8 themselves with SequenceLength and CodePoint and treat each
 * byte that starts no well-formed sequence as one character of its own.
 */
#include "datacheck/output.h"

#include <cstdio>

namespace datacheck {
namespace {

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray
// continuation byte, which is then shown escaped).
std::size_t SequenceLength(unsigned char lead) {
  // ASCII and continuation bytes (80-BF) both give 1; CodePoint then rejects a lone continuation
  // byte.
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// The code point of a well-formed UTF-8 sequence, or -1.
long CodePoint(std::string_view text, std::size_t at, std::size_t length) {
  if (at + length > text.size()) return -1;
  const auto lead = static_cast<unsigned char>(text[at]);
  if (length == 1) return lead < 0x80 ? lead : -1;
  // The lead keeps 7 - length bits: C3 A9 gives 0xC3 & 0x1F = 3, then 3 << 6 | 0x29 = 0xE9.
  long value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return -1;
    value = value << 6 | (next & 0x3F);
  }
  return value;
}

void AppendEscape(long c, std::string& out) {
  switch (c) {
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  char code[24];
  if (c < 0x100) {
    std::snprintf(code, sizeof code, "\\x%02lX", c);
  } else {
    std::snprintf(code, sizeof code, "\\u%04lX", c);
  }
  out += code;
}

// C0 controls, DEL and the C1 range 80-9F.
bool IsControl(long c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// Quoted data as shown: control characters escaped, cut after `limit`
// characters.
std::string ShowQuoted(std::string_view data, std::size_t limit, bool escape) {
  std::string shown;
  std::size_t characters = 0;
  for (std::size_t at = 0; at < data.size();) {
    // The limit counts characters, an invalid byte as one; "..." is added only when data remains,
    // so data of exactly limit characters is shown whole.
    if (characters == limit) {
      shown += "...";
      break;
    }
    const std::size_t length = SequenceLength(static_cast<unsigned char>(data[at]));
    const long c = CodePoint(data, at, length);
    if (c < 0) {
      // Without escaping, a byte that is not well-formed UTF-8 is left out rather than copied.
      if (escape) AppendEscape(static_cast<unsigned char>(data[at]), shown);
      ++at;
    } else {
      if (escape && (IsControl(c) || c == '\\')) {
        AppendEscape(c, shown);
      } else {
        shown.append(data.substr(at, length));
      }
      at += length;
    }
    ++characters;
  }
  return shown;
}

// The message with its quoted data shown in double quotes.
std::string ShowMessage(std::string_view message, std::size_t limit, bool escape) {
  std::string shown;
  for (;;) {
    const std::size_t start = message.find(kQuoteStart);
    if (start == std::string_view::npos) break;
    const std::size_t end = message.find(kQuoteEnd, start);
    shown += message.substr(0, start);
    // A start mark without an end mark quotes the rest of the message.
    const std::size_t data_end = end == std::string_view::npos ? message.size() : end;
    shown += '"';
    shown += ShowQuoted(
        message.substr(start + kQuoteStart.size(), data_end - start - kQuoteStart.size()), limit,
        escape);
    shown += '"';
    // Drops everything up to the end mark, so the next search starts after it.
    message.remove_prefix(end == std::string_view::npos ? message.size() : end + kQuoteEnd.size());
  }
  shown += message;
  return shown;
}

std::string Plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

// Unlike ShowQuoted, a backslash is kept as it is, so folder separators in a path read as usual;
// only control characters and invalid bytes are escaped, with no length limit.
std::string ShowFileName(std::string_view name) {
  std::string shown;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(name[at]));
    const long c = CodePoint(name, at, length);
    if (c < 0) {
      AppendEscape(static_cast<unsigned char>(name[at]), shown);
      ++at;
      continue;
    }
    if (IsControl(c)) {
      AppendEscape(c, shown);
    } else {
      shown.append(name.substr(at, length));
    }
    at += length;
  }
  return shown;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(text[at]));
    const long c = CodePoint(text, at, length);
    if (c < 0) {
      // Each invalid byte becomes one replacement character, which keeps the output valid JSON.
      out += "\\uFFFD";
      ++at;
      continue;
    }
    if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      char code[24];
      std::snprintf(code, sizeof code, "\\u%04lX", c);
      out += code;
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  out += '"';
  return out;
}

std::string FormatFinding(std::string_view file, const Finding& finding, const OutputStyle& style) {
  const std::string_view severity = finding.severity == Severity::kError ? "error" : "warning";
  // The message goes through ShowMessage unescaped so that JsonString escapes it once.
  if (style.json) {
    return "{\"file\":" + JsonString(file) + ",\"line\":" + std::to_string(finding.line) +
           ",\"column\":" + std::to_string(finding.column) + ",\"severity\":\"" +
           std::string(severity) + "\",\"rule\":" + JsonString(finding.rule) +
           ",\"message\":" + JsonString(ShowMessage(finding.message, style.quote_limit, false)) +
           ",\"stops\":" + (finding.stops ? "true" : "false") + "}\n";
  }
  // Text form is file:line:column: severity: message; the rule appears in JSON only.
  return std::string(file) + ":" + std::to_string(finding.line) + ":" +
         std::to_string(finding.column) + ": " + std::string(severity) + ": " +
         ShowMessage(finding.message, style.quote_limit, true) + "\n";
}

std::string FormatSummary(std::string_view file, DataKind kind, const Prediction& prediction,
                          std::uint64_t unlisted, const OutputStyle& style) {
  const std::string converter(ConverterName(kind));
  if (style.json) {
    std::string json = "{\"file\":" + JsonString(file) + ",\"summary\":true,\"kind\":\"" +
                       std::string(KindWord(kind)) + "\",\"converter\":\"" + converter +
                       "\",\"lines\":" + std::to_string(prediction.lines) +
                       ",\"records\":" + std::to_string(prediction.records) +
                       ",\"table_lines\":" + std::to_string(prediction.table_lines);
    // A run that fails has no closing line: closing is null and report carries the kind and
    // message; otherwise report is null.
    if (prediction.reports_error) {
      json += ",\"closing\":null,\"report\":{\"kind\":" + JsonString(prediction.report_kind) +
              ",\"message\":" + JsonString(prediction.closing) + "}";
    } else {
      json += ",\"closing\":" + JsonString(prediction.closing) + ",\"report\":null";
    }
    json += ",\"stop_line\":" +
            (prediction.stop_line ? std::to_string(*prediction.stop_line) : std::string("null")) +
            ",\"errors\":" + std::to_string(prediction.errors) +
            ",\"warnings\":" + std::to_string(prediction.warnings) +
            ",\"unlisted\":" + std::to_string(unlisted) + "}\n";
    return json;
  }
  // Plural gives the singular only for a count of 1, as in "7 lines, 3 records; gearcodes would
  // write 1 table line".
  std::string text = std::string(file) + ": " + Plural(prediction.lines, "line", "lines") + ", " +
                     Plural(prediction.records, "record", "records") + "; " + converter +
                     " would write " + Plural(prediction.table_lines, "table line", "table lines");
  // Both skill tables get the same number of lines, so the count is per table.
  if (kind == DataKind::kSkill) text += " to each table";
  if (prediction.reports_error) {
    // The report quotes data (a bad value): shown escaped, as in the
    // findings.
    text +=
        " and then fail with the report \"" +
        ShowQuoted(prediction.report_kind + ": " + prediction.closing, std::string::npos, true) +
        "\"";
  } else {
    // The closing line is printed as it stands, not escaped.
    text += " and print \"" + prediction.closing + "\"";
  }
  text += "; " + Plural(prediction.errors, "error", "errors") + ", " +
          Plural(prediction.warnings, "warning", "warnings");
  // unlisted counts findings that were not printed, as with --max-findings=0.
  if (unlisted > 0) text += " (" + std::to_string(unlisted) + " not listed)";
  text += "\n";
  return text;
}

}  // namespace datacheck
