#include "abilitycodes/skill_record.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "abilitycodes/extended_real.h"
#include "abilitycodes/field_value.h"
#include "abilitycodes/keyword_tables.h"
#include "tablecore/errors.h"

namespace abilitycodes {
namespace {

// A NUL ends a number's text; what follows it is never looked at.
std::u16string_view UpToNul(std::u16string_view text) { return text.substr(0, text.find(u'\0')); }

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

// The digits of 00 to 99, two code units each.
constexpr std::array<char16_t, 200> kDigitPairs = [] {
  std::array<char16_t, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char16_t>(u'0' + i / 10);
    pairs[2 * i + 1] = static_cast<char16_t>(u'0' + i % 10);
  }
  return pairs;
}();

// Writes the decimal text of an integer as UTF-16 in front of `end`, and
// returns where it starts; at most 20 units. Two digits a step: each step
// waits for the division before it, so that half as many steps take about
// half as long.
char16_t* DecimalBefore(char16_t* end, std::int64_t value) {
  // The magnitude as unsigned, so that the least value has one too.
  std::uint64_t magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  while (magnitude >= 100) {
    const auto pair = static_cast<std::size_t>(magnitude % 100) * 2;
    magnitude /= 100;
    *--end = kDigitPairs[pair + 1];
    *--end = kDigitPairs[pair];
  }
  if (magnitude >= 10) {
    const auto pair = static_cast<std::size_t>(magnitude) * 2;
    *--end = kDigitPairs[pair + 1];
    *--end = kDigitPairs[pair];
  } else {
    *--end = static_cast<char16_t>(u'0' + magnitude);
  }
  if (value < 0) *--end = u'-';
  return end;
}

// The decimal text of an integer, appended as UTF-16 in one piece.
void AppendDecimal(std::int64_t value, std::u16string& out) {
  std::array<char16_t, 20> digits;
  const char16_t* const first = DecimalBefore(digits.data() + digits.size(), value);
  out.append(first, static_cast<std::size_t>(digits.data() + digits.size() - first));
}

// The common case of an integer, a sign or none and at most nine decimal
// digits, which can neither overflow nor be anything else; false for any
// other text, which the full reading then takes.
bool ReadShortDecimal(std::u16string_view text, std::int32_t& value) {
  const bool negative = !text.empty() && text[0] == u'-';
  const std::size_t first = !text.empty() && (text[0] == u'-' || text[0] == u'+') ? 1 : 0;
  const std::size_t digits = text.size() - first;
  if (digits == 0 || digits > 9) return false;
  std::int32_t magnitude = 0;
  for (std::size_t i = first; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    magnitude = magnitude * 10 + DigitValue(text[i]);
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace

std::int32_t ParseInteger(std::u16string_view field_text) {
  if (std::int32_t value; ReadShortDecimal(field_text, value)) return value;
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
      if (significant_digits > 8) tablecore::RaiseConvertError(field_text, "integer");
      bits = (bits << 4) | static_cast<std::uint32_t>(digit);
      scan.Advance();
    }
    if (!any_digit) tablecore::RaiseConvertError(field_text, "integer");
    // The 32 bits are a two's-complement number; "-" negates it modulo 2^32.
    if (negative) bits = 0u - bits;
  } else {
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t value = 0;
    bool any_digit = false;
    while (!scan.AtEnd() && IsDigit(scan.Peek())) {
      any_digit = true;
      value = value * 10 + static_cast<std::uint64_t>(DigitValue(scan.Peek()));
      if (value > limit) tablecore::RaiseConvertError(field_text, "integer");
      scan.Advance();
    }
    if (!any_digit) tablecore::RaiseConvertError(field_text, "integer");
    bits = static_cast<std::uint32_t>(value);
    if (negative) bits = 0u - bits;
  }
  if (!scan.AtEnd()) tablecore::RaiseConvertError(field_text, "integer");
  return static_cast<std::int32_t>(bits);
}

namespace {

// The fields of a skill record, each converted from its text.
struct SkillFields {
  std::u16string_view name;
  std::int32_t skill_id;
  std::int32_t level;
  std::int32_t cast_range;
  std::int32_t hp_consume;
  float mp_consume1;
  float mp_consume2;
  std::int32_t effect_point;
  std::int32_t abnormal_lv;
  std::int32_t is_magic;
  std::u16string_view target_type;
  std::u16string_view attribute;
  std::u16string_view abnormal_type;
  float skill_hit_time;
  float reuse_delay;
  float skill_hit_cancel_time;
};

// Reads and converts the fields in their fixed order, each before the next
// is read, so that the first bad field in this order is the one reported.
// Each reading goes through read(key, reading), which returns reading()'s
// value: the converter's lets an error through, the checker's notes it and
// goes on.
template <typename Read>
SkillFields ReadSkillFields(const RecordFields& fields, Read&& read) {
  const auto text = [&](SkillKey key) { return read(key, [&] { return fields.Value(key); }); };
  const auto integer = [&](SkillKey key) {
    return read(key, [&] { return ParseInteger(fields.Value(key)); });
  };
  const auto single = [&](SkillKey key) {
    return read(key, [&] { return StoreSingle(ParseReal(fields.Value(key))); });
  };
  SkillFields f;
  f.name = text(SkillKey::kSkillName);
  f.skill_id = integer(SkillKey::kSkillId);
  f.level = integer(SkillKey::kLevel);
  f.cast_range = integer(SkillKey::kCastRange);
  f.hp_consume = integer(SkillKey::kHpConsume);
  f.mp_consume1 = single(SkillKey::kMpConsume1);
  f.mp_consume2 = single(SkillKey::kMpConsume2);
  f.effect_point = integer(SkillKey::kEffectPoint);
  f.abnormal_lv = integer(SkillKey::kAbnormalLv);
  f.is_magic = integer(SkillKey::kIsMagic);
  f.target_type = text(SkillKey::kTargetType);
  f.attribute = text(SkillKey::kAttribute);
  f.abnormal_type = text(SkillKey::kAbnormalType);
  f.skill_hit_time = single(SkillKey::kSkillHitTime);
  f.reuse_delay = single(SkillKey::kReuseDelay);
  f.skill_hit_cancel_time = single(SkillKey::kSkillHitCancelTime);
  // Only checked: its value is not used, and it is never held in single
  // precision, so it cannot overflow.
  read(SkillKey::kSkillCoolTime,
       [&] { return ParseReal(fields.Value(SkillKey::kSkillCoolTime)).IsZero(); });
  return f;
}

// The reading of the converter: the first error stops the record.
struct StopAtError {
  template <typename Reading>
  auto operator()(SkillKey /*key*/, Reading&& reading) const {
    return reading();
  }
};

// The twelve numbers of the parameter line in their order, the first being
// the skill code.
using SkillParams = std::array<std::int64_t, 12>;

// Derives the parameters from the fields. Only the range errors of the
// rounding can be raised here, each through derive(key, deriving) as the
// fields' errors go through ReadSkillFields's read.
template <typename Derive>
SkillParams DeriveSkillParams(const SkillFields& f, Derive&& derive) {
  // Sums and differences of the singles in extended precision, rounded once.
  const std::int64_t mp_cost = derive(SkillKey::kMpConsume1, [&] {
    return RoundHalfEven(ExtendedReal(f.mp_consume1) + ExtendedReal(f.mp_consume2));
  });
  const std::int32_t hit_time =
      derive(SkillKey::kSkillHitTime, [&] { return CeilAway(ExtendedReal(f.skill_hit_time)); });
  const std::int32_t cooldown = derive(SkillKey::kReuseDelay, [&] {
    return LowWord(RoundHalfEven((ExtendedReal(f.reuse_delay) - ExtendedReal(f.skill_hit_time)) -
                                 ExtendedReal(f.skill_hit_cancel_time)));
  });
  return {
      SkillCode(f.skill_id, f.level),
      f.cast_range,
      f.hp_consume,
      mp_cost,
      TargetTypeCode(f.target_type),
      f.effect_point,
      AttributeCode(f.attribute),
      AbnormalTypeCode(f.abnormal_type),
      f.abnormal_lv,
      hit_time,
      cooldown,
      f.is_magic,
  };
}

// Writes both table lines; nothing here can fail.
void FormatSkillLines(std::u16string_view name, const SkillParams& params, SkillLines& lines) {
  // Room for the whole line at once: a name of many megabytes is not
  // copied twice.
  lines.name_line.clear();
  lines.name_line.reserve(name.size() + 3 + 20);
  lines.name_line.append(name);
  lines.name_line += u" = ";
  AppendDecimal(params[0], lines.name_line);

  // The parameter line is written backwards into a buffer that holds the
  // longest one, and then taken in one piece.
  constexpr std::u16string_view kLast = u"-12345";
  std::array<char16_t, std::tuple_size_v<SkillParams> * 21 + kLast.size()> text;
  char16_t* const end = text.data() + text.size();
  char16_t* start = end - kLast.size();
  kLast.copy(start, kLast.size());
  for (auto value = params.rbegin(); value != params.rend(); ++value) {
    *--start = u' ';
    start = DecimalBefore(start, *value);
  }
  lines.param_line.assign(start, static_cast<std::size_t>(end - start));
}

}  // namespace

ConvertedSkill ConvertSkillRecord(std::u16string_view record, SkillLines& lines) {
  const RecordFields record_fields(record);
  const SkillFields fields = ReadSkillFields(record_fields, StopAtError{});
  // The lines change only for a complete record.
  FormatSkillLines(fields.name, DeriveSkillParams(fields, StopAtError{}), lines);
  constexpr std::size_t kAbsent = std::u16string_view::npos;
  return {fields.skill_id, fields.level, record_fields.SignOf(SkillKey::kSkillName) != kAbsent,
          record_fields.SignOf(SkillKey::kSkillId) != kAbsent,
          record_fields.SignOf(SkillKey::kLevel) != kAbsent};
}

std::vector<SkillFieldProblem> CheckSkillRecord(std::u16string_view record) {
  const RecordFields fields(record);
  std::vector<SkillFieldProblem> problems;
  bool derived = false;
  // Notes an error and goes on with a default value.
  const auto note = [&](SkillKey key, auto&& reading) {
    try {
      return reading();
    } catch (const tablecore::RunError& error) {
      std::u16string_view value;
      if (error.kind() != tablecore::ErrorKind::GeneralError) value = fields.Value(key);
      problems.push_back({key, derived, value, fields.SignOf(key), error.kind(), error.message()});
      return decltype(reading()){};
    }
  };
  const SkillFields read = ReadSkillFields(fields, note);
  if (problems.empty()) {
    derived = true;
    static_cast<void>(DeriveSkillParams(read, note));
  }
  return problems;
}

}  // namespace abilitycodes
