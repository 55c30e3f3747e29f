// Table lines held in memory instead of written to their files: the lines a
// part of the data file makes on a helper thread, written later, in order,
// by the thread that writes the tables.
#ifndef TABLECORE_HELD_LINES_H_
#define TABLECORE_HELD_LINES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "tablecore/line_handler.h"
#include "tablecore/line_writer.h"

namespace tablecore {

class HeldLines {
 public:
  // Holds the lines of `tables` tables, each starting with storage for
  // `capacity` bytes.
  HeldLines(std::size_t tables, std::size_t capacity);

  // The tables a handler writes into, as the frame's tables.
  [[nodiscard]] std::vector<LineWriter>& tables() { return tables_; }

  // Lets every held line go, keeping the storage.
  void Clear();

  // Called after each line is handled. With several tables, notes where the
  // line's table lines end in each, so that they can be written line after
  // line; a line that wrote nothing needs no place. With one table nothing
  // is noted: its lines are written at once.
  // Called for every line a part handles, so kept in line.
  void EndLine() {
    if (tables_.size() > 1) NoteLineEnds();
  }

  // The bytes of storage taken; looked at after every line.
  [[nodiscard]] std::size_t Storage() const {
    std::size_t taken = line_ends_.capacity() * sizeof(std::uint32_t);
    for (const LineWriter& table : tables_) taken += table.HeldStorage();
    return taken;
  }

  // Appends the held lines to the context's tables as one thread appends
  // them: with several tables line after line, each line's in the order of
  // the tables, calling between_lines() after each line (which may raise to
  // leave there), so that a failing write leaves the same lines in every
  // table; with one table all at once, then between_lines(). What was
  // appended after the last line noted (by a line that raised) follows.
  void WriteTo(RunContext& context, const std::function<void()>& between_lines);

 private:
  // Notes the line's ends in each table, when it wrote any.
  void NoteLineEnds();

  std::vector<LineWriter> tables_;
  // For each line noted, the end of its table lines in each table, one
  // table after another.
  std::vector<std::uint32_t> line_ends_;
  // Where the next line of each table starts while the lines are written.
  std::vector<std::size_t> line_starts_;
};

}  // namespace tablecore

#endif  // TABLECORE_HELD_LINES_H_
