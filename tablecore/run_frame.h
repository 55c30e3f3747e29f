// The life of a converter program around its line handler: create the tables,
// open the data file, run the reading loop, print the closing line, close the
// files, wait for Enter and exit; and the one failure path, which reports an
// error and exits with status 1.
#ifndef TABLECORE_RUN_FRAME_H_
#define TABLECORE_RUN_FRAME_H_

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "tablecore/byte_strings.h"
#include "tablecore/line_writer.h"

namespace tablecore {

enum class OnLineResult { Continue, Stop };

// Counts the records a handler has written; starts at 1 and shows only in
// the closing error line.
class RecordCounter {
 public:
  void Advance() {
    // 32-bit signed with wrap-around.
    value_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(value_) + 1u);
  }
  // The same as `count` calls of Advance().
  void AdvanceBy(std::uint32_t count) {
    value_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(value_) + count);
  }
  [[nodiscard]] std::int32_t value() const { return value_; }

 private:
  std::int32_t value_ = 1;
};

// What a handler reaches through the frame: the tables, in the order of their
// names, and the record counter.
class RunContext {
 public:
  RunContext(std::vector<LineWriter>& tables, RecordCounter& counter)
      : tables_(tables), counter_(counter) {}
  [[nodiscard]] LineWriter& Table(std::size_t index) { return tables_[index]; }
  [[nodiscard]] RecordCounter& Counter() { return counter_; }

 private:
  std::vector<LineWriter>& tables_;
  RecordCounter& counter_;
};

// A line stays valid only while its handler runs.
using OnLine = std::function<OnLineResult(std::string_view line, RunContext& context)>;
// Writes every line a handler holds back (to work on them elsewhere), and
// raises the first error among them. Called after the last line, before
// the reader waits for data or takes more memory for a long line, and when
// reading fails, so that the held lines and their errors come first, as
// they would had the handler held none.
using WriteHeldLines = std::function<void(RunContext& context)>;

// Handles the lines of one part of the data file at a time, for a handler
// whose lines can be handled in parts, several at once on helper threads.
// Its tables hold their lines in memory; the frame writes them to the files
// part after part, in the order of the lines.
class PartHandler {
 public:
  virtual ~PartHandler() = default;
  // A new part begins: nothing of the part before counts.
  virtual void Begin() {}
  // Handles the part's next line as OnLine does.
  virtual OnLineResult OnLine(std::string_view line, RunContext& context) = 0;
  // On the thread that writes the tables, when every part before this one
  // is written and just before this one's lines are: writes what the
  // part's first lines could not know, calling between_lines() after each
  // line it writes (which may raise to leave the run there), and passes on
  // what the lines after the part need to know of it.
  virtual void WriteLead(RunContext& /*context*/,
                         const std::function<void()>& /*between_lines*/) {}
};
// Makes the handler of one part; called once for each part handled at once.
using MakePartHandler = std::function<std::unique_ptr<PartHandler>()>;

// Runs the whole program and never returns: exit status 0 after a completed
// run, 1 after an error. With make_part_handler, a large data file may be
// handled in parts instead of by on_line, each part's lines on one thread,
// several parts at once; where that cannot go on, on_line goes on with the
// lines after the last part written.
[[noreturn]] void RunFrame(const char* input_file_name,
                           std::initializer_list<const char*> table_file_names,
                           const OnLine& on_line,
                           const WriteHeldLines& write_held_lines = {},
                           const MakePartHandler& make_part_handler = {});

// The same for a handler that handles every line from its bytes alone: it
// keeps nothing from one line to the next, and its table lines, its Stop
// and its errors depend on the line only. The frame may then hand the lines
// of a large data file to several threads at once; the table lines, the
// count, a Stop and an error still come out in the order of the lines, as
// they would from one thread.
[[noreturn]] void RunFrameOnIndependentLines(const char* input_file_name,
                                             std::initializer_list<const char*> table_file_names,
                                             const OnLine& on_line);

// The error report for a raised error, exactly as written to standard error:
// "Exception <kind> in module <program> at <offset>." CR LF, the message with
// a "." added when it lacks one, CR LF, and one more CR LF. Texts over 1023
// characters are cut before the final CR LF. With mask_controls (standard
// error is a terminal), every control character of the program name and the
// message (U+0000 to U+001F, U+007F to U+009F) is written as "?".
[[nodiscard]] std::string FormatErrorReport(std::string_view kind_name,
                                            std::string_view program_name,
                                            std::uintptr_t offset, std::string_view message,
                                            bool mask_controls = false);

}  // namespace tablecore

#endif  // TABLECORE_RUN_FRAME_H_
