// Conversion of one skill record into its name-table line and its
// parameter-table line, with the integer reader it uses (extended_real.h
// reads and combines the reals).
#ifndef ABILITYCODES_SKILL_RECORD_H_
#define ABILITYCODES_SKILL_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "abilitycodes/field_value.h"
#include "tablecore/errors.h"

namespace abilitycodes {

// A 32-bit signed integer: optional leading spaces, at most one sign, then
// decimal digits (-2147483648 to 2147483647) or a hexadecimal number after
// "$", "x", "X", "0x" or "0X" with at most 32 significant bits, read as two's
// complement and then negated for "-". Nothing may follow; a NUL ends the
// text. Anything else raises ConvertError "'<text>' is not a valid integer
// value".
[[nodiscard]] std::int32_t ParseInteger(std::u16string_view text);

// The low 32 bits of a 64-bit value, taken as a signed number.
[[nodiscard]] constexpr std::int32_t LowWord(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// skill_id * 256 + level with 32-bit wrap-around.
[[nodiscard]] constexpr std::int32_t SkillCode(std::int32_t skill_id, std::int32_t level) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(skill_id) << 8) +
                                   static_cast<std::uint32_t>(level));
}

// The latest pair of table lines, without line breaks. Both start empty.
struct SkillLines {
  std::u16string name_line;   // "<skill_name> = <SkillCode>"
  std::u16string param_line;  // thirteen numbers separated by single spaces
};

// What a converted record says of itself: the id and level that identify
// the skill, and which of the keys naming it it holds (an absent one reads
// as "0").
struct ConvertedSkill {
  std::int32_t skill_id = 0;
  std::int32_t level = 0;
  bool has_name = false;
  bool has_skill_id = false;
  bool has_level = false;
};

// Reads the 17 fields of `record` (the whole record line as UTF-16) in their
// fixed order, converting each before the next is read, and replaces both
// lines of `lines`. On any error (raised as a tablecore::RunError) `lines`
// is left as it was.
// Returns what the record says of itself.
ConvertedSkill ConvertSkillRecord(std::u16string_view record, SkillLines& lines);

// A field of a skill record that stops the conversion, or a value derived
// from fields that does.
struct SkillFieldProblem {
  SkillKey key;
  // The problem is not the field's own value but the MP cost (of
  // mp_consume1 and mp_consume2), the hit time (of skill_hit_time) or the
  // cooldown (of reuse_delay, skill_hit_time and skill_hit_cancel_time)
  // derived from it; `key` is then the first of those fields.
  bool derived = false;
  // The value's text in the record; empty when the value has no end.
  std::u16string_view value;
  // Where the "=" of the key's match stands in the record.
  std::size_t sign = 0;
  tablecore::ErrorKind kind;
  std::string message;
};

// Reads every field of `record` as ConvertSkillRecord does, but goes on
// past a field that fails: every failing field, in the order the fields are
// read, and then, if every field could be read, a derived value that fails.
// The first problem is the error ConvertSkillRecord raises; none means it
// converts the record. The views refer into `record`.
[[nodiscard]] std::vector<SkillFieldProblem> CheckSkillRecord(std::u16string_view record);

}  // namespace abilitycodes

#endif  // ABILITYCODES_SKILL_RECORD_H_
