// Cuts the bracketed name and the id out of an item or NPC record, by byte
// searches on the raw line.
#ifndef NAMECODES_SLICING_H_
#define NAMECODES_SLICING_H_

#include <cstddef>
#include <optional>
#include <string_view>

namespace namecodes {

// Views into the sliced line.
struct NameAndId {
  // From the low byte 5B of "[" through the low byte 5D of "]": 2k - 1 bytes
  // for a name of k code units.
  std::string_view name_piece;
  // The high byte 00 of the TAB in front of the id, then the id's bytes:
  // 2n + 1 bytes for an id of n code units.
  std::string_view id_piece;
};

// The cut of a record line that found nothing to cut at.
enum class SliceFailure {
  kNone,
  // No "]" followed by a TAB.
  kNoNameEnd,
  // No TAB followed by "[" in front of that "]".
  kNoNameStart,
  // Fewer than two TABs in front of the name: the first, then the second.
  kNoFirstField,
  kNoSecondField,
};

// The slicing of a record line, with where its searches stopped: pieces
// when every cut was found, else the cut that failed.
struct Slicing {
  std::optional<NameAndId> pieces;
  SliceFailure failure = SliceFailure::kNone;
  // 0-based byte places in the line, where found: the byte 5D of the name's
  // "]", and the byte 5B (or whatever low byte) that starts the name piece.
  std::size_t name_end = 0;
  std::size_t name_start = 0;
};

// Slices a record line, saying which cut failed.
[[nodiscard]] Slicing SliceRecordLine(std::string_view line);

// Slices a record line; no result when one of the four searches fails.
[[nodiscard]] inline std::optional<NameAndId> SliceNameAndId(std::string_view line) {
  return SliceRecordLine(line).pieces;
}

// True when both pieces have the odd lengths of whole code units plus the
// byte that their neighbour supplies. A match off the code-unit boundary, or
// a 0D dropped inside the name or the id, gives an even length, and such
// pieces would shift the table out of step with its code units.
[[nodiscard]] bool PiecesKeepStep(const NameAndId& pieces);

}  // namespace namecodes

#endif  // NAMECODES_SLICING_H_
