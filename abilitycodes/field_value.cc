#include "abilitycodes/field_value.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tablecore/errors.h"

namespace abilitycodes {
namespace {

constexpr std::size_t kNotFound = std::u16string_view::npos;

// Code units up to U+0020: the control characters, TAB and space.
constexpr bool IsBlank(char16_t unit) { return unit <= u' '; }

std::u16string_view TrimEnd(std::u16string_view text) {
  std::size_t last = text.size();
  while (last > 0 && IsBlank(text[last - 1])) --last;
  return text.substr(0, last);
}

std::u16string_view Trim(std::u16string_view text) {
  std::size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  return TrimEnd(text.substr(first));
}

// The value behind the "=" at `equals`: trimmed, up to the first TAB, or up
// to the first space in front of that TAB.
std::u16string_view ValueBehind(std::u16string_view record, std::size_t equals) {
  const std::u16string_view rest = Trim(record.substr(equals + 1));
  // Without any TAB the value has no end.
  const std::size_t end = rest.find(u'\t');
  if (end == kNotFound) {
    tablecore::RaiseError(tablecore::ErrorKind::GeneralError, "Error in parsing skilldata.");
  }
  const std::u16string_view value = rest.substr(0, end);
  return Trim(value.substr(0, value.find(u' ')));
}

// Calls at_equals(position) for every "=" in text, in order. Looks at eight
// code units at a time where the processor has SSE2, and takes every sign of
// such a piece from one comparison.
template <typename AtEquals>
void ForEachEquals(std::u16string_view text, AtEquals at_equals) {
  const char16_t* const data = text.data();
  const std::size_t size = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i equals = _mm_set1_epi16(u'=');
  for (; i + 8 <= size; i += 8) {
    __m128i chunk;
    std::memcpy(&chunk, data + i, sizeof chunk);
    // Two bits a code unit; keep one.
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(chunk, equals))) & 0x5555u;
    for (; mask != 0; mask &= mask - 1) {
      at_equals(i + static_cast<std::size_t>(__builtin_ctz(mask)) / 2);
    }
  }
#endif
  for (; i < size; ++i) {
    if (data[i] == u'=') at_equals(i);
  }
}

std::u16string Widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// The keys by their last two letters: for the two code units in front of an
// "=" (or of the space in front of it), the keys that end in them. Most text
// in front of an "=" ends in no key's two letters, and is done with by one
// look into a table; the few candidates are then compared whole.
class KeyEndings {
 public:
  KeyEndings() {
    letter_.fill(kNoLetter);
    for (char c = 'a'; c <= 'z'; ++c) letter_[static_cast<unsigned char>(c)] = LetterOf(c);
    for (char c = '0'; c <= '9'; ++c) letter_[static_cast<unsigned char>(c)] = LetterOf(c);
    letter_['_'] = LetterOf('_');
    candidates_.fill(0);
    for (std::size_t key = 0; key < kSkillKeyCount; ++key) {
      const std::string_view name = kSkillKeyNames[key];
      candidates_[Slot(letter_[static_cast<unsigned char>(name[name.size() - 2])],
                       letter_[static_cast<unsigned char>(name.back())])] |= 1u << key;
    }
  }

  // Calls found(key) for every key that ends right in front of `end`.
  template <typename Found>
  void MatchEndingAt(std::u16string_view record, std::size_t end, Found found) const {
    if (end < 2) return;
    const char16_t before = record[end - 2];
    const char16_t last = record[end - 1];
    if (before >= 128 || last >= 128) return;
    const std::uint8_t first_letter = letter_[before];
    const std::uint8_t second_letter = letter_[last];
    if (first_letter == kNoLetter || second_letter == kNoLetter) return;
    for (std::uint32_t keys = candidates_[Slot(first_letter, second_letter)]; keys != 0;
         keys &= keys - 1) {
      const auto key = static_cast<std::size_t>(__builtin_ctz(keys));
      const std::string_view name = kSkillKeyNames[key];
      if (end >= name.size() && EndsWithKey(record.substr(0, end), name)) found(key);
    }
  }

 private:
  static constexpr std::uint8_t kNoLetter = 0xFF;
  static constexpr std::size_t kLetters = 26 + 10 + 1;

  static constexpr std::uint8_t LetterOf(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a');
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(26 + (c - '0'));
    return 36;  // "_"
  }
  static constexpr std::size_t Slot(std::uint8_t first, std::uint8_t second) {
    return first * kLetters + second;
  }
  static bool EndsWithKey(std::u16string_view text, std::string_view key) {
    const std::u16string_view tail = text.substr(text.size() - key.size());
    for (std::size_t i = 0; i < key.size(); ++i) {
      if (tail[i] != static_cast<char16_t>(key[i])) return false;
    }
    return true;
  }

  std::array<std::uint8_t, 128> letter_;
  std::array<std::uint32_t, kLetters * kLetters> candidates_;
};

const KeyEndings& Keys() {
  static const KeyEndings keys;
  return keys;
}

}  // namespace

std::u16string_view FieldValueView(std::string_view key, std::u16string_view record) {
  const std::u16string bare = Widen(key) + u"=";
  const std::u16string spaced = Widen(key) + u" =";
  std::size_t at = record.find(spaced);
  if (at == kNotFound) at = record.find(bare);
  if (at == kNotFound) return u"0";
  // The key holds no "=", so the pattern's own sign is the first one behind
  // the match.
  return ValueBehind(record, record.find(u'=', at));
}

std::u16string GetFieldValue(std::string_view key, std::u16string_view record) {
  return std::u16string(FieldValueView(key, record));
}

// Blanks at the record's end are trimmed off every value that reaches them,
// so they are taken off once for all of its values.
RecordFields::RecordFields(std::u16string_view record) : record_(TrimEnd(record)) {
  // Every occurrence of key + " =" or key + "=" ends in an "=", and the signs
  // ascend with the patterns' starts; so for each key the first sign with the
  // spaced key in front wins, and else the first with the bare key.
  std::array<std::size_t, kSkillKeyCount> unspaced;
  equals_.fill(kNotFound);
  unspaced.fill(kNotFound);
  const KeyEndings& keys = Keys();
  ForEachEquals(record_, [&](std::size_t at) {
    keys.MatchEndingAt(record_, at, [&](std::size_t key) {
      if (unspaced[key] == kNotFound) unspaced[key] = at;
    });
    if (at > 0 && record_[at - 1] == u' ') {
      keys.MatchEndingAt(record_, at - 1, [&](std::size_t key) {
        if (equals_[key] == kNotFound) equals_[key] = at;
      });
    }
  });
  for (std::size_t key = 0; key < kSkillKeyCount; ++key) {
    if (equals_[key] == kNotFound) equals_[key] = unspaced[key];
  }
}

std::u16string_view RecordFields::Value(SkillKey key) const {
  const std::size_t equals = equals_[static_cast<std::size_t>(key)];
  if (equals == kNotFound) return u"0";
  return ValueBehind(record_, equals);
}

}  // namespace abilitycodes
