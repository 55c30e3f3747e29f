/*
 * Builds the bytes that tests compare against: UTF-16LE text after the FF FE mark, tables whose
 * lines each end in the UTF-16 CR LF, and the closing error line. It also compares byte strings
 * without printing large ones whole, and splits standard error into the parts of one error report.
 */
#include "tablecore/testing/expectations.h"

#include <algorithm>
#include <regex>

namespace tablecore::testing {

std::string ClosingErrorLine(int line) {
  return "Error found in file at line " + std::to_string(line) + ".\r\n";
}

std::string Utf16Le(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(2 * text.size());
  for (const char16_t unit : text) {
    // Low byte first: 0x00E9 gives E9 then 00.
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

std::string WithBom(std::u16string_view text) { return std::string(kBom) + Utf16Le(text); }

std::string Table(std::initializer_list<std::u16string_view> lines) {
  std::string table(kBom);
  for (const std::u16string_view line : lines) {
    table += Utf16Le(line);
    table += kLineEnd;
  }
  return table;
}

void ExpectSameBytes(const std::string& actual, const std::string& expected) {
  // Only the sizes and the first differing byte are reported once either side reaches 4096 bytes.
  if (actual.size() < 4096 && expected.size() < 4096) {
    EXPECT_EQ(actual, expected);
    return;
  }
  EXPECT_EQ(actual.size(), expected.size());
  const std::size_t common = std::min(actual.size(), expected.size());
  const auto at =
      std::mismatch(actual.begin(), actual.begin() + static_cast<long>(common), expected.begin());
  EXPECT_TRUE(at.first == actual.begin() + static_cast<long>(common))
      << "first difference at byte " << (at.first - actual.begin());
}

std::optional<ErrorReport> ParseErrorReport(const std::string& standard_error) {
  static const std::regex form(
      "Exception (\\S+) in module (\\S+) at [0-9A-F]{8}\\.\r\n([^\r\n]*)\r\n\r\n");
  std::smatch match;
  // regex_match needs the whole text to match, so any further output gives nullopt.
  if (!std::regex_match(standard_error, match, form)) return std::nullopt;
  return ErrorReport{match[1].str(), match[2].str(), match[3].str()};
}

}  // namespace tablecore::testing
