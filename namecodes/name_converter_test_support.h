// What the end-to-end tests of the two name converters share: the built
// programs with their data and table files (the including test defines
// GEARCODES_PATH and CREATURECODES_PATH), and the harness of their cases,
// each a data file, the table lines it must give and the closing line.
#ifndef NAMECODES_NAME_CONVERTER_TEST_SUPPORT_H_
#define NAMECODES_NAME_CONVERTER_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tablecore/testing/expectations.h"
#include "tablecore/testing/tested_program.h"

namespace namecodes {

// A name converter: the program, which reads one data file and writes one
// table.
struct NameConverter : tablecore::testing::TestedProgram {
  NameConverter(std::string path, std::string_view target_name, const char* data, const char* table)
      : TestedProgram(std::move(path), target_name), data_file(data), table_file(table) {}

  const char* data_file;
  const char* table_file;
};

inline const NameConverter kGearcodes(GEARCODES_PATH, "gearcodes", "itemdata.txt", "item_pch.txt");
inline const NameConverter kCreaturecodes(CREATURECODES_PATH, "creaturecodes", "npcdata.txt",
                                          "npc_pch.txt");

// UTF-16LE lines, each ended by CR LF.
inline std::string Lines(std::initializer_list<std::u16string_view> lines) {
  std::string bytes;
  for (const std::u16string_view line : lines) {
    bytes += tablecore::testing::Utf16Le(line);
    bytes += tablecore::testing::kLineEnd;
  }
  return bytes;
}

// A data file as an editor writes it: the byte-order mark, then each line
// ended by CR LF.
inline std::string DataLines(std::initializer_list<std::u16string_view> lines) {
  return std::string(tablecore::testing::kBom) + Lines(lines);
}

// One end-to-end case of a name converter.
struct ConversionCase {
  const char* label;                        // the name of the case in the test's name
  std::string data;                         // the bytes of the data file
  std::vector<std::u16string> table_lines;  // the table's lines, each ended by CR LF
  std::string closing_line = std::string(tablecore::testing::kFinishedLine);
};

inline void PrintTo(const ConversionCase& c, std::ostream* os) { *os << c.label; }

// The name of an instantiated case: its label.
inline std::string CaseLabel(const ::testing::TestParamInfo<ConversionCase>& info) {
  return info.param.label;
}

// Runs the converter on the case's data file in a scratch directory: the
// run completes with the case's closing line and table.
inline void ExpectConversion(const NameConverter& converter, const ConversionCase& c) {
  std::string table(tablecore::testing::kBom);
  for (const std::u16string& line : c.table_lines) {
    table += tablecore::testing::Utf16Le(line);
    table += tablecore::testing::kLineEnd;
  }
  const tablecore::testing::ScratchDir dir;
  dir.WriteFile(converter.data_file, c.data);
  converter.ExpectCompleted(converter.Run(dir), c.closing_line);
  tablecore::testing::ExpectSameBytes(dir.ReadFile(converter.table_file), table);
}

}  // namespace namecodes

#endif  // NAMECODES_NAME_CONVERTER_TEST_SUPPORT_H_
