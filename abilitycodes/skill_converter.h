// The line handler of the skill converter: converts each skill record and
// appends the latest pair of lines to the two tables after every data line.
#ifndef ABILITYCODES_SKILL_CONVERTER_H_
#define ABILITYCODES_SKILL_CONVERTER_H_

#include <memory>
#include <string_view>

#include "abilitycodes/skill_record.h"
#include "tablecore/byte_strings.h"
#include "tablecore/line_handler.h"

namespace abilitycodes {

// The record keyword "skill_begin" as UTF-16LE bytes, and its test: a line
// whose first 22 bytes are these is a skill record.
[[nodiscard]] std::string_view SkillKeyword();
[[nodiscard]] bool IsSkillRecordLine(std::string_view line);

// Table 0 of the run is the name table, table 1 the parameter table.
class SkillConverter {
 public:
  // A line whose first 22 bytes are "skill_begin" in UTF-16LE is a record
  // and replaces the current lines; every line, record or not, then appends
  // the current name line to table 0 and the current parameter line to
  // table 1, each with a line break. Always returns Continue; errors in a
  // record are raised and stop the run.
  tablecore::OnLineResult ConvertSkillLine(std::string_view line, tablecore::RunContext& context);

  // The latest lines.
  [[nodiscard]] const SkillLines& current() const { return current_; }

  // A handler of one part of the data file at a time, for the frame's
  // parts. A part's lines before its first record repeat the latest
  // record's lines of the parts before it: they are written when the part's
  // turn comes, and the part's latest record is then handed on.
  [[nodiscard]] std::unique_ptr<tablecore::PartHandler> MakePartHandler();

  // The handlers the frame runs: this converter's lines, and its parts.
  [[nodiscard]] tablecore::ConverterHandlers Handlers();

 private:
  class Part;

  static void WriteLines(const SkillLines& lines, tablecore::RunContext& context);

  SkillLines current_;
  // The record being converted, kept to reuse its storage.
  tablecore::WideText record_;
};

}  // namespace abilitycodes

#endif  // ABILITYCODES_SKILL_CONVERTER_H_
