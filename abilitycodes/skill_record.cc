#include "abilitycodes/skill_record.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <string>
#include <utility>

#include "abilitycodes/extended_real.h"
#include "abilitycodes/field_value.h"
#include "abilitycodes/keyword_tables.h"
#include "tablecore/errors.h"
#include "tablecore/utf16.h"

namespace abilitycodes {
namespace {

using tablecore::ErrorKind;
using tablecore::RaiseError;

// A NUL ends a number's text; what follows it is never looked at.
std::u16string_view UpToNul(std::u16string_view text) { return text.substr(0, text.find(u'\0')); }

[[noreturn]] void RaiseConvertError(std::u16string_view text, std::string_view what) {
  std::string message = "'";
  message += tablecore::Utf16ToUtf8(UpToNul(text));
  message += "' is not a valid ";
  message += what;
  message += " value";
  RaiseError(ErrorKind::ConvertError, std::move(message));
}

constexpr bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

constexpr int DigitValue(char16_t c) { return c - u'0'; }

// The value of a hexadecimal digit, or -1.
constexpr int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads text from a position on; every accessor is safe past the end.
class Scanner {
 public:
  explicit Scanner(std::u16string_view text) : text_(text) {}

  [[nodiscard]] bool AtEnd() const { return at_ == text_.size(); }
  [[nodiscard]] char16_t Peek(std::size_t ahead = 0) const {
    return at_ + ahead < text_.size() ? text_[at_ + ahead] : u'\0';
  }
  void Advance(std::size_t count = 1) { at_ += count; }
  bool Take(char16_t c) {
    if (AtEnd() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  void SkipSpaces() {
    while (Take(u' ')) {
    }
  }
  // Takes "+" or "-" if present; true for "-".
  bool TakeSign() {
    if (Take(u'-')) return true;
    Take(u'+');
    return false;
  }

 private:
  std::u16string_view text_;
  std::size_t at_ = 0;
};

// The decimal text of an integer, appended as UTF-16.
void AppendDecimal(std::int64_t value, std::u16string& out) {
  std::array<char, 24> digits{};
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  for (const char* c = digits.data(); c != result.ptr; ++c)
    out.push_back(static_cast<char16_t>(*c));
}

}  // namespace

std::int32_t ParseInteger(std::u16string_view field_text) {
  Scanner scan(UpToNul(field_text));
  scan.SkipSpaces();
  const bool negative = scan.TakeSign();

  bool hexadecimal = false;
  if (scan.Take(u'$') || scan.Take(u'x') || scan.Take(u'X')) {
    hexadecimal = true;
  } else if (scan.Peek() == u'0' && (scan.Peek(1) == u'x' || scan.Peek(1) == u'X')) {
    scan.Advance(2);
    hexadecimal = true;
  }

  std::uint32_t bits = 0;
  if (hexadecimal) {
    int significant_digits = 0;
    bool any_digit = false;
    for (int digit = HexDigitValue(scan.Peek()); !scan.AtEnd() && digit >= 0;
         digit = HexDigitValue(scan.Peek())) {
      any_digit = true;
      if (significant_digits > 0 || digit != 0) ++significant_digits;
      if (significant_digits > 8) RaiseConvertError(field_text, "integer");
      bits = (bits << 4) | static_cast<std::uint32_t>(digit);
      scan.Advance();
    }
    if (!any_digit) RaiseConvertError(field_text, "integer");
    // The 32 bits are a two's-complement number; "-" negates it modulo 2^32.
    if (negative) bits = 0u - bits;
  } else {
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t value = 0;
    bool any_digit = false;
    while (!scan.AtEnd() && IsDigit(scan.Peek())) {
      any_digit = true;
      value = value * 10 + static_cast<std::uint64_t>(DigitValue(scan.Peek()));
      if (value > limit) RaiseConvertError(field_text, "integer");
      scan.Advance();
    }
    if (!any_digit) RaiseConvertError(field_text, "integer");
    bits = static_cast<std::uint32_t>(value);
    if (negative) bits = 0u - bits;
  }
  if (!scan.AtEnd()) RaiseConvertError(field_text, "integer");
  return static_cast<std::int32_t>(bits);
}

void ConvertSkillRecord(std::u16string_view record, SkillLines& lines) {
  // Every field is converted before the next one is read, so the first bad
  // field in this order is the one reported.
  const RecordFields fields(record);
  const auto integer = [&fields](SkillKey key) { return ParseInteger(fields.Value(key)); };
  const auto single = [&fields](SkillKey key) {
    return StoreSingle(ParseReal(fields.Value(key)));
  };

  const std::u16string_view name = fields.Value(SkillKey::kSkillName);
  const std::int32_t skill_id = integer(SkillKey::kSkillId);
  const std::int32_t level = integer(SkillKey::kLevel);
  const std::int32_t cast_range = integer(SkillKey::kCastRange);
  const std::int32_t hp_consume = integer(SkillKey::kHpConsume);
  const float mp_consume1 = single(SkillKey::kMpConsume1);
  const float mp_consume2 = single(SkillKey::kMpConsume2);
  const std::int32_t effect_point = integer(SkillKey::kEffectPoint);
  const std::int32_t abnormal_lv = integer(SkillKey::kAbnormalLv);
  const std::int32_t is_magic = integer(SkillKey::kIsMagic);
  const std::u16string_view target_type = fields.Value(SkillKey::kTargetType);
  const std::u16string_view attribute = fields.Value(SkillKey::kAttribute);
  const std::u16string_view abnormal_type = fields.Value(SkillKey::kAbnormalType);
  const float skill_hit_time = single(SkillKey::kSkillHitTime);
  const float reuse_delay = single(SkillKey::kReuseDelay);
  const float skill_hit_cancel_time = single(SkillKey::kSkillHitCancelTime);
  // Only checked: its value is not used, and it is never held in single
  // precision, so it cannot overflow.
  static_cast<void>(ParseReal(fields.Value(SkillKey::kSkillCoolTime)));

  // Sums and differences of the singles in extended precision, rounded once.
  const std::int64_t mp_cost =
      RoundHalfEven(ExtendedReal(mp_consume1) + ExtendedReal(mp_consume2));
  const std::int32_t hit_time = CeilAway(ExtendedReal(skill_hit_time));
  const std::int32_t cooldown =
      LowWord(RoundHalfEven((ExtendedReal(reuse_delay) - ExtendedReal(skill_hit_time)) -
                            ExtendedReal(skill_hit_cancel_time)));

  const std::int32_t skill_code = SkillCode(skill_id, level);

  // Nothing below can fail, so the lines change only for a complete record.
  lines.name_line.assign(name);
  lines.name_line += u" = ";
  AppendDecimal(skill_code, lines.name_line);

  std::u16string& param = lines.param_line;
  param.clear();
  const std::int64_t params[] = {
      skill_code,
      cast_range,
      hp_consume,
      mp_cost,
      TargetTypeCode(target_type),
      effect_point,
      AttributeCode(attribute),
      AbnormalTypeCode(abnormal_type),
      abnormal_lv,
      hit_time,
      cooldown,
      is_magic,
  };
  for (const std::int64_t field : params) {
    AppendDecimal(field, param);
    param.push_back(u' ');
  }
  param += u"-12345";
}

}  // namespace abilitycodes
