/*
 * Turns each UTF-16LE data line into one line in each of two tables, name and parameters; a line
 * that is no record repeats the latest record's lines. ConvertSkillLine keeps that latest pair in
 * the converter while lines arrive in order. A Part handles one slice of the file on its own, only
 * counting its lines before its first record, because those depend on earlier parts. WriteLead
 * then writes those lines from the converter's state and hands the part's latest lines on to the
 * converter for the parts after it.
 */
#include "abilitycodes/skill_converter.h"

#include <utility>

namespace abilitycodes {
namespace {

constexpr auto kSkillBegin = tablecore::Utf16LeKeyword("skill_begin");

constexpr std::size_t kNameTable = 0;
constexpr std::size_t kParamTable = 1;

}  // namespace

std::string_view SkillKeyword() { return kSkillBegin.bytes(); }

bool IsSkillRecordLine(std::string_view line) {
  return tablecore::HasRecordKeyword(line, kSkillBegin.bytes());
}

void SkillConverter::WriteLines(const SkillLines& lines, tablecore::RunContext& context) {
  // Before the first record these are empty and give bare line breaks; after
  // a line that is no record they repeat the latest record's lines.
  tablecore::LineWriter& names = context.Table(kNameTable);
  names.WriteWide(lines.name_line);
  names.WriteLineEnd();
  tablecore::LineWriter& params = context.Table(kParamTable);
  params.WriteWide(lines.param_line);
  params.WriteLineEnd();
}

tablecore::OnLineResult SkillConverter::ConvertSkillLine(std::string_view line,
                                                         tablecore::RunContext& context) {
  if (IsSkillRecordLine(line)) {
    tablecore::AssignWideText(line, record_);
    // A bad field raises before the lines are formatted, so current_ keeps the previous record's
    // lines and this line writes nothing.
    ConvertSkillRecord(record_, current_);
  }
  WriteLines(current_, context);
  return tablecore::OnLineResult::Continue;
}

class SkillConverter::Part : public tablecore::PartHandler {
 public:
  explicit Part(SkillConverter& converter) : converter_(converter) {}

  void Begin() override {
    leading_ = 0;
    has_record_ = false;
  }

  tablecore::OnLineResult HandleLine(std::string_view line,
                                     tablecore::RunContext& context) override {
    if (IsSkillRecordLine(line)) {
      tablecore::AssignWideText(line, record_);
      ConvertSkillRecord(record_, current_);
      has_record_ = true;
    } else if (!has_record_) {
      // Its lines are those of the parts before.
      ++leading_;
      // Nothing is written yet; WriteLead writes these once the parts before have passed on their
      // latest lines.
      return tablecore::OnLineResult::Continue;
    }
    WriteLines(current_, context);
    return tablecore::OnLineResult::Continue;
  }

  void WriteLead(tablecore::RunContext& context,
                 const std::function<void()>& between_lines) override {
    for (std::size_t i = 0; i < leading_; ++i) {
      WriteLines(converter_.current_, context);
      between_lines();
    }
    // Swapping moves the part's lines into the converter without copying a name that may be long.
    if (has_record_) std::swap(converter_.current_, current_);
  }

 private:
  SkillConverter& converter_;
  tablecore::WideText record_;
  // The part's latest record's lines, once it has had one.
  SkillLines current_;
  bool has_record_ = false;
  // The lines before the part's first record.
  std::size_t leading_ = 0;
};

std::unique_ptr<tablecore::PartHandler> SkillConverter::MakePartHandler() {
  return std::make_unique<Part>(*this);
}

tablecore::ConverterHandlers SkillConverter::Handlers() {
  return {[this](std::string_view line, tablecore::RunContext& context) {
            return ConvertSkillLine(line, context);
          },
          [this] { return MakePartHandler(); }};
}

}  // namespace abilitycodes
