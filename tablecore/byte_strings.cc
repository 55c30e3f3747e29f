#include "tablecore/byte_strings.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tablecore {
namespace {

// memcmp for the few bytes of a search pattern, without a call.
bool SameBytes(const char* at, std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (at[i] != pattern[i]) return false;
  }
  return true;
}

}  // namespace

std::int64_t FindBytes(std::string_view pattern, std::string_view s) {
  if (pattern.empty()) return 1;
  if (pattern.size() > s.size()) return 0;
  // Anchor on the first nonzero byte of the pattern: a search for 00 would
  // stop at every other byte of UTF-16LE text.
  std::size_t anchor = 0;
  while (anchor + 1 < pattern.size() && pattern[anchor] == '\0') ++anchor;
  const char anchor_byte = pattern[anchor];
  // A match at position `start` has its anchor byte at start + anchor.
  const std::size_t last_start = s.size() - pattern.size();
  std::size_t start = 0;
#if defined(__SSE2__)
  // Sixteen starts at a time: those with the anchor byte and the pattern's
  // last nonzero byte both in place are compared whole. Two bytes rule out
  // nearly every other start, without a library call per candidate.
  std::size_t other = pattern.size() - 1;
  while (other > anchor && pattern[other] == '\0') --other;
  const __m128i first = _mm_set1_epi8(anchor_byte);
  const __m128i second = _mm_set1_epi8(pattern[other]);
  for (; start + 16 <= last_start + 1; start += 16) {
    __m128i at_anchor;
    __m128i at_other;
    std::memcpy(&at_anchor, s.data() + start + anchor, sizeof at_anchor);
    std::memcpy(&at_other, s.data() + start + other, sizeof at_other);
    auto candidates = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(_mm_cmpeq_epi8(at_anchor, first), _mm_cmpeq_epi8(at_other, second))));
    for (; candidates != 0; candidates &= candidates - 1) {
      const std::size_t at = start + static_cast<std::size_t>(__builtin_ctz(candidates));
      if (SameBytes(s.data() + at, pattern)) return static_cast<std::int64_t>(at) + 1;
    }
  }
#endif
  while (start <= last_start) {
    const void* hit = std::memchr(s.data() + start + anchor, anchor_byte, last_start - start + 1);
    if (hit == nullptr) return 0;
    start = static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) - anchor;
    if (SameBytes(s.data() + start, pattern)) {
      return static_cast<std::int64_t>(start) + 1;
    }
    ++start;
  }
  return 0;
}

WideText WideTextFromLine(std::string_view line) {
  WideText text;
  AssignWideText(line, text);
  return text;
}

void AssignWideText(std::string_view line, WideText& text) {
  text.resize(line.size() / 2);
  CopyWideText(line, text.data());
}

void CopyWideText(std::string_view line, char16_t* units) {
  const std::size_t count = line.size() / 2;
  if constexpr (std::endian::native == std::endian::little) {
    // The bytes are the code units already.
    if (count > 0) std::memcpy(units, line.data(), 2 * count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const auto low = static_cast<unsigned char>(line[2 * i]);
    const auto high = static_cast<unsigned char>(line[2 * i + 1]);
    units[i] = static_cast<char16_t>(low | (high << 8));
  }
}

void CopyUtf16Le(std::u16string_view text, char* bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    // The code units' bytes are the table's already.
    if (!text.empty()) std::memcpy(bytes, text.data(), 2 * text.size());
    return;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
}

void AppendUtf16Le(std::u16string_view text, std::string& bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    // Appended as they lie, without first filling the room with zeros.
    bytes.append(reinterpret_cast<const char*>(text.data()), 2 * text.size());
    return;
  }
  const std::size_t start = bytes.size();
  bytes.resize(start + 2 * text.size());
  CopyUtf16Le(text, bytes.data() + start);
}

}  // namespace tablecore
