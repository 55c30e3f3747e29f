// Conversion of one skill record into its name-table line and its
// parameter-table line, with the integer reader it uses (extended_real.h
// reads and combines the reals).
#ifndef ABILITYCODES_SKILL_RECORD_H_
#define ABILITYCODES_SKILL_RECORD_H_

#include <cstdint>
#include <string>
#include <string_view>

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

// Reads the 17 fields of `record` (the whole record line as UTF-16) in their
// fixed order, converting each before the next is read, and replaces both
// lines of `lines`. On any error (raised as a tablecore::RunError) `lines`
// is left as it was.
void ConvertSkillRecord(std::u16string_view record, SkillLines& lines);

}  // namespace abilitycodes

#endif  // ABILITYCODES_SKILL_RECORD_H_
