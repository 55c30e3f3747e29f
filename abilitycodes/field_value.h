// Takes the values of key=value fields out of a skill record.
#ifndef ABILITYCODES_FIELD_VALUE_H_
#define ABILITYCODES_FIELD_VALUE_H_

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace abilitycodes {

// The value of `key` (ASCII, without "=") in `record`, the whole record line
// as UTF-16 text.
//
// The key is found by plain text search, not by splitting the record into
// fields: the first occurrence of key + " =" anywhere in the record, or, only
// when there is none, the first occurrence of key + "=". A match may lie
// inside a longer key. The value starts after the first "=" behind the match
// and is trimmed of code units up to U+0020 at both ends; it ends at the
// first TAB, or at the first space when a TAB follows that space somewhere
// later in the record. An absent key gives "0". A value that nothing ends
// (the last field of the record, or only blanks after it) raises GeneralError
// "Error in parsing skilldata.".
//
// This is the plain form of the rules, one search per key; RecordFields
// gives the same for the keys of a skill record in one pass. The view refers
// into `record` (or to a static "0").
[[nodiscard]] std::u16string_view FieldValueView(std::string_view key, std::u16string_view record);
[[nodiscard]] std::u16string GetFieldValue(std::string_view key, std::u16string_view record);

// The keys a skill record is read for, in the order they are read.
enum class SkillKey {
  kSkillName,
  kSkillId,
  kLevel,
  kCastRange,
  kHpConsume,
  kMpConsume1,
  kMpConsume2,
  kEffectPoint,
  kAbnormalLv,
  kIsMagic,
  kTargetType,
  kAttribute,
  kAbnormalType,
  kSkillHitTime,
  kReuseDelay,
  kSkillHitCancelTime,
  kSkillCoolTime,
};
inline constexpr std::size_t kSkillKeyCount = 17;
inline constexpr std::array<std::string_view, kSkillKeyCount> kSkillKeyNames = {
    "skill_name",      "skill_id",       "level",       "cast_range",
    "hp_consume",      "mp_consume1",    "mp_consume2", "effect_point",
    "abnormal_lv",     "is_magic",       "target_type", "attribute",
    "abnormal_type",   "skill_hit_time", "reuse_delay", "skill_hit_cancel_time",
    "skill_cool_time",
};

// A skill record with the place of every key's match found in one pass over
// it: each "=" is looked at once, and the text in front of it is matched
// against all keys at the same time, from its end backwards. It holds a
// fixed amount of memory whatever the record. Value(key) gives what
// FieldValueView(key's name, record) gives. The record must outlive it.
class RecordFields {
 public:
  explicit RecordFields(std::u16string_view record);
  [[nodiscard]] std::u16string_view Value(SkillKey key) const;
  // Where the "=" of the key's match stands in the record (0-based), or
  // npos when the key does not occur and Value gives the default "0".
  [[nodiscard]] std::size_t SignOf(SkillKey key) const {
    return equals_[static_cast<std::size_t>(key)];
  }

 private:
  std::u16string_view record_;
  // Where each key's pattern ends: the position of its "=", or npos.
  std::array<std::size_t, kSkillKeyCount> equals_;
};

}  // namespace abilitycodes

#endif  // ABILITYCODES_FIELD_VALUE_H_
