// The line handler of the skill converter: converts each skill record and
// appends the latest pair of lines to the two tables after every data line.
#ifndef ABILITYCODES_SKILL_CONVERTER_H_
#define ABILITYCODES_SKILL_CONVERTER_H_

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "abilitycodes/skill_record.h"
#include "tablecore/byte_strings.h"
#include "tablecore/ordered_jobs.h"
#include "tablecore/run_frame.h"

namespace abilitycodes {

// Table 0 of the run is the name table, table 1 the parameter table.
//
// With helper threads, lines are gathered into batches that start at a
// record, and the helpers convert the batches while the lines are read; the
// converted lines are written in their order, each name line before its
// parameter line, as one thread would write them, and an error in a record
// is raised after the lines before it are written. A line too long to hold
// back, or a long run of lines with no record, is handled directly, after
// everything before it is written. Holding lines never makes a run fail:
// without memory for it, or when a helper runs out, lines are converted
// here as one thread converts them.
class SkillConverter {
 public:
  // helpers: the number of helper threads; with none every line is handled
  // as it comes.
  explicit SkillConverter(std::size_t helpers = 0);
  ~SkillConverter();
  SkillConverter(const SkillConverter&) = delete;
  SkillConverter& operator=(const SkillConverter&) = delete;

  // A line whose first 22 bytes are "skill_begin" in UTF-16LE is a record
  // and replaces the current lines; every line, record or not, then appends
  // the current name line to table 0 and the current parameter line to
  // table 1, each with a line break. Always returns Continue; errors in a
  // record are raised and stop the run.
  tablecore::OnLineResult ConvertSkillLine(std::string_view line,
                                           tablecore::RunContext& context);

  // Converts and writes every line still held back; raises the first error
  // among them. Called after the last line, and whenever the run must not
  // go on with lines held (the frame's WriteHeldLines).
  void Finish(tablecore::RunContext& context);

  // The latest lines, once every line is written.
  [[nodiscard]] const SkillLines& current() const { return current_; }

  // A handler of one part of the data file at a time, for the frame's
  // parts. A part's lines before its first record repeat the latest
  // record's lines of the parts before it: they are written when the part's
  // turn comes, and the part's latest record is then handed on.
  [[nodiscard]] std::unique_ptr<tablecore::PartHandler> MakePartHandler();

 private:
  struct Batch;
  class Part;

  static void ConvertBatch(void* batch, void* unused);
  // Starts the helpers if not yet done; false when there are none.
  bool HaveHelpers();
  void StopHelpers(tablecore::RunContext& context);
  void ConvertHere(std::string_view line, bool record, tablecore::RunContext& context);
  static void WriteLines(const SkillLines& lines, tablecore::RunContext& context);
  void WriteCurrentLines(tablecore::RunContext& context) { WriteLines(current_, context); }
  Batch* NewBatch();
  void GiveOpenBatch(tablecore::RunContext& context);
  void WriteBatch(Batch* batch, tablecore::RunContext& context);

  SkillLines current_;
  // The record being converted here, kept to reuse its storage.
  tablecore::WideText record_;

  // Every batch made so far, and the ones free for new lines.
  std::vector<std::unique_ptr<Batch>> batches_;
  std::vector<Batch*> free_;
  // The batch gathering lines, or nullptr while lines are handled here.
  Batch* open_ = nullptr;
  // The size of the latest record line gathered: every line after it
  // writes lines about as long as it.
  std::size_t latest_record_size_ = 0;
  // The helpers asked for; 0 once they are known not to be had.
  std::size_t helpers_;
  // Declared last, so that its helpers stop before the batches go.
  std::unique_ptr<tablecore::OrderedJobs> jobs_;
};

}  // namespace abilitycodes

#endif  // ABILITYCODES_SKILL_CONVERTER_H_
