#include "abilitycodes/keyword_tables.h"

#include <cstddef>
#include <cstring>

namespace abilitycodes {

std::int32_t IndexOfKeyword(std::u16string_view text, std::span<const std::u16string_view> table) {
  // A linear walk: the first of two equal entries must win.
  for (std::size_t slot = 0; slot < table.size(); ++slot) {
    if (table[slot] == text) return static_cast<std::int32_t>(slot);
  }
  return -1;
}

KeywordIndex::KeywordIndex(std::span<const std::u16string_view> table) : table_(table) {
  std::size_t capacity = 4;
  while (capacity < 2 * table.size()) capacity *= 2;
  slots_.assign(capacity, kEmpty);
  for (std::size_t slot = 0; slot < table.size(); ++slot) {
    std::size_t at = Hash(table[slot]) & (capacity - 1);
    // The first of two equal entries keeps the place.
    while (slots_[at] != kEmpty && table[static_cast<std::size_t>(slots_[at])] != table[slot]) {
      at = (at + 1) & (capacity - 1);
    }
    if (slots_[at] == kEmpty) slots_[at] = static_cast<std::int32_t>(slot);
  }
}

std::int32_t KeywordIndex::Find(std::u16string_view text) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = Hash(text) & mask;; at = (at + 1) & mask) {
    const std::int32_t slot = slots_[at];
    if (slot == kEmpty || table_[static_cast<std::size_t>(slot)] == text) return slot;
  }
}

std::size_t KeywordIndex::Hash(std::u16string_view text) {
  // The length and the first and last four code units, each four read at
  // once: enough to tell the keywords apart, with no loop over the text.
  // (Their order in memory differs between processors, but a table is
  // always built and searched by the same one.)
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  if (text.size() >= 4) {
    std::memcpy(&head, text.data(), sizeof head);
    std::memcpy(&tail, text.data() + text.size() - 4, sizeof tail);
  } else {
    for (const char16_t unit : text) head = head << 16 | unit;
  }
  const std::uint64_t hash =
      (head * 0x9E3779B97F4A7C15u) ^ (tail * 0xC2B2AE3D27D4EB4Fu) ^ text.size();
  return static_cast<std::size_t>(hash ^ (hash >> 29) ^ (hash >> 47));
}

std::int32_t TargetTypeCode(std::u16string_view value) {
  static const KeywordIndex index(kTargetTypeNames);
  const std::int32_t slot = index.Find(value);
  return slot < 0 ? 0 : slot;
}

std::int32_t AttributeCode(std::u16string_view value) {
  static const KeywordIndex index(kAttributeNames);
  return index.Find(value);
}

std::int32_t AbnormalTypeCode(std::u16string_view value) {
  static const KeywordIndex index(kAbnormalTypeNames);
  return index.Find(value) - 1;
}

}  // namespace abilitycodes
