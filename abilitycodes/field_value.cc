#include "abilitycodes/field_value.h"

#include <bit>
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

std::u16string Widen(std::string_view ascii) { return {ascii.begin(), ascii.end()}; }

// The number of set bits, without the library call that a processor with
// no instruction for it would get.
constexpr std::size_t CountBits(std::uint32_t bits) {
  bits -= (bits >> 1) & 0x55555555u;
  bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0Fu;
  return (bits * 0x01010101u) >> 24;
}
static_assert(CountBits(0) == 0 && CountBits(0xFFFFFFFFu) == 32 && CountBits(0x80000101u) == 3);

// Writes the position of every "=" in text[from, to) that follows some
// other code unit to `positions`, in order, and gives their count; `to` -
// `from` positions fit at most. A sign behind another sign ends no key
// pattern (keys end in a letter or digit, and " =" holds no sign in front),
// so a run of signs gives one position. Where the processor has SSE2 it
// looks at 32 code units at a time, with one mask bit for each, and writes
// the first four positions of such a piece without a branch.
std::size_t GatherSigns(std::u16string_view text, std::size_t from, std::size_t to,
                        std::uint32_t* positions) {
  const char16_t* const data = text.data();
  std::size_t count = 0;
  std::size_t i = from;
  bool after_equals = from > 0 && data[from - 1] == u'=';
#if defined(__SSE2__)
  const __m128i equals = _mm_set1_epi16(u'=');
  for (; i + 32 <= to; i += 32) {
    // Equal units compare to FFFF, which packs to one FF byte each.
    const auto piece_mask = [&](std::size_t at) {
      __m128i low;
      __m128i high;
      std::memcpy(&low, data + at, sizeof low);
      std::memcpy(&high, data + at + 8, sizeof high);
      return static_cast<std::uint32_t>(_mm_movemask_epi8(
          _mm_packs_epi16(_mm_cmpeq_epi16(low, equals), _mm_cmpeq_epi16(high, equals))));
    };
    const std::uint32_t signs = piece_mask(i) | piece_mask(i + 16) << 16;
    // The signs whose unit in front is a sign too, the last piece's included.
    const std::uint32_t behind_signs = signs << 1 | (after_equals ? 1u : 0u);
    after_equals = (signs >> 31) != 0;
    std::uint32_t mask = signs & ~behind_signs;
    const std::size_t found = CountBits(mask);
    // A missing sign gives place 32, written past the count and overwritten
    // later.
    std::uint32_t* const out = positions + count;
    const auto base = static_cast<std::uint32_t>(i);
    for (int k = 0; k < 4; ++k) {
      out[k] = base + static_cast<std::uint32_t>(std::countr_zero(mask));
      mask &= mask - 1;
    }
    for (std::size_t k = 4; mask != 0; ++k, mask &= mask - 1) {
      out[k] = base + static_cast<std::uint32_t>(std::countr_zero(mask));
    }
    count += found;
  }
#endif
  for (; i < to; ++i) {
    const bool sign = data[i] == u'=';
    if (sign && !after_equals) positions[count++] = static_cast<std::uint32_t>(i);
    after_equals = sign;
  }
  return count;
}

// The four code units of text in front of `end` as one number, the first
// unit lowest: on a little-endian processor that is how they lie in memory.
inline std::uint64_t FourUnitsBefore(const char16_t* text, std::size_t end) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t units;
    std::memcpy(&units, text + end - 4, sizeof units);
    return units;
  }
  return static_cast<std::uint64_t>(text[end - 4]) |
         static_cast<std::uint64_t>(text[end - 3]) << 16 |
         static_cast<std::uint64_t>(text[end - 2]) << 32 |
         static_cast<std::uint64_t>(text[end - 1]) << 48;
}

constexpr std::uint64_t LastFourUnits(std::string_view key) {
  std::uint64_t units = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    units |= static_cast<std::uint64_t>(static_cast<unsigned char>(key[key.size() - 4 + i]))
             << (16 * i);
  }
  return units;
}

// The keys by their last four letters, in a table that a multiplication
// indexes without collisions. Text in front of an "=" that ends in no key's
// four letters (nearly all of it) is done with by one look into the table;
// the few candidates are then compared whole.
class KeyEndings {
 public:
  static constexpr std::size_t kShortestKey = 5;

  constexpr KeyEndings() {
    for (std::size_t key = 0; key < kSkillKeyCount; ++key) {
      const std::string_view name = kSkillKeyNames[key];
      const std::size_t start = kPatternUnits - name.size();
      for (std::size_t i = 0; i < name.size(); ++i) {
        patterns_[key].units[start + i] = static_cast<char16_t>(name[i]);
        patterns_[key].bytes |= std::uint64_t{3} << (2 * (start + i));
      }
    }
    for (std::uint64_t multiplier = 0x9E3779B97F4A7C15u;; multiplier += 0x5851F42D4C957F2Eu) {
      if (TryMultiplier(multiplier | 1)) return;
    }
  }

  // The keys whose last four letters stand right in front of `end`, as
  // bits; end must be at least 4.
  [[nodiscard]] std::uint32_t Candidates(const char16_t* text, std::size_t end) const {
    const std::uint64_t tail = FourUnitsBefore(text, end);
    const Slot& slot = slots_[Index(tail, multiplier_)];
    // Without a branch: about a third of the signs in a record end a key's
    // letters, in no order that a prediction could learn.
    const auto hit = static_cast<std::uint32_t>(slot.tail == tail);
    return slot.keys & (0u - hit);
  }

  // True when the key ends right in front of `end`, given that its last four
  // letters do.
  bool EndsWithKey(const char16_t* text, std::size_t end, std::size_t key) const {
#if defined(__SSE2__)
    // The 24 units in front of end against the key placed at the end of 24,
    // in three comparisons; only the key's own units must agree.
    if (end >= kPatternUnits) {
      const char16_t* const start = text + (end - kPatternUnits);
      const Pattern& pattern = patterns_[key];
      std::uint64_t agree = 0;
      for (std::size_t part = 0; part < kPatternUnits / 8; ++part) {
        __m128i units;
        __m128i wanted;
        std::memcpy(&units, start + 8 * part, sizeof units);
        std::memcpy(&wanted, pattern.units + 8 * part, sizeof wanted);
        agree |= static_cast<std::uint64_t>(
                     static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted))))
                 << (16 * part);
      }
      return (agree & pattern.bytes) == pattern.bytes;
    }
#endif
    const std::string_view name = kSkillKeyNames[key];
    if (end < name.size()) return false;
    const char16_t* const start = text + (end - name.size());
    for (std::size_t i = 0; i + 4 < name.size(); ++i) {
      if (start[i] != static_cast<char16_t>(name[i])) return false;
    }
    return true;
  }

 private:
  static constexpr std::size_t kIndexBits = 6;
  static constexpr std::size_t kPatternUnits = 24;

  // A key at the end of kPatternUnits units, and a bit for each byte of
  // them that is the key's.
  struct Pattern {
    char16_t units[kPatternUnits] = {};
    std::uint64_t bytes = 0;
  };

  struct Slot {
    std::uint64_t tail = 0;
    std::uint32_t keys = 0;
  };

  static constexpr std::size_t Index(std::uint64_t tail, std::uint64_t multiplier) {
    return static_cast<std::size_t>((tail * multiplier) >> (64 - kIndexBits));
  }

  constexpr bool TryMultiplier(std::uint64_t multiplier) {
    std::array<Slot, std::size_t{1} << kIndexBits> slots{};
    for (std::size_t key = 0; key < kSkillKeyCount; ++key) {
      const std::uint64_t tail = LastFourUnits(kSkillKeyNames[key]);
      Slot& slot = slots[Index(tail, multiplier)];
      if (slot.keys != 0 && slot.tail != tail) return false;
      slot.tail = tail;
      slot.keys |= 1u << key;
    }
    slots_ = slots;
    multiplier_ = multiplier;
    return true;
  }

  std::array<Slot, std::size_t{1} << kIndexBits> slots_{};
  std::uint64_t multiplier_ = 0;
  std::array<Pattern, kSkillKeyCount> patterns_{};
};

constexpr KeyEndings kKeyEndings;

static_assert([] {
  for (const std::string_view name : kSkillKeyNames) {
    if (name.size() < KeyEndings::kShortestKey) return false;
  }
  return true;
}());

// The place of the first `one` or `other` in text from `from` on;
// text.size() if none. Sixteen code units at a time where the processor
// has SSE2.
std::size_t FindEither(std::u16string_view text, std::size_t from, char16_t one, char16_t other) {
  const char16_t* const data = text.data();
  const std::size_t size = text.size();
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i ones = _mm_set1_epi16(static_cast<short>(one));
  const __m128i others = _mm_set1_epi16(static_cast<short>(other));
  const auto hits = [&](std::size_t at) {
    __m128i chunk;
    std::memcpy(&chunk, data + at, sizeof chunk);
    // Two mask bits a code unit.
    return static_cast<std::uint32_t>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi16(chunk, ones), _mm_cmpeq_epi16(chunk, others))));
  };
  // Sixteen units at a time: nearly every value ends within the first
  // sixteen, so that the loop is left at a place a prediction learns.
  for (; i + 16 <= size; i += 16) {
    const std::uint32_t mask = hits(i) | hits(i + 8) << 16;
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask)) / 2;
  }
  for (; i + 8 <= size; i += 8) {
    const std::uint32_t mask = hits(i);
    if (mask != 0) return i + static_cast<std::size_t>(std::countr_zero(mask)) / 2;
  }
#endif
  for (; i < size; ++i) {
    if (data[i] == one || data[i] == other) return i;
  }
  return size;
}

// The value behind the "=" at `equals` by the same rules as ValueBehind,
// in one pass: blanks skipped, then up to the first TAB, cut at the first
// space in front of it, and blanks trimmed off the end. The record's own
// trailing blanks are gone already.
std::u16string_view ValueAfter(std::u16string_view record, std::size_t equals) {
  const char16_t* const data = record.data();
  const std::size_t size = record.size();
  std::size_t start = equals + 1;
  // "key=value" and "key = value" are both common, in no order a branch
  // prediction learns: one blank is skipped by an addition, and the loop
  // for any further blanks then nearly always stops at once.
  start += start < size && IsBlank(data[start]) ? std::size_t{1} : std::size_t{0};
  while (start < size && IsBlank(data[start])) ++start;
  std::size_t end = FindEither(record, start, u'\t', u' ');
  // A space ends the value only if a TAB follows it anywhere.
  if (end < size && data[end] == u' ' && FindEither(record, end + 1, u'\t', u'\t') == size) {
    end = size;
  }
  if (end == size) {
    tablecore::RaiseError(tablecore::ErrorKind::GeneralError, "Error in parsing skilldata.");
  }
  while (end > start && IsBlank(data[end - 1])) --end;
  return record.substr(start, end - start);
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
  // spaced key in front wins, and else the first with the bare key. Text
  // that ends in a space ends in no key, so each sign can only complete the
  // one pattern or the other. first[2 * key + spaced] holds the first; a
  // sign that completes no pattern goes to the last entry, which is never
  // read, so that no step needs a branch.
  constexpr std::size_t kNoKey = 2 * kSkillKeyCount;
  std::array<std::size_t, 2 * kSkillKeyCount + 1> first;
  first.fill(kNotFound);
  const char16_t* const data = record_.data();
  const std::size_t size = record_.size();
  // The record is taken a piece at a time, so that memory stays fixed: the
  // signs of a piece first, then the signs whose text in front ends in a
  // key's last four letters, then those that end in the whole key.
  constexpr std::size_t kPiece = 1024;
  std::uint32_t signs[kPiece + 16];
  std::uint32_t candidates[kPiece];
  std::uint32_t candidate_keys[kPiece];
  for (std::size_t from = 0; from < size; from += kPiece) {
    const std::size_t to = size - from < kPiece ? size : from + kPiece;
    const std::size_t sign_count = GatherSigns(record_, from, to, signs);
    std::size_t candidate_count = 0;
    for (std::size_t s = 0; s < sign_count; ++s) {
      const std::uint32_t at = signs[s];
      if (at < KeyEndings::kShortestKey) continue;
      const std::uint32_t after_space = data[at - 1] == u' ' ? 1 : 0;
      const std::uint32_t keys = kKeyEndings.Candidates(data, at - after_space);
      candidates[candidate_count] = at << 1 | after_space;
      candidate_keys[candidate_count] = keys;
      candidate_count += keys != 0 ? 1 : 0;
    }
    for (std::size_t c = 0; c < candidate_count; ++c) {
      const std::uint32_t at = candidates[c] >> 1;
      const std::uint32_t after_space = candidates[c] & 1;
      const std::size_t end = at - after_space;
      for (std::uint32_t keys = candidate_keys[c]; keys != 0; keys &= keys - 1) {
        const auto key = static_cast<std::size_t>(__builtin_ctz(keys));
        const std::size_t slot =
            kKeyEndings.EndsWithKey(data, end, key) ? 2 * key + after_space : kNoKey;
        first[slot] = first[slot] < at ? first[slot] : at;
      }
    }
  }
  for (std::size_t key = 0; key < kSkillKeyCount; ++key) {
    const std::size_t spaced = first[2 * key + 1];
    equals_[key] = spaced != kNotFound ? spaced : first[2 * key];
  }
}

std::u16string_view RecordFields::Value(SkillKey key) const {
  const std::size_t equals = equals_[static_cast<std::size_t>(key)];
  if (equals == kNotFound) return u"0";
  return ValueAfter(record_, equals);
}

}  // namespace abilitycodes
