// What a converter gives the run frame: how it handles a line, and how it
// handles the lines of one part of a large data file at a time. The frame
// owns the tables and the record counter; a handler reaches them through a
// RunContext.
#ifndef TABLECORE_LINE_HANDLER_H_
#define TABLECORE_LINE_HANDLER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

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
  [[nodiscard]] std::size_t TableCount() const { return tables_.size(); }
  [[nodiscard]] RecordCounter& Counter() { return counter_; }

 private:
  std::vector<LineWriter>& tables_;
  RecordCounter& counter_;
};

// Handles one line: appends its table lines, advances the counter for a
// record, and returns Stop to end the reading loop there. An error is raised
// (see errors.h) and ends the run. The line stays valid only while the
// function runs.
using LineHandler = std::function<OnLineResult(std::string_view line, RunContext& context)>;

// Handles the lines of one part of the data file at a time, for a converter
// whose lines can be handled in parts, several at once on helper threads.
// Its tables hold their lines in memory; the frame writes them to the files
// part after part, in the order of the lines.
class PartHandler {
 public:
  virtual ~PartHandler() = default;
  // A new part begins: nothing of the part before counts.
  virtual void Begin() {}
  // Handles the part's next line as a LineHandler does.
  virtual OnLineResult HandleLine(std::string_view line, RunContext& context) = 0;
  // On the thread that writes the tables, when every part before this one
  // is written and just before this one's lines are: writes what the
  // part's first lines could not know, calling between_lines() after each
  // line it writes (which may raise to leave the run there), and passes on
  // what the lines after the part need to know of it.
  virtual void WriteLead(RunContext& /*context*/, const std::function<void()>& /*between_lines*/) {}
};

// Makes the handler of one part; called once for each part handled at once.
using PartHandlerMaker = std::function<std::unique_ptr<PartHandler>()>;

// A converter as the frame runs it: every line goes to handle_line, unless
// the data file is large enough to be read in parts and the converter can
// be: then each part's lines go to a PartHandler, made by make_part_handler
// or, for independent lines, one that hands them to handle_line. Where the
// parts cannot go on, handle_line goes on with the lines after the last part
// written.
struct ConverterHandlers {
  LineHandler handle_line;
  PartHandlerMaker make_part_handler;
  // The converter handles every line from its bytes alone: it keeps nothing
  // from one line to the next, and its table lines, its Stop and its errors
  // depend on the line only. Each part then hands its lines to handle_line;
  // the table lines, the count, a Stop and an error still come out in the
  // order of the lines, as they would from one thread.
  bool independent_lines = false;
};

// The handlers of a converter of independent lines.
[[nodiscard]] inline ConverterHandlers IndependentLines(LineHandler handle_line) {
  return {std::move(handle_line), {}, true};
}

// A part handler that hands each line to `handle_line`, which must outlive
// it.
[[nodiscard]] std::unique_ptr<PartHandler> MakeIndependentPart(const LineHandler& handle_line);

}  // namespace tablecore

#endif  // TABLECORE_LINE_HANDLER_H_
