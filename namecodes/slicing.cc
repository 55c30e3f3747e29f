#include "namecodes/slicing.h"

#include <cstdint>

#include "tablecore/byte_strings.h"

namespace namecodes {
namespace {

using namespace std::string_view_literals;
using tablecore::FindBytes;
using tablecore::TakeLeft;
using tablecore::TakeRight;

constexpr std::string_view kNameEnd = "\x5D\x00\x09"sv;        // ] and a TAB's low byte
constexpr std::string_view kNameStart = "\x00\x09\x00\x5B"sv;  // high byte, TAB, [
constexpr std::string_view kField = "\x00\x09\x00"sv;          // high byte and a TAB

std::int64_t Length(std::string_view s) { return static_cast<std::int64_t>(s.size()); }

}  // namespace

Slicing SliceRecordLine(std::string_view line) {
  Slicing result;
  std::string_view w = line;

  // Up to the byte 5D of the first "]" that a TAB follows.
  std::int64_t p = FindBytes(kNameEnd, w);
  if (p == 0) {
    result.failure = SliceFailure::kNoNameEnd;
    return result;
  }
  result.name_end = static_cast<std::size_t>(p - 1);
  w = TakeLeft(w, p);

  // The name starts at the "[" behind the first TAB that is followed by "[".
  p = FindBytes(kNameStart, w);
  if (p == 0) {
    result.failure = SliceFailure::kNoNameStart;
    return result;
  }
  result.name_start = static_cast<std::size_t>(p + 2);
  const std::string_view name_piece = TakeRight(w, Length(w) - p - 2);
  w = TakeLeft(w, p);

  // Drop field 1 and then field 2; what is left is the id piece.
  for (const SliceFailure missing : {SliceFailure::kNoFirstField, SliceFailure::kNoSecondField}) {
    p = FindBytes(kField, w);
    if (p == 0) {
      result.failure = missing;
      return result;
    }
    w = TakeRight(w, Length(w) - p - 1);
  }
  result.pieces = NameAndId{name_piece, w};
  return result;
}

bool PiecesKeepStep(const NameAndId& pieces) {
  return pieces.name_piece.size() % 2 == 1 && pieces.id_piece.size() % 2 == 1;
}

}  // namespace namecodes
