/*
 * Holds each table's lines in memory, then writes them to the context's tables in line order.
 * After each line, NoteLineEnds appends one end offset per table to line_ends_, and WriteTo slices
 * each table's held bytes by those offsets, table after table within a line. Clear empties both
 * the held bytes and the offsets.
 */
#include "tablecore/held_lines.h"

#include <algorithm>
#include <cassert>

namespace tablecore {

HeldLines::HeldLines(std::size_t tables, std::size_t capacity)
    : tables_(tables), line_starts_(tables) {
  assert(tables > 0);
  for (LineWriter& table : tables_) table.HoldInMemory(capacity);
}

void HeldLines::Clear() {
  for (LineWriter& table : tables_) table.ClearHeld();
  line_ends_.clear();
}

void HeldLines::NoteLineEnds() {
  const std::size_t count = tables_.size();
  const std::size_t noted = line_ends_.size();
  bool wrote = false;
  for (std::size_t i = 0; i < count; ++i) {
    // The previous line's end in table i, or 0 before any line is noted.
    const std::size_t before = noted == 0 ? 0 : line_ends_[noted - count + i];
    wrote = wrote || tables_[i].Held().size() != before;
  }
  // A line that wrote nothing in any table adds no entry, so line_ends_ always grows by exactly
  // `count` entries.
  if (!wrote) return;
  for (const LineWriter& table : tables_) {
    line_ends_.push_back(static_cast<std::uint32_t>(table.Held().size()));
  }
}

void HeldLines::WriteTo(RunContext& context, const std::function<void()>& between_lines) {
  const std::size_t count = tables_.size();
  assert(context.TableCount() == count);
  if (count == 1) {
    context.Table(0).Write(tables_[0].Held());
    between_lines();
    return;
  }
  std::fill(line_starts_.begin(), line_starts_.end(), 0);
  const std::size_t lines = line_ends_.size() / count;
  for (std::size_t line = 0; line < lines; ++line) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t end = line_ends_[line * count + i];
      context.Table(i).Write(tables_[i].Held().substr(line_starts_[i], end - line_starts_[i]));
      line_starts_[i] = end;
    }
    between_lines();
  }
  // Bytes after the last noted end, left by a line that raised, follow every full line.
  for (std::size_t i = 0; i < count; ++i) {
    context.Table(i).Write(tables_[i].Held().substr(line_starts_[i]));
  }
}

}  // namespace tablecore
