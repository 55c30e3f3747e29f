// The line handler shared by the item and NPC converters: a record line
// becomes the table line "<[name]> = <code>". The two converters differ only
// in the rules below.
#ifndef NAMECODES_NAME_CODE_CONVERTER_H_
#define NAMECODES_NAME_CODE_CONVERTER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "namecodes/slicing.h"
#include "tablecore/byte_strings.h"
#include "tablecore/line_handler.h"

namespace namecodes {

struct NameCodeRules {
  // The record keyword's UTF-16LE bytes.
  std::string_view keyword;
  // What a line that fails the keyword test does to the loop.
  tablecore::OnLineResult on_other_line;
  // The bytes between the name piece and the code; the first completes the
  // name's "]".
  std::string_view separator;
  // Bytes put in front of the id piece, cut so that prefix and id piece
  // together have the prefix's length; empty for a code that is the id alone.
  std::string_view code_prefix;
  // The longest id piece converted; a longer id ends the loop.
  std::size_t max_id_piece;
};

// The item converter: "item_begin", other lines skipped, the id as the code.
extern const NameCodeRules kItemRules;
// The NPC converter: "npc_begin", other lines end the loop, the code
// 1000000 + id made by joining bytes.
extern const NameCodeRules kNpcRules;

// What the converter does with a line, and why.
enum class NameCodeVerdict {
  // A record that gives a table line.
  kWritten,
  // Not a record (the keyword test fails): skipped or the loop's end, as the
  // rules say.
  kOtherLine,
  // A record that ends the loop: one of the slicing's cuts failed ...
  kSliceFailed,
  // ... or the pieces have even lengths, so that the table line would not
  // pair into code units (a match off the code-unit boundary, or a 0D byte
  // dropped inside the name or the id) ...
  kOutOfStep,
  // ... or the id is longer than the code has room for.
  kIdTooLong,
};

struct NameCodeLine {
  NameCodeVerdict verdict;
  // The slicing of a record line (empty for other lines).
  Slicing slicing;
};

// Decides what the converter does with a line by the given rules, writing
// nothing: the converter's own test, which ConvertNameCodeLine follows.
[[nodiscard]] NameCodeLine ClassifyNameCodeLine(std::string_view line, const NameCodeRules& rules);

// Whether a line with this verdict ends the loop under these rules.
[[nodiscard]] bool EndsTheLoop(NameCodeVerdict verdict, const NameCodeRules& rules);

// Hands the bytes of a record's table line to piece(std::string_view), in
// order: the name piece, the separator, the prefix bytes, the id piece and
// the line break.
template <typename OnPiece>
void ForEachTableLinePiece(const NameAndId& pieces, const NameCodeRules& rules, OnPiece&& piece) {
  const auto prefix_length = static_cast<std::int64_t>(rules.code_prefix.size()) -
                             static_cast<std::int64_t>(pieces.id_piece.size());
  piece(pieces.name_piece);
  piece(rules.separator);
  piece(tablecore::TakeLeft(rules.code_prefix, prefix_length));
  piece(pieces.id_piece);
  piece(tablecore::LineWriter::kLineEnd);
}

// The whole table line of a record, line break included.
[[nodiscard]] std::string NameCodeTableLine(const NameAndId& pieces, const NameCodeRules& rules);

// Converts one line by the given rules: writes one table line and advances
// the record counter for a record that slices cleanly, and returns Stop for
// a record that does not.
[[nodiscard]] tablecore::OnLineResult ConvertNameCodeLine(std::string_view line,
                                                          tablecore::RunContext& context,
                                                          const NameCodeRules& rules);

[[nodiscard]] tablecore::OnLineResult ConvertItemLine(std::string_view line,
                                                      tablecore::RunContext& context);
[[nodiscard]] tablecore::OnLineResult ConvertNpcLine(std::string_view line,
                                                     tablecore::RunContext& context);

}  // namespace namecodes

#endif  // NAMECODES_NAME_CODE_CONVERTER_H_
