#include "namecodes/name_code_converter.h"

#include <cstdint>
#include <limits>

#include "namecodes/slicing.h"

namespace namecodes {
namespace {

using namespace std::string_view_literals;
using tablecore::OnLineResult;

constexpr tablecore::Utf16LeKeyword kItemKeyword("item_begin");
constexpr tablecore::Utf16LeKeyword kNpcKeyword("npc_begin");

// The high byte of "]", " = ", and the low byte of the final space, which
// the id piece's leading 00 completes.
constexpr std::string_view kItemSeparator = "\x00\x20\x00\x3D\x00\x20"sv;
// The same with the final space whole: the id piece's 00 completes the last
// prefix byte instead.
constexpr std::string_view kNpcSeparator = "\x00\x20\x00\x3D\x00\x20\x00"sv;
// "1000000" in UTF-16LE.
constexpr std::string_view kNpcCodePrefix =
    "\x31\x00\x30\x00\x30\x00\x30\x00\x30\x00\x30\x00\x30\x00"sv;

}  // namespace

const NameCodeRules kItemRules{kItemKeyword.bytes(), OnLineResult::Continue, kItemSeparator, ""sv,
                               std::numeric_limits<std::size_t>::max()};

// An id of up to six code units (13 bytes with its leading 00) leaves at
// least one prefix byte; a longer one would give a line of odd length.
const NameCodeRules kNpcRules{kNpcKeyword.bytes(), OnLineResult::Stop, kNpcSeparator,
                              kNpcCodePrefix, kNpcCodePrefix.size() - 1};

NameCodeLine ClassifyNameCodeLine(std::string_view line, const NameCodeRules& rules) {
  if (!tablecore::HasRecordKeyword(line, rules.keyword)) return {NameCodeVerdict::kOtherLine, {}};
  Slicing slicing = SliceRecordLine(line);
  NameCodeVerdict verdict = NameCodeVerdict::kWritten;
  if (!slicing.pieces) {
    verdict = NameCodeVerdict::kSliceFailed;
  } else if (!PiecesKeepStep(*slicing.pieces)) {
    verdict = NameCodeVerdict::kOutOfStep;
  } else if (slicing.pieces->id_piece.size() > rules.max_id_piece) {
    verdict = NameCodeVerdict::kIdTooLong;
  }
  return {verdict, slicing};
}

bool EndsTheLoop(NameCodeVerdict verdict, const NameCodeRules& rules) {
  switch (verdict) {
    case NameCodeVerdict::kWritten:
      return false;
    case NameCodeVerdict::kOtherLine:
      return rules.on_other_line == OnLineResult::Stop;
    default:
      return true;
  }
}

OnLineResult ConvertNameCodeLine(std::string_view line, tablecore::RunContext& context,
                                 const NameCodeRules& rules) {
  const NameCodeLine classified = ClassifyNameCodeLine(line, rules);
  if (classified.verdict != NameCodeVerdict::kWritten) {
    return EndsTheLoop(classified.verdict, rules) ? OnLineResult::Stop : OnLineResult::Continue;
  }
  tablecore::LineWriter& table = context.Table(0);
  ForEachTableLinePiece(*classified.slicing.pieces, rules,
                        [&table](std::string_view piece) { table.Write(piece); });
  context.Counter().Advance();
  return OnLineResult::Continue;
}

std::string NameCodeTableLine(const NameAndId& pieces, const NameCodeRules& rules) {
  std::string line;
  ForEachTableLinePiece(pieces, rules, [&line](std::string_view piece) { line += piece; });
  return line;
}

OnLineResult ConvertItemLine(std::string_view line, tablecore::RunContext& context) {
  return ConvertNameCodeLine(line, context, kItemRules);
}

OnLineResult ConvertNpcLine(std::string_view line, tablecore::RunContext& context) {
  return ConvertNameCodeLine(line, context, kNpcRules);
}

}  // namespace namecodes
