#include "datacheck/checker.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <unordered_map>
#include <utility>
#include <vector>

#include "abilitycodes/field_value.h"
#include "abilitycodes/skill_converter.h"
#include "abilitycodes/skill_record.h"
#include "namecodes/name_code_converter.h"
#include "namecodes/slicing.h"
#include "tablecore/byte_strings.h"
#include "tablecore/errors.h"
#include "tablecore/line_handler.h"
#include "tablecore/ordered_jobs.h"
#include "tablecore/utf16.h"

namespace datacheck {
namespace {

using namecodes::NameCodeVerdict;
using namecodes::SliceFailure;

constexpr unsigned char kLineFeed = 0x0A;
constexpr unsigned char kCarriageReturn = 0x0D;
constexpr unsigned char kEndOfData = 0x1A;

constexpr std::string_view kFileNames[] = {"itemdata.txt", "npcdata.txt", "skilldata.txt"};
constexpr std::string_view kKindWords[] = {"item", "npc", "skill"};
constexpr std::string_view kConverters[] = {"gearcodes", "creaturecodes", "abilitycodes"};
constexpr std::string_view kKeywords[] = {"item_begin", "npc_begin", "skill_begin"};

std::size_t Index(DataKind kind) { return static_cast<std::size_t>(kind); }

// Data between the quote marks. The data's own U+E000 and U+E001, which
// would end the quote early and let the rest reach the output unescaped,
// become U+FFFD.
std::string Quote(std::string_view text) {
  std::string quoted(kQuoteStart);
  for (;;) {
    const std::size_t mark = std::min(text.find(kQuoteStart), text.find(kQuoteEnd));
    quoted += text.substr(0, mark);
    if (mark == std::string_view::npos) break;
    quoted += "\xEF\xBF\xBD";
    text.remove_prefix(mark + kQuoteEnd.size());
  }
  quoted += kQuoteEnd;
  return quoted;
}

// UTF-16 text as UTF-8; a surrogate without its partner becomes U+FFFD.
std::string Utf8(std::u16string_view text) { return tablecore::Utf16ToUtf8(text); }

// Bytes read as UTF-16LE code units, an odd last byte dropped.
std::u16string Units(std::string_view bytes) { return tablecore::WideTextFromLine(bytes); }

// "U+041A" and, for a printable character, the character itself.
std::string NameOfUnit(unsigned unit) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", unit);
  std::string name(code);
  if (unit >= 0x20 && unit != 0x7F && !(unit >= 0x80 && unit < 0xA0) &&
      !(unit >= 0xD800 && unit < 0xE000)) {
    name += " ";
    const auto character = static_cast<char16_t>(unit);
    name += Quote(Utf8({&character, 1}));
  }
  return name;
}

std::string Plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The names met so far, each with the line where it was first met: a table
// of 16-byte slots, at most three quarters full, pointing into a store of
// each name's line and bytes, kept in large blocks that never move. A name
// costs its length, 8 bytes for its line and 16 to 43 bytes of slots, and
// no allocation of its own.
class NameSet {
 public:
  static std::size_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

  // Asks the processor to fetch the slot where a name of this hash is
  // looked for first, ahead of its Insert: the slots are far apart in
  // memory, and a name's look-up otherwise waits for its slot.
  void Prefetch(std::size_t hash) const {
#if defined(__GNUC__)
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
#else
    static_cast<void>(hash);
#endif
  }

  // The line where `name` (whose Hash is `hash`) was met first, if it was;
  // else notes it.
  std::optional<std::uint64_t> Insert(std::string_view name, std::size_t hash, std::uint64_t line) {
    if (4 * (count_ + 1) > 3 * slots_.size()) Grow();
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.entry == nullptr) {
        slot = {Store(name, line), static_cast<std::uint32_t>(name.size()), tag};
        ++count_;
        return std::nullopt;
      }
      if (slot.tag == tag && slot.size == name.size() && Name(slot) == name) {
        std::uint64_t first = 0;
        std::memcpy(&first, slot.entry, sizeof first);
        return first;
      }
    }
  }

 private:
  static constexpr std::size_t kBlock = 1024 * 1024;

  struct Slot {
    // The name's line, then its bytes.
    const char* entry = nullptr;
    std::uint32_t size = 0;
    std::uint32_t tag = 0;  // the hash's high bits
  };

  static std::string_view Name(const Slot& slot) {
    return {slot.entry + sizeof(std::uint64_t), slot.size};
  }

  // The line and a copy of the name, which stay in place.
  const char* Store(std::string_view name, std::uint64_t line) {
    const std::size_t size = sizeof line + name.size();
    if (blocks_.empty() || blocks_.back().size() + size > blocks_.back().capacity()) {
      blocks_.emplace_back();
      blocks_.back().reserve(std::max(kBlock, size));
    }
    std::string& block = blocks_.back();
    const std::size_t at = block.size();
    block.append(reinterpret_cast<const char*>(&line), sizeof line);
    block.append(name);
    return block.data() + at;
  }

  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : 2 * old.size(), Slot());
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.entry == nullptr) continue;
      std::size_t i = Hash(Name(slot)) & mask;
      while (slots_[i].entry != nullptr) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  // Each reserved once: its bytes never move, also when the list grows.
  std::vector<std::string> blocks_;
};

// The longest line of the text whose bytes are compared with what the
// converters read of it; a longer one is taken to differ.
constexpr std::size_t kMostCompared = 4 * 1024 * 1024;

// Where the converter's closing line goes in a message written before it is
// known; the whole file's run decides it.
constexpr std::string_view kClosingMark = "\x01closing\x01";

// What the converter makes of one line's bytes.
struct LineOutcome {
  bool is_record = false;
  // The reading loop ends at this line (a Stop, or an error that ends the
  // run).
  bool stops = false;
  // What the line writes, when asked for: item and NPC, the table line of a
  // record that gives one; skill, the converted record's two lines.
  std::string written;
  namecodes::NameCodeLine classified{NameCodeVerdict::kOtherLine, {}};
  // Skill: the error the record raises, and what a converted one says.
  bool raises = false;
  tablecore::ErrorKind error_kind = tablecore::ErrorKind::ConvertError;
  std::string error_message;
  abilitycodes::ConvertedSkill skill;
};

std::string ReportMessage(std::string_view message) {
  std::string text(message);
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

// A line that a reader would take for a record although the keyword test
// skips it: what keeps it from being one.
enum class NearRecord { kNo, kLeadingBlanks, kLetterCase, kBoth };

// Counts what a 1A byte keeps every converter from reading: the lines of
// the text after it, and the records among them. Fed the bytes from the 1A
// on, a block at a time.
class TailCounter {
 public:
  TailCounter(std::uint64_t position, std::string_view keyword)
      : offset_(position), position_(position), keyword_(keyword) {}

  void Feed(std::string_view bytes) {
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (offset_ == position_ + 1) high_byte_ = byte;
      if (in_line_rest_) line_rest_ += c;
      if (in_head_) {
        head_ += c;
        if (head_.size() == keyword_.size()) {
          if (head_ == keyword_) ++records_after_;
          in_head_ = false;
        }
      }
      if (offset_ % 2 == 1 && previous_ == 0x0A && byte == 0x00) {
        if (in_line_rest_) {
          in_line_rest_ = false;
          line_rest_.resize(line_rest_.size() - 2);
        }
        ++lines_after_;
        head_.clear();
        in_head_ = true;
      }
      previous_ = byte;
      ++offset_;
    }
  }

  // Where the bytes fed end.
  [[nodiscard]] std::uint64_t end() const { return offset_; }
  [[nodiscard]] int high_byte() const { return high_byte_; }
  [[nodiscard]] std::uint64_t lines_after() const { return lines_after_; }
  [[nodiscard]] std::uint64_t records_after() const { return records_after_; }
  // The 1A and the rest of its line of the text.
  [[nodiscard]] const std::string& line_rest() const { return line_rest_; }

 private:
  std::uint64_t offset_;
  std::uint64_t position_;
  std::string_view keyword_;
  int high_byte_ = -1;
  unsigned char previous_ = 0;
  std::string line_rest_;
  bool in_line_rest_ = true;
  std::string head_;
  bool in_head_ = false;
  std::uint64_t lines_after_ = 0;
  std::uint64_t records_after_ = 0;
};

// A finding as a part of the file knows it: its line counted from the
// part's first line, and, for the line where the part's lines would stop
// the converter, the two endings of its message: which one it gets depends
// on whether the converter gets that far.
struct PartFinding {
  Finding finding;
  bool candidate = false;
  std::string if_first;
  std::string if_not_first;
};

// A name written to the table, or a skill's id and level.
struct NameEntry {
  std::size_t offset;
  std::size_t size;
  // Its hash, worked out beside the part's other work.
  std::size_t hash;
  std::uint64_t line;
  std::uint64_t column;
};
struct SkillEntry {
  std::int32_t skill_id;
  std::int32_t level;
  std::uint64_t line;
};

// What one part of the file holds and gives: lines are counted from the
// part's first, which begins a line of the text.
struct PartResult {
  std::uint64_t reader_lines = 0;
  std::uint64_t records = 0;
  // The line breaks of the text in the part: the part's lines of the text
  // are breaks + 1, the last of them going on into the next part when the
  // part ends at a break.
  std::uint64_t breaks = 0;
  // Table lines written before the part's first stop, or in all.
  std::uint64_t written = 0;
  bool has_stop = false;
  std::uint64_t stop_line = 0;
  std::uint64_t records_through_stop = 0;
  bool stop_at_end = false;
  std::string report_kind;
  std::string report_message;
  std::vector<PartFinding> findings;
  std::string name_bytes;
  std::vector<NameEntry> names;
  std::vector<SkillEntry> skills;
  // A 1A byte that ended the data in the part.
  bool ended_at_1a = false;
  std::optional<TailCounter> tail;
  std::uint64_t line_of_1a = 0;
  // Where the character with the 1A begins.
  std::uint64_t offset_of_1a = 0;
  std::uint64_t column_of_1a = 0;
  unsigned unit_of_1a = 0;
  // The 1A, not the line it cut short, is where the part's lines stop the
  // converter; the endings of its message, as for a candidate finding.
  bool stop_at_1a = false;
  std::string if_first_1a;
  std::string if_not_first_1a;
  // Otherwise, the ending the 1A's message takes from the errors of its line.
  std::string ending_1a;
  // The part could not be read; raised again in its turn.
  std::exception_ptr error;
};

// Checks the lines of one part of the data, as the converter reads them,
// with the converter's own code deciding what each line gives.
class PartChecker {
 public:
  // `first_line_start`: where the part's first line of the text begins
  // (for the file's first part, known once its first bytes are read).
  // `stop_at`: the end of the part's last line (just past its 0A), or 0 to
  // read to the end of the data.
  PartChecker(DataKind kind, bool first_part, std::uint64_t first_line_start, std::uint64_t stop_at)
      : kind_(kind),
        rules_(kind == DataKind::kNpc ? &namecodes::kNpcRules : &namecodes::kItemRules),
        first_part_(first_part),
        stop_at_(stop_at),
        editor_line_start_(first_line_start) {}

  void Run(tablecore::LineReader& reader, PartResult& result) {
    result_ = &result;
    reader.RecordDroppedReturns(&dropped_);
    reader.ForEachTracedLine(
        [this](int first) { first_byte_ = first; },
        [this](std::string_view line, const tablecore::LineReader::LineTrace& trace) {
          OnLine(line, trace);
          return stop_at_ == 0 || trace.end < stop_at_;
        });
    reader.RecordDroppedReturns(nullptr);
    if (reader.EndedAt1A()) {
      At1A(reader, reader.Position());
    } else {
      EndEditorLine();
    }
    result.breaks = editor_line_ - 1;
  }

 private:
  // ---- Reading -------------------------------------------------------------

  void OnLine(std::string_view line, const tablecore::LineReader::LineTrace& trace) {
    const bool first_line = !seen_line_;
    seen_line_ = true;
    line_ = line;
    trace_ = trace;
    if (first_line && first_part_) {
      editor_line_start_ = first_byte_ == 0xFF && trace.lead_byte == 0xFE ? 2 : 0;
      CheckByteOrderMark(trace.lead_byte);
      // In a file without the mark, the two bytes skipped in front of the
      // first line may be a line break of the text.
      if (first_byte_ == kLineFeed && trace.lead_byte == 0x00) StartEditorLine(2);
    }
    // A 0A skipped in front of the line may be a line break of the text.
    if (trace.lead % 2 == 0 && trace.lead_byte == kLineFeed && !first_line) {
      if (FirstOriginalByte() == 0x00) {
        EndEditorLine();
        StartEditorLine(trace.lead + 2);
      } else if (collecting_) {
        editor_bytes_ += static_cast<char>(trace.lead_byte);
      }
    } else if (collecting_ && !first_line) {
      editor_bytes_ += static_cast<char>(trace.lead_byte);
    }

    // How the line ends: at a line break of the text, or inside a character.
    // A line that starts at an odd place was cut off by a 0A that was the
    // high byte of a character, and is read one byte off.
    const bool odd_returns = HasStrayReturns();
    const bool out_of_step = trace.start % 2 == 1;
    const bool cut_by_1a = !trace.ended_by_line_feed && trace.next_byte == kEndOfData;
    bool cut = false;
    unsigned cut_unit = 0;
    std::uint64_t cut_offset = 0;
    if (trace.ended_by_line_feed) {
      const std::uint64_t feed = trace.end - 1;
      if (feed % 2 == 0) {
        if (trace.next_byte > 0) {
          cut = true;
          cut_unit = kLineFeed | static_cast<unsigned>(trace.next_byte) << 8;
          cut_offset = feed;
        }
      } else {
        cut = true;
        cut_unit = static_cast<unsigned>(ByteBefore(feed)) | kLineFeed << 8;
        cut_offset = feed - 1;
      }
    }
    // Such a line's findings wait for the end of the text's line, which
    // decides whether the character is what stops the run.
    const bool mangled = odd_returns || cut || out_of_step || cut_by_1a || collecting_;
    if (mangled && !collecting_) {
      collecting_ = true;
      too_long_ = false;
      editor_bytes_.clear();
      fragments_.clear();
      first_stray_ = {};
      inherited_stray_ = {};
      if (out_of_step) {
        // The cut at the end of the line before put this one off by a byte.
        inherited_stray_ = last_cut_;
        inherited_stray_.line = editor_line_;
        inherited_stray_.column = 1;
      }
    }

    const LineOutcome outcome = Evaluate(line, mangled);
    ++result_->reader_lines;
    if (outcome.is_record) ++result_->records;
    Predict(outcome);
    FindInLine(outcome);

    if (mangled) {
      AppendOriginalBytes();
      if (cut) editor_bytes_ += static_cast<char>(kLineFeed);
      fragments_.push_back({outcome.stops, outcome.raises, outcome.written});
      if (odd_returns && first_stray_.unit == 0) first_stray_ = StrayReturn();
      if (cut) {
        last_cut_ = {cut_offset, cut_unit, kLineFeed, editor_line_, ColumnOf(cut_offset)};
        if (first_stray_.unit == 0) first_stray_ = last_cut_;
      }
    }
    last_byte_ = trace.end > trace.start ? static_cast<unsigned char>(ByteAt(trace.end - 1))
                                         : trace.lead_byte;
    if (trace.ended_by_line_feed && !cut && trace.next_byte == 0x00) {
      // A line break of the text: 0A 00 at an even place.
      EndEditorLine();
      StartEditorLine(trace.end + 1);
    }
    dropped_.clear();
  }

  // The first byte of the line as it stood in the file.
  int FirstOriginalByte() const {
    if (!dropped_.empty() && dropped_.front() == trace_.start) return kCarriageReturn;
    if (!line_.empty()) return static_cast<unsigned char>(line_.front());
    if (trace_.ended_by_line_feed && trace_.end == trace_.start + 1) return kLineFeed;
    return trace_.next_byte;
  }

  // The byte of the file at `offset`, which lies within the current line or
  // is its lead byte.
  unsigned char ByteBefore(std::uint64_t offset) const {
    if (offset < trace_.start) return trace_.lead_byte;
    if (std::binary_search(dropped_.begin(), dropped_.end(), offset)) return kCarriageReturn;
    return static_cast<unsigned char>(line_[RawIndexOf(offset)]);
  }

  int ByteAt(std::uint64_t offset) const {
    if (offset >= trace_.end) return trace_.next_byte;
    if (trace_.ended_by_line_feed && offset == trace_.end - 1) return kLineFeed;
    return ByteBefore(offset);
  }

  // The index in the line of the byte at a file offset (not a dropped one).
  std::size_t RawIndexOf(std::uint64_t offset) const {
    const auto before = static_cast<std::size_t>(
        std::lower_bound(dropped_.begin(), dropped_.end(), offset) - dropped_.begin());
    return static_cast<std::size_t>(offset - trace_.start) - before;
  }

  // The file offset of the line's byte at `index`.
  std::uint64_t OffsetOf(std::size_t index) const {
    std::uint64_t offset = trace_.start + index;
    for (const std::uint64_t dropped : dropped_) {
      if (dropped > offset) break;
      ++offset;
    }
    return offset;
  }

  std::uint64_t ColumnOf(std::uint64_t offset) const {
    return offset >= editor_line_start_ ? (offset - editor_line_start_) / 2 + 1 : 1;
  }
  std::uint64_t ColumnOfIndex(std::size_t index) const { return ColumnOf(OffsetOf(index)); }

  // 0D bytes the line dropped other than the CR of a CR LF line end.
  bool HasStrayReturns() const {
    return std::any_of(dropped_.begin(), dropped_.end(),
                       [this](std::uint64_t dropped) { return !IsLineEndReturn(dropped); });
  }
  bool IsLineEndReturn(std::uint64_t offset) const {
    return trace_.ended_by_line_feed && offset % 2 == 0 && offset + 2 == trace_.end - 1 &&
           trace_.next_byte == 0x00 && !line_.empty() && line_.back() == '\0';
  }

  struct StrayByte {
    std::uint64_t offset = 0;  // of the character
    unsigned unit = 0;
    unsigned char byte = 0;
    std::uint64_t line = 0;
    std::uint64_t column = 0;
  };

  StrayByte StrayReturn() const {
    for (const std::uint64_t dropped : dropped_) {
      if (IsLineEndReturn(dropped)) continue;
      // The character whose byte it is: 0D is its low byte at an even place,
      // its high byte at an odd one.
      unsigned unit = 0;
      std::uint64_t at = dropped;
      if (dropped % 2 == 0) {
        const int high = ByteAt(dropped + 1);
        unit = kCarriageReturn | static_cast<unsigned>(high < 0 ? 0 : high) << 8;
      } else {
        at = dropped - 1;
        unit = static_cast<unsigned>(ByteBefore(at)) | kCarriageReturn << 8;
      }
      return {at, unit, kCarriageReturn, editor_line_, ColumnOf(at)};
    }
    return {};
  }

  // Appends the line's bytes as they stand in the file, its dropped 0D
  // bytes back in place, without the 0A that ends it.
  void AppendOriginalBytes() {
    if (editor_bytes_.size() + line_.size() > kMostCompared) {
      too_long_ = true;
      return;
    }
    std::size_t index = 0;
    std::uint64_t offset = trace_.start;
    if (offset < editor_line_start_) {
      // The bytes in front of the text's line break belong to the line
      // before.
      const auto skip = static_cast<std::size_t>(editor_line_start_ - offset);
      index = std::min(skip, line_.size());
      offset = editor_line_start_;
    }
    for (const std::uint64_t dropped : dropped_) {
      if (dropped < offset) continue;
      const auto run = static_cast<std::size_t>(dropped - offset);
      editor_bytes_.append(line_.substr(index, run));
      editor_bytes_ += static_cast<char>(kCarriageReturn);
      index += run;
      offset = dropped + 1;
    }
    editor_bytes_.append(line_.substr(index));
  }

  void StartEditorLine(std::uint64_t start) {
    ++editor_line_;
    editor_line_start_ = start;
  }

  // ---- What the converter does ----------------------------------------------

  LineOutcome Evaluate(std::string_view line, bool want_written) {
    LineOutcome outcome;
    if (kind_ != DataKind::kSkill) {
      outcome.classified = namecodes::ClassifyNameCodeLine(line, *rules_);
      outcome.is_record = outcome.classified.verdict != NameCodeVerdict::kOtherLine;
      outcome.stops = namecodes::EndsTheLoop(outcome.classified.verdict, *rules_);
      if (want_written && outcome.classified.verdict == NameCodeVerdict::kWritten) {
        outcome.written = namecodes::NameCodeTableLine(*outcome.classified.slicing.pieces, *rules_);
      }
      return outcome;
    }
    outcome.is_record = abilitycodes::IsSkillRecordLine(line);
    if (!outcome.is_record) return outcome;
    tablecore::AssignWideText(line, record_);
    try {
      outcome.skill = abilitycodes::ConvertSkillRecord(record_, skill_lines_);
      if (want_written) {
        outcome.written = Utf8(skill_lines_.name_line) + '\n' + Utf8(skill_lines_.param_line);
      }
    } catch (const tablecore::RunError& error) {
      outcome.raises = outcome.stops = true;
      outcome.error_kind = error.kind();
      outcome.error_message = error.message();
    }
    return outcome;
  }

  // Follows the converter's run through the part: table lines and the
  // first stop.
  void Predict(const LineOutcome& outcome) {
    if (result_->has_stop) return;
    if (kind_ == DataKind::kSkill) {
      if (outcome.raises) {
        result_->has_stop = true;
        result_->report_kind = std::string(tablecore::ErrorKindName(outcome.error_kind));
        result_->report_message = ReportMessage(outcome.error_message);
        result_->stop_line = editor_line_;
        result_->records_through_stop = result_->records;
        stop_reader_line_ = result_->reader_lines;
        return;
      }
      ++result_->written;
      return;
    }
    if (outcome.classified.verdict == NameCodeVerdict::kWritten) ++result_->written;
    // The empty line after a final line break ends the data as it ends the
    // loop: no stop.
    if (outcome.stops && !IsFinalEmptyLine()) {
      result_->has_stop = true;
      result_->stop_at_end = trace_.next_byte < 0 || trace_.next_byte == kEndOfData;
      result_->stop_line = editor_line_;
      result_->records_through_stop = result_->records;
      stop_reader_line_ = result_->reader_lines;
    }
  }

  // The converter's run stops at the current line (as far as this part
  // knows: the parts before may stop it earlier).
  bool StopsHere() const {
    return result_->has_stop && stop_reader_line_ == result_->reader_lines && !stop_reported_;
  }

  // ---- Findings in a line ------------------------------------------------------

  void FindInLine(const LineOutcome& outcome) {
    const bool stop_here = StopsHere();
    if (kind_ == DataKind::kSkill) {
      FindInSkillLine(outcome, stop_here);
      return;
    }
    const auto verdict = outcome.classified.verdict;
    if (verdict == NameCodeVerdict::kOtherLine) {
      FindInOtherLine(stop_here);
      return;
    }
    if (verdict == NameCodeVerdict::kWritten) {
      FindInWrittenRecord(outcome);
      return;
    }
    const namecodes::Slicing& slicing = outcome.classified.slicing;
    std::string message;
    std::size_t at = 0;
    std::string rule;
    switch (verdict) {
      case NameCodeVerdict::kSliceFailed:
        switch (slicing.failure) {
          case SliceFailure::kNoNameEnd: {
            rule = "name-end";
            const std::size_t bracket = LastUnitIndex(u']');
            if (bracket != std::string_view::npos) {
              at = bracket;
              message = "the name has no TAB after its closing ']'";
            } else {
              at = line_.size() - line_.size() % 2;
              message = "the record has no name: no ']' followed by a TAB";
            }
            break;
          }
          case SliceFailure::kNoNameStart:
            rule = "name-start";
            at = slicing.name_end;
            message = "the name has no TAB followed by '[' in front of it";
            break;
          default:
            rule = "fields";
            at = slicing.name_start;
            message = "fewer than two TABs in front of the name: the id cannot be cut out";
            if (WideTabBefore(slicing.name_start) != 0) {
              message += " (a TAB behind a character above U+00FF does not count)";
            }
            break;
        }
        break;
      case NameCodeVerdict::kOutOfStep:
        rule = "out-of-step";
        at = slicing.name_start;
        message =
            "the name or the id would be written one byte out of step with the code units "
            "(a 0D byte dropped inside them, or a match that is not on a character)";
        break;
      case NameCodeVerdict::kIdTooLong: {
        rule = "id-length";
        const auto& id = slicing.pieces->id_piece;
        at = static_cast<std::size_t>(id.data() - line_.data()) + 1;
        message = "the id " + Quote(Utf8(Units(id.substr(1)))) + " has " +
                  std::to_string(id.size() / 2) + " code units; the code has room for at most six";
        break;
      }
      default:
        break;
    }
    AddStopFinding(rule, ColumnOfIndex(at), std::move(message), stop_here);
  }

  // The index of the last code unit `unit` in the line, or npos.
  std::size_t LastUnitIndex(char16_t unit) const {
    for (std::size_t i = line_.size() / 2; i > 0; --i) {
      const std::size_t at = 2 * (i - 1);
      if (static_cast<unsigned char>(line_[at]) == unit && line_[at + 1] == '\0') return at;
    }
    return std::string_view::npos;
  }

  // The first TAB in front of `end` that follows a character above U+00FF,
  // or 0.
  std::size_t WideTabBefore(std::size_t end) const {
    for (std::size_t at = 2; at + 1 < end && at + 1 < line_.size(); at += 2) {
      if (line_[at] == '\t' && line_[at + 1] == '\0' && line_[at - 1] != '\0') return at;
    }
    return 0;
  }

  // The converter's own ending for the line where it stops.
  std::string StopEnding() const {
    return ": " + std::string(ConverterName(kind_)) + " stops here and prints " +
           Quote(kClosingMark);
  }
  std::string WouldStopEnding() const {
    return ": " + std::string(ConverterName(kind_)) + " would stop here too, if it got this far";
  }

  void AddStopFinding(const std::string& rule, std::uint64_t column, std::string message,
                      bool stop_here) {
    PartFinding held;
    held.finding.severity = Severity::kError;
    held.finding.line = editor_line_;
    held.finding.column = column;
    held.finding.rule = rule;
    held.finding.message = std::move(message);
    if (stop_here) {
      stop_reported_ = true;
      held.candidate = true;
      held.if_first = StopEnding();
      held.if_not_first = WouldStopEnding();
    } else {
      held.finding.message += WouldStopEnding();
    }
    Emit(std::move(held));
  }

  void FindInOtherLine(bool stop_here) {
    const NearRecord near = NearTo(kKeywords[Index(kind_)]);
    if (kind_ == DataKind::kItem) {
      if (near != NearRecord::kNo) {
        AddFinding(Severity::kWarning, "near-record", 1,
                   NearMessage(near) + ": gearcodes skips it and writes no table line for it");
      }
      return;
    }
    // The NPC converter ends its loop at any line that is no record, but
    // the empty line after a final line break ends the data anyway.
    if (IsFinalEmptyLine()) return;
    std::string message;
    std::string rule = "not-a-record";
    if (near != NearRecord::kNo) {
      rule = "near-record";
      message = NearMessage(near) + "; as no record, it";
    } else if (tablecore::HasRecordKeyword(line_, namecodes::kItemRules.keyword)) {
      message = "an item record in the NPC data";
    } else if (tablecore::HasRecordKeyword(line_, abilitycodes::SkillKeyword())) {
      message = "a skill record in the NPC data";
    } else if (IsBlankLine()) {
      message = "a blank line";
    } else {
      message = "a line that is not an NPC record";
    }
    message += " ends creaturecodes's loop";
    AddStopFinding(rule, 1, std::move(message), stop_here);
  }

  // The line the reader gives after a final line break.
  bool IsFinalEmptyLine() const {
    return line_.empty() && !trace_.ended_by_line_feed && trace_.next_byte < 0;
  }

  bool IsBlankLine() const {
    const std::u16string units = Units(line_);
    return std::all_of(units.begin(), units.end(), [](char16_t c) { return c <= u' '; });
  }

  NearRecord NearTo(std::string_view keyword) const {
    const std::u16string units = Units(line_.substr(0, 2 * (keyword.size() + 64)));
    std::size_t at = 0;
    while (at < units.size() && (units[at] == u' ' || units[at] == u'\t' || units[at] == 0x3000 ||
                                 units[at] == 0xA0 || units[at] == 0xFEFF)) {
      ++at;
    }
    if (units.size() - at < keyword.size()) return NearRecord::kNo;
    bool same_case = true;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
      char16_t c = units[at + i];
      if (c != static_cast<unsigned char>(keyword[i])) same_case = false;
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != static_cast<unsigned char>(keyword[i])) return NearRecord::kNo;
    }
    if (at == 0 && same_case) return NearRecord::kNo;
    if (at == 0) return NearRecord::kLetterCase;
    return same_case ? NearRecord::kLeadingBlanks : NearRecord::kBoth;
  }

  std::string NearMessage(NearRecord near) const {
    const std::string keyword(kKeywords[Index(kind_)]);
    switch (near) {
      case NearRecord::kLeadingBlanks:
        return "the line looks like a record but has blanks in front of " + Quote(keyword);
      case NearRecord::kLetterCase:
        return "the line looks like a record but its keyword is not " + Quote(keyword) +
               " in this letter case";
      default:
        return "the line looks like a record but has blanks in front of its keyword, which is "
               "not " +
               Quote(keyword) + " in this letter case";
    }
  }

  std::string ShownName(const namecodes::NameAndId& pieces) const {
    return Utf8(Units(std::string(pieces.name_piece) + '\0'));
  }

  void FindInWrittenRecord(const LineOutcome& outcome) {
    const namecodes::NameAndId& pieces = *outcome.classified.slicing.pieces;
    const auto name_at = static_cast<std::size_t>(pieces.name_piece.data() - line_.data());
    const std::size_t name_end = outcome.classified.slicing.name_end;
    // "]" followed by a character whose low byte is 09, not by a TAB.
    if (name_end % 2 == 0 && name_end + 3 < line_.size() && line_[name_end + 3] != '\0') {
      const unsigned unit =
          0x09u | static_cast<unsigned>(static_cast<unsigned char>(line_[name_end + 3])) << 8;
      AddFinding(Severity::kWarning, "name-end-byte", ColumnOfIndex(name_end),
                 "the name ends at this ']' because the " + NameOfUnit(unit) +
                     " after it has the byte 09 of a TAB; the table gets the name " +
                     Quote(ShownName(pieces)));
    }
    // A TAB followed by a character whose low byte is 5B, not by "[".
    if (name_at % 2 == 0 && name_at + 1 < line_.size() && line_[name_at + 1] != '\0') {
      const unsigned unit =
          0x5Bu | static_cast<unsigned>(static_cast<unsigned char>(line_[name_at + 1])) << 8;
      AddFinding(Severity::kWarning, "name-start-byte", ColumnOfIndex(name_at),
                 "the name starts at this " + NameOfUnit(unit) +
                     ", whose low byte is that of '['; the table gets the name " +
                     Quote(ShownName(pieces)));
    }
    if (const std::size_t tab = WideTabBefore(name_at >= 2 ? name_at - 2 : 0); tab != 0) {
      const unsigned unit = static_cast<unsigned char>(line_[tab - 2]) |
                            static_cast<unsigned>(static_cast<unsigned char>(line_[tab - 1])) << 8;
      AddFinding(Severity::kWarning, "wide-tab", ColumnOfIndex(tab),
                 "this TAB follows " + NameOfUnit(unit) +
                     ", a character above U+00FF, and so does not separate fields; the id "
                     "in the table is " +
                     Quote(Utf8(Units(pieces.id_piece.substr(1)))));
    }
    if (kind_ == DataKind::kNpc) {
      const std::string_view id_bytes = pieces.id_piece.substr(1);
      bool digits = !id_bytes.empty() && id_bytes.size() <= 12;
      for (std::size_t i = 0; digits && i + 1 < id_bytes.size(); i += 2) {
        digits = id_bytes[i] >= '0' && id_bytes[i] <= '9' && id_bytes[i + 1] == '\0';
      }
      if (!digits) {
        const auto id_at = static_cast<std::size_t>(pieces.id_piece.data() - line_.data()) + 1;
        const std::string table_line = namecodes::NameCodeTableLine(pieces, *rules_);
        AddFinding(Severity::kWarning, "npc-id", ColumnOfIndex(id_at),
                   "the id " + Quote(Utf8(Units(id_bytes))) +
                       " is not one to six decimal digits, so the code is not 1000000 plus "
                       "the id: the table gets " +
                       Quote(Utf8(Units(table_line.substr(pieces.name_piece.size() + 7, 14)))));
      }
    }
    result_->names.push_back({result_->name_bytes.size(), pieces.name_piece.size(),
                              NameSet::Hash(pieces.name_piece), editor_line_,
                              ColumnOfIndex(name_at)});
    result_->name_bytes += pieces.name_piece;
  }

  void FindInSkillLine(const LineOutcome& outcome, bool stop_here) {
    if (!outcome.is_record) {
      const NearRecord near = NearTo(kKeywords[Index(kind_)]);
      if (near != NearRecord::kNo) {
        AddFinding(Severity::kWarning, "near-record", 1,
                   NearMessage(near) +
                       ": abilitycodes does not convert it and repeats the lines of the record "
                       "before it");
      }
      return;
    }
    if (outcome.raises) {
      FindSkillErrors(stop_here);
      return;
    }
    const auto& skill = outcome.skill;
    std::vector<std::string_view> missing;
    if (!skill.has_name) missing.push_back("skill_name");
    if (!skill.has_skill_id) missing.push_back("skill_id");
    if (!skill.has_level) missing.push_back("level");
    if (!missing.empty()) {
      std::string names;
      for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) names += i + 1 == missing.size() ? " and " : ", ";
        names += Quote(missing[i]);
      }
      AddFinding(Severity::kWarning, "skill-missing-key", 1,
                 "the record has no " + names + "; abilitycodes writes " +
                     (missing.size() == 1 ? "its default " : "their default ") + Quote("0"));
    }
    result_->skills.push_back({skill.skill_id, skill.level, editor_line_});
  }

  // Every value of the record that stops the conversion.
  void FindSkillErrors(bool stop_here) {
    tablecore::AssignWideText(line_, record_);
    bool first = true;
    // Listed by column, as the line shows them; the first read is the one
    // the converter reports.
    std::vector<PartFinding> found;
    for (const auto& problem : abilitycodes::CheckSkillRecord(record_)) {
      // A key the record lacks (a derived value's first field, say) has its
      // default value, which is not in the record: the finding points at
      // the record's start.
      std::size_t unit_at = 0;
      if (problem.sign != std::u16string_view::npos) {
        unit_at = problem.sign;
        if (!problem.value.empty()) {
          unit_at = static_cast<std::size_t>(problem.value.data() - record_.data());
        }
      }
      const std::string key(abilitycodes::kSkillKeyNames[static_cast<std::size_t>(problem.key)]);
      std::string message;
      if (problem.derived) {
        message = DerivedName(problem.key) + " is out of range";
      } else if (problem.kind == tablecore::ErrorKind::GeneralError) {
        message = "the value of " + Quote(key) + " has no TAB after it";
      } else if (problem.kind == tablecore::ErrorKind::FloatOverflowError) {
        message = "the value " + Quote(Utf8(problem.value.substr(0, 200))) + " of " + Quote(key) +
                  " is too large for single precision";
      } else {
        message = "the value " + Quote(Utf8(problem.value.substr(0, 200))) + " of " + Quote(key) +
                  " cannot be read";
      }
      const std::string report = Quote(std::string(tablecore::ErrorKindName(problem.kind)) + ": " +
                                       ReportMessage(problem.message));
      PartFinding held;
      held.finding.severity = Severity::kError;
      held.finding.line = editor_line_;
      held.finding.column = ColumnOfIndex(2 * unit_at);
      held.finding.rule = problem.derived ? "skill-range" : "skill-value";
      held.finding.message = std::move(message);
      if (first && stop_here) {
        stop_reported_ = true;
        held.candidate = true;
        held.if_first =
            ": abilitycodes stops at this value, the first in the file, and reports " + report;
        held.if_not_first = ": abilitycodes would report " + report + " if it got this far";
      } else {
        held.finding.message +=
            ": abilitycodes would report " + report +
            (first ? " if it got this far" : " once the fields before it are mended");
      }
      found.push_back(std::move(held));
      first = false;
    }
    std::stable_sort(found.begin(), found.end(), [](const PartFinding& a, const PartFinding& b) {
      return a.finding.column < b.finding.column;
    });
    for (PartFinding& held : found) Emit(std::move(held));
  }

  static std::string DerivedName(abilitycodes::SkillKey key) {
    switch (key) {
      case abilitycodes::SkillKey::kMpConsume1:
        return "the MP cost, mp_consume1 + mp_consume2 rounded,";
      case abilitycodes::SkillKey::kSkillHitTime:
        return "the hit time, skill_hit_time rounded up,";
      default:
        return "the cooldown, reuse_delay - skill_hit_time - skill_hit_cancel_time rounded,";
    }
  }

  void AddFinding(Severity severity, std::string rule, std::uint64_t column, std::string message) {
    PartFinding held;
    held.finding.severity = severity;
    held.finding.line = editor_line_;
    held.finding.column = column;
    held.finding.rule = std::move(rule);
    held.finding.message = std::move(message);
    Emit(std::move(held));
  }

  // ---- Lines the converters read otherwise than an editor shows them -------

  struct Fragment {
    bool stops;
    bool raises;
    std::string written;
  };

  // The text's own line, collected: its bytes with a final CR's 0D left
  // out, as a well-formed line reaches the converters.
  std::string TextLine() const {
    std::string text_line = editor_bytes_;
    if (text_line.size() >= 2 && text_line.size() % 2 == 0 &&
        text_line[text_line.size() - 2] == static_cast<char>(kCarriageReturn) &&
        text_line.back() == '\0') {
      text_line.erase(text_line.size() - 2, 1);
    }
    return text_line;
  }

  // Takes the errors off the findings held for the current line of the text:
  // the character that cut the line is what stops the run there, not the
  // record. Gives the stop finding it took, if any, and whether it took any
  // error.
  struct TakenErrors {
    std::optional<PartFinding> stop;
    bool any = false;
  };
  TakenErrors TakeOverLineErrors() {
    TakenErrors taken;
    std::vector<PartFinding> kept;
    for (PartFinding& held : line_findings_) {
      if (held.finding.severity != Severity::kError) {
        kept.push_back(std::move(held));
        continue;
      }
      taken.any = true;
      if (held.candidate) taken.stop = std::move(held);
    }
    line_findings_ = std::move(kept);
    return taken;
  }

  // A candidate's endings for a finding that takes the place of the line's
  // stop finding.
  void TakeStop(PartFinding& finding) const {
    finding.candidate = true;
    finding.if_first = kind_ == DataKind::kSkill
                           ? ": abilitycodes stops here and reports " +
                                 Quote(result_->report_kind + ": " + result_->report_message)
                           : StopEnding();
    finding.if_not_first = WouldStopEnding();
  }

  // At the end of a line of the text: if the converters read it as other
  // lines or other bytes, whether that changes what they do.
  void EndEditorLine() {
    if (!collecting_) {
      FlushLineFindings();
      return;
    }
    collecting_ = false;
    // A line too long to hold twice is taken to convert as its text shows.
    const LineOutcome intended = too_long_ ? LineOutcome() : Evaluate(TextLine(), true);
    bool fragments_stop = false;
    std::string written;
    for (const Fragment& fragment : fragments_) {
      fragments_stop = fragments_stop || fragment.stops;
      written += fragment.written;
    }
    const bool same = !too_long_ && fragments_stop == intended.stops &&
                      written == intended.written &&
                      (kind_ != DataKind::kSkill || fragments_.size() == 1);
    const bool inherited = first_stray_.unit == 0;
    const StrayByte stray = inherited ? inherited_stray_ : first_stray_;
    if (!same && stray.unit != 0) {
      const bool error = fragments_stop && !intended.stops;
      PartFinding held;
      held.finding.severity = error ? Severity::kError : Severity::kWarning;
      held.finding.line = stray.line;
      held.finding.column = stray.column;
      held.finding.rule = stray.byte == kLineFeed ? "line-feed-byte" : "carriage-return-byte";
      std::string message = "the " + std::string(stray.byte == kLineFeed ? "0A" : "0D") +
                            " byte of " + NameOfUnit(stray.unit);
      if (inherited) {
        message = "this line is read one byte off: the 0A byte of " + NameOfUnit(stray.unit) +
                  " at the end of the line before ended that line for the converters a byte "
                  "early";
      } else {
        message += stray.byte == kLineFeed
                       ? " ends the line for the converters here, and the rest of it is read as "
                         "a line of its own"
                       : " is dropped, so the rest of the line is read one byte off";
      }
      if (error) {
        // The character, not the record, is what stops the run: its finding
        // takes the place of the record's.
        if (TakeOverLineErrors().stop) {
          TakeStop(held);
        } else {
          message += WouldStopEnding();
        }
      } else {
        message += kind_ == DataKind::kSkill ? ": the tables get other lines than the text shows"
                                             : ": the table line differs from what the text shows";
      }
      held.finding.message = std::move(message);
      line_findings_.insert(line_findings_.begin(), std::move(held));
      std::stable_sort(
          line_findings_.begin(), line_findings_.end(),
          [](const PartFinding& a, const PartFinding& b) {
            return a.finding.line < b.finding.line ||
                   (a.finding.line == b.finding.line && a.finding.column < b.finding.column);
          });
    }
    FlushLineFindings();
  }

  // ---- The ends of the data ----------------------------------------------------

  void At1A(tablecore::LineReader& reader, std::uint64_t position) {
    result_->ended_at_1a = true;
    result_->tail.emplace(position, RecordKeyword(kind_));
    TailCounter& tail = *result_->tail;
    reader.ReadRest([&tail](std::string_view bytes) { tail.Feed(bytes); });
    std::uint64_t at = position;
    unsigned unit = kEndOfData;
    if (position % 2 == 0) {
      unit |= static_cast<unsigned>(tail.high_byte() < 0 ? 0 : tail.high_byte()) << 8;
    } else {
      at = position - 1;
      unit = static_cast<unsigned>(last_byte_) | kEndOfData << 8;
    }
    result_->line_of_1a = editor_line_;
    result_->offset_of_1a = at;
    result_->column_of_1a = ColumnOf(at);
    result_->unit_of_1a = unit;
    if (at + 2 >= tail.end()) {
      // The character with the 1A is the file's last: the data ends there
      // as it would without it, and nothing is lost.
      EndEditorLine();
      return;
    }
    if (collecting_) {
      // The line the 1A cut short: if the whole line would convert, the 1A
      // is what stops the run there.
      collecting_ = false;
      editor_bytes_ += tail.line_rest();
      if (!too_long_ && !Evaluate(TextLine(), false).stops) {
        const TakenErrors taken = TakeOverLineErrors();
        if (taken.stop) {
          PartFinding stop;
          TakeStop(stop);
          result_->stop_at_1a = true;
          result_->if_first_1a = std::move(stop.if_first);
          result_->if_not_first_1a = std::move(stop.if_not_first);
        } else if (taken.any) {
          result_->ending_1a = WouldStopEnding();
        }
      }
    }
    FlushLineFindings();
  }

  void CheckByteOrderMark(unsigned char second_byte) {
    if (first_byte_ == 0xFF && second_byte == 0xFE) return;
    std::string message = "the file does not begin with the byte-order mark FF FE of UTF-16LE";
    const bool has_zero = line_.substr(0, 64).find('\0') != std::string_view::npos;
    if (first_byte_ == 0xEF && second_byte == 0xBB) {
      message += "; it is UTF-8 (it begins with EF BB BF)";
    } else if (first_byte_ == 0xFE && second_byte == 0xFF) {
      message += "; it is UTF-16BE (it begins with FE FF)";
    } else if (first_byte_ == 0x00) {
      message += "; it looks like UTF-16BE";
    } else if (!has_zero) {
      message += "; it looks like UTF-8 or another 8-bit encoding";
    } else {
      message += "; its first character is lost";
    }
    message += ": " + std::string(ConverterName(kind_)) +
               " reads it as UTF-16LE and finds no record where the text has them";
    AddFinding(Severity::kError, "byte-order-mark", 1, std::move(message));
  }

  // Findings wait while a line of the text is read in several pieces.
  void Emit(PartFinding finding) {
    line_findings_.push_back(std::move(finding));
    if (!collecting_) FlushLineFindings();
  }

  void FlushLineFindings() {
    for (PartFinding& finding : line_findings_) result_->findings.push_back(std::move(finding));
    line_findings_.clear();
  }

  DataKind kind_;
  const namecodes::NameCodeRules* rules_;
  bool first_part_;
  std::uint64_t stop_at_;
  PartResult* result_ = nullptr;

  // The current line as the converters read it.
  std::string_view line_;
  tablecore::LineReader::LineTrace trace_;
  std::vector<std::uint64_t> dropped_;
  bool seen_line_ = false;
  int first_byte_ = -1;
  // The last byte of the data read so far.
  unsigned char last_byte_ = 0;

  // The current line of the text as an editor shows it.
  std::uint64_t editor_line_ = 1;
  std::uint64_t editor_line_start_ = 0;
  bool collecting_ = false;
  std::string editor_bytes_;
  // The line of the text was longer than it is worth comparing whole.
  bool too_long_ = false;
  std::vector<Fragment> fragments_;
  StrayByte first_stray_;
  // The last character that a 0A byte cut, and, for a line of the text that
  // the converters read one byte off because of it, that character.
  StrayByte last_cut_;
  StrayByte inherited_stray_;
  std::vector<PartFinding> line_findings_;

  std::uint64_t stop_reader_line_ = 0;
  bool stop_reported_ = false;
  tablecore::WideText record_;
  abilitycodes::SkillLines skill_lines_;
};

// ---- Parts of a large file ----------------------------------------------------

// Large files are checked in parts, several at once. A part begins and ends
// at a line break of the text that is also one of the converters' line ends:
// a 0A at an even place, with 00 after it, and no 0A before it (such a 0A is
// never the byte skipped after a line's 0A, so it always ends a line). Each
// part's lines then begin on a character, at the start of a line of the
// text, and no line of the text is split between parts.
constexpr std::size_t kNoBoundary = static_cast<std::size_t>(-1);

// The index of the first such line break at or after `from` in `bytes`,
// which start at file offset `base`, or kNoBoundary. `from` must be at
// least 1 (the byte before is looked at).
std::size_t FindPartBoundary(std::string_view bytes, std::uint64_t base, std::size_t from) {
  for (std::size_t i = from; i + 1 < bytes.size(); ++i) {
    const void* found = std::memchr(bytes.data() + i, kLineFeed, bytes.size() - 1 - i);
    if (found == nullptr) return kNoBoundary;
    i = static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    const std::uint64_t at = base + i;
    if (at % 2 == 0 && at >= 2 && bytes[i - 1] != static_cast<char>(kLineFeed) &&
        bytes[i + 1] == '\0') {
      return i;
    }
  }
  return kNoBoundary;
}

// A part's bytes, in storage that is kept from part to part and never
// filled with anything but the file's bytes.
class PartBytes {
 public:
  [[nodiscard]] std::string_view view() const { return {buffer_.data(), size_}; }
  [[nodiscard]] char* data() { return buffer_.data(); }
  [[nodiscard]] std::size_t size() const { return size_; }
  void clear() { size_ = 0; }
  // Keeps the bytes from `from` on, moved to the front.
  void DropFront(std::size_t from) {
    if (from == 0) return;
    std::memmove(buffer_.data(), buffer_.data() + from, size_ - from);
    size_ -= from;
  }
  void Shorten(std::size_t size) { size_ = std::min(size_, size); }
  // Appends up to `count` bytes of the file from `offset` on; fewer at the
  // end of the file.
  void Read(const tablecore::LineReader& file, std::uint64_t offset, std::size_t count) {
    if (size_ + count > buffer_.capacity()) {
      buffer_.Grow(std::max(size_ + count, buffer_.capacity() / 2 * 3), size_);
    }
    std::size_t got = 0;
    while (got < count) {
      const std::size_t read = file.ReadAt(offset + got, buffer_.data() + size_ + got, count - got);
      if (read == 0) break;
      got += read;
    }
    size_ += got;
  }

 private:
  tablecore::ByteBuffer buffer_;
  std::size_t size_ = 0;
};

// One part: which it is, and what checking it gave.
struct PartJob {
  const tablecore::LineReader* file = nullptr;
  DataKind kind = DataKind::kItem;
  std::uint64_t file_size = 0;
  std::size_t part_size = 0;
  std::uint64_t index = 0;
  // The part's lines: from the lead of its first line (the 0A of the break
  // before them, or the file's first byte) to just past its last line's
  // 0A and the 00 after it. Empty when no line begins in the part.
  bool empty = false;
  std::uint64_t region_start = 0;
  std::uint64_t region_end = 0;
  PartBytes bytes;
  PartResult result;
};

// The file is shorter than when it was opened: another program truncated or
// rewrote it.
[[noreturn]] void RaiseChanged() {
  tablecore::RaiseError(tablecore::ErrorKind::FileError, "the file changed while it was read");
}

void CheckPart(PartJob& job) {
  const std::size_t part_size = job.part_size;
  const std::uint64_t nominal_start = job.index * part_size;
  const std::uint64_t nominal_end =
      std::min<std::uint64_t>(job.file_size, nominal_start + part_size);
  PartBytes& bytes = job.bytes;
  bytes.clear();
  job.result = PartResult();
  job.empty = false;
  const auto read_more = [&](std::uint64_t from, std::size_t count) {
    bytes.Read(*job.file, from + bytes.size(), count);
  };
  // Where the part's lines begin: the first break at or after its start.
  std::uint64_t read_from = nominal_start;
  std::uint64_t start = 0;
  if (job.index > 0) {
    // A break at or after the part's end would begin no line in it: only the
    // part's own bytes, and the one after them, are searched, so that the
    // parts inside a line of many megabytes do not each read it.
    read_from = nominal_start - 1;
    read_more(read_from, static_cast<std::size_t>(nominal_end + 1 - read_from));
    const std::size_t found = FindPartBoundary(bytes.view(), read_from, 1);
    if (found == kNoBoundary || read_from + found >= nominal_end) {
      job.empty = true;
      return;
    }
    start = read_from + found;
  }
  // Where they end: just past the first break at or after the part's end.
  bytes.DropFront(static_cast<std::size_t>(start - read_from));
  read_from = start;
  std::uint64_t end = job.file_size;
  std::uint64_t stop_at = 0;
  if (nominal_end < job.file_size) {
    if (read_from + bytes.size() < nominal_end + 1) {
      read_more(read_from, static_cast<std::size_t>(nominal_end + 1 - read_from - bytes.size()));
    }
    std::size_t searched = static_cast<std::size_t>(nominal_end - read_from);
    std::size_t found = FindPartBoundary(bytes.view(), read_from, searched);
    for (std::size_t chunk = part_size / 4 + 16;
         found == kNoBoundary && read_from + bytes.size() < job.file_size; chunk *= 2) {
      searched = std::max(searched, bytes.size() - 1);
      const std::size_t had = bytes.size();
      read_more(read_from, chunk);
      // The file was shorter than when it was opened.
      if (bytes.size() == had) RaiseChanged();
      found = FindPartBoundary(bytes.view(), read_from, searched);
    }
    if (found != kNoBoundary) {
      end = read_from + found + 2;
      stop_at = end - 1;
    }
  }
  if (read_from + bytes.size() < end) {
    read_more(read_from, static_cast<std::size_t>(end - read_from - bytes.size()));
  }
  bytes.Shorten(static_cast<std::size_t>(end - read_from));
  job.region_start = start;
  job.region_end = read_from + bytes.size();
  // The reader reads the part's bytes where they are: it needs no block.
  tablecore::LineReader reader(1);
  reader.ReadBytes(bytes.data(), bytes.size(), start);
  PartChecker checker(job.kind, job.index == 0, job.index == 0 ? 0 : start + 2, stop_at);
  checker.Run(reader, job.result);
}

void RunPartJob(void* job, void* /*context*/) {
  auto& part = *static_cast<PartJob*>(job);
  try {
    CheckPart(part);
  } catch (...) {
    part.result.error = std::current_exception();
  }
}

// ---- The whole file -------------------------------------------------------------

// Puts the parts' results together in their order: the converter's run over
// the whole file, the findings with their lines counted from the file's
// start, the names met twice, and what a 1A keeps from being read.
class FileRun {
 public:
  FileRun(DataKind kind, const std::function<void(const Finding&)>& on_finding)
      : kind_(kind), on_finding_(on_finding) {}

  Prediction Run(tablecore::LineReader& reader, const CheckSettings& settings) {
    settings_ = settings;
    const std::optional<std::uint64_t> size = reader.FileSize();
    const std::size_t helpers =
        settings.in_parts ? settings.helpers.value_or(tablecore::HelpersForProcessors()) : 0;
    if (!size || *size < settings.least_size_for_parts || helpers == 0 ||
        !RunInParts(reader, *size, helpers)) {
      PartResult result;
      PartChecker checker(kind_, true, 0, 0);
      checker.Run(reader, result);
      Take(result, nullptr, 0);
    }
    // As the converters do: a file that another program truncated or rewrote
    // meanwhile gives no prediction.
    if (size && reader.ChangedSinceOpen()) RaiseChanged();
    return Finish();
  }

 private:
  bool RunInParts(tablecore::LineReader& reader, std::uint64_t size, std::size_t helpers) {
    const std::size_t pending = 2 * helpers + 2;
    // The parts outlive the queue: when an error leaves this function, the
    // queue's end waits for the helpers still checking them.
    std::vector<PartJob> parts(pending);
    tablecore::OrderedJobs jobs({RunPartJob, nullptr, helpers, pending});
    if (jobs.helpers() == 0) return false;
    const std::size_t part_size = std::max<std::size_t>(settings_.part_size, 64);
    const std::uint64_t part_count = (size + part_size - 1) / part_size;
    std::uint64_t next_index = 0;
    const auto give = [&](PartJob* part) {
      if (next_index == part_count) return;
      part->file = &reader;
      part->kind = kind_;
      part->file_size = size;
      part->part_size = part_size;
      part->index = next_index++;
      jobs.Give(part);
    };
    for (PartJob& part : parts) give(&part);
    std::uint64_t lead = 0;
    while (auto* const part = static_cast<PartJob*>(jobs.TakeOldest())) {
      if (part->result.error) std::rethrow_exception(part->result.error);
      if (!part->empty && !ended_) {
        // Parts read at different moments disagree only when the file
        // changed meanwhile.
        if (part->region_start != lead) RaiseChanged();
        Take(part->result, &reader, part->region_end);
        lead = part->region_end - 2;
      }
      give(part);
    }
    return true;
  }

  void Take(PartResult& part, const tablecore::LineReader* file, std::uint64_t region_end) {
    if (part.error) std::rethrow_exception(part.error);
    const std::uint64_t base = lines_before_;
    bool this_part_stops = false;
    if (!stopped_) {
      prediction_.table_lines += part.written;
      if (part.has_stop) {
        stopped_ = this_part_stops = true;
        prediction_.stop_line = base + part.stop_line;
        records_at_stop_ = prediction_.records + part.records_through_stop;
        if (kind_ == DataKind::kSkill) {
          prediction_.reports_error = true;
          prediction_.report_kind = part.report_kind;
          prediction_.closing = part.report_message;
        } else {
          tablecore::RecordCounter counter;
          counter.AdvanceBy(static_cast<std::uint32_t>(prediction_.table_lines));
          prediction_.closing = part.stop_at_end ? "Finished."
                                                 : "Error found in file at line " +
                                                       std::to_string(counter.value()) + ".";
        }
      }
    }
    prediction_.records += part.records;
    reader_lines_ += part.reader_lines;
    seen_lines_ = seen_lines_ || part.reader_lines > 0 || part.ended_at_1a;

    // The names met before, in the order of the lines.
    std::vector<PartFinding> twice;
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < part.names.size() && i < kAhead; ++i) {
      names_.Prefetch(part.names[i].hash);
    }
    for (std::size_t i = 0; i < part.names.size(); ++i) {
      const NameEntry& entry = part.names[i];
      if (i + kAhead < part.names.size()) names_.Prefetch(part.names[i + kAhead].hash);
      const std::string_view name(part.name_bytes.data() + entry.offset, entry.size);
      if (const auto first = names_.Insert(name, entry.hash, base + entry.line)) {
        PartFinding held;
        held.finding.severity = Severity::kWarning;
        held.finding.line = entry.line;
        held.finding.column = entry.column;
        held.finding.rule = "duplicate-name";
        held.finding.message = "the name " + Quote(Utf8(Units(std::string(name) + '\0'))) +
                               " is also on line " + std::to_string(*first) +
                               ": the table holds it twice";
        twice.push_back(std::move(held));
      }
    }
    for (const SkillEntry& entry : part.skills) {
      const std::uint64_t key =
          static_cast<std::uint64_t>(static_cast<std::uint32_t>(entry.skill_id)) << 32 |
          static_cast<std::uint32_t>(entry.level);
      const auto [place, added] = skill_ids_.try_emplace(key, base + entry.line);
      if (!added) {
        PartFinding held;
        held.finding.severity = Severity::kWarning;
        held.finding.line = entry.line;
        held.finding.column = 1;
        held.finding.rule = "duplicate-skill";
        held.finding.message = "skill_id " + std::to_string(entry.skill_id) + " with level " +
                               std::to_string(entry.level) + " is also on line " +
                               std::to_string(place->second) + ": the tables hold that skill twice";
        twice.push_back(std::move(held));
      }
    }
    std::vector<PartFinding> findings;
    findings.reserve(part.findings.size() + twice.size());
    std::merge(std::make_move_iterator(part.findings.begin()),
               std::make_move_iterator(part.findings.end()), std::make_move_iterator(twice.begin()),
               std::make_move_iterator(twice.end()), std::back_inserter(findings),
               [](const PartFinding& a, const PartFinding& b) {
                 return a.finding.line < b.finding.line ||
                        (a.finding.line == b.finding.line && a.finding.column < b.finding.column);
               });
    for (PartFinding& held : findings) {
      held.finding.line += base;
      if (held.candidate) FinishCandidate(held, this_part_stops);
      Add(std::move(held.finding));
    }

    if (part.ended_at_1a) {
      ended_ = true;
      TailCounter& tail = *part.tail;
      if (file != nullptr && region_end < file->FileSize().value_or(0)) {
        PartBytes block;
        for (std::uint64_t offset = region_end;;) {
          block.clear();
          block.Read(*file, offset, 1024 * 1024);
          if (block.size() == 0) break;
          tail.Feed(block.view());
          offset += block.size();
        }
      }
      lines_total_ = base + part.line_of_1a + tail.lines_after();
      // Nothing is lost when the character with the 1A is the file's last.
      if (part.offset_of_1a + 2 < tail.end()) {
        std::string message = "the 1A byte of " + NameOfUnit(part.unit_of_1a) +
                              " ends the data for every converter: the rest of this line";
        if (tail.lines_after() > 0) {
          message += " and the " + Plural(tail.lines_after(), "line", "lines") + " after it (" +
                     Plural(tail.records_after(), "record", "records") + ")";
        }
        message += tail.lines_after() > 0 ? " are never read" : " is never read";
        PartFinding held;
        held.finding.severity = Severity::kError;
        held.finding.line = base + part.line_of_1a;
        held.finding.column = part.column_of_1a;
        held.finding.rule = "end-of-data-byte";
        held.finding.message = std::move(message);
        if (part.stop_at_1a) {
          held.candidate = true;
          held.if_first = part.if_first_1a;
          held.if_not_first = part.if_not_first_1a;
          FinishCandidate(held, this_part_stops);
        } else {
          held.finding.message += part.ending_1a;
        }
        Add(std::move(held.finding));
      }
    } else {
      lines_total_ = base + part.breaks + 1;
    }
    lines_before_ += part.breaks;
  }

  // Ends a candidate's message: the converter stops there, or, when the
  // lines before stop it, would.
  void FinishCandidate(PartFinding& held, bool this_part_stops) {
    std::string ending = held.if_not_first;
    if (this_part_stops && !stop_listed_) {
      stop_listed_ = true;
      held.finding.stops = true;
      ending = held.if_first;
      if (const std::size_t mark = ending.find(kClosingMark); mark != std::string::npos) {
        ending.replace(mark, kClosingMark.size(), prediction_.closing);
      }
    }
    held.finding.message += ending;
  }

  // Findings go out as they come until the converter's stop: from there on
  // they wait, so that the stop's finding can say how many records the run
  // loses.
  void Add(Finding finding) {
    if (finding.severity == Severity::kError) {
      ++prediction_.errors;
    } else {
      ++prediction_.warnings;
    }
    if (settings_.max_listed && listed_ >= *settings_.max_listed) {
      ++prediction_.unlisted;
      return;
    }
    ++listed_;
    if (finding.stops) {
      holding_ = true;
      stop_index_ = held_.size();
    }
    if (holding_) {
      held_.push_back(std::move(finding));
    } else {
      on_finding_(finding);
    }
  }

  Prediction Finish() {
    prediction_.lines = seen_lines_ ? lines_total_ : 0;
    if (!stopped_) prediction_.closing = "Finished.";
    if (stop_index_ < held_.size()) {
      Finding& stop = held_[stop_index_];
      if (kind_ != DataKind::kSkill) {
        const std::uint64_t lost = prediction_.records - records_at_stop_;
        if (lost == 1) {
          stop.message += ", and the 1 record after this line is not converted";
        } else if (lost > 1) {
          stop.message +=
              ", and the " + std::to_string(lost) + " records after this line are not converted";
        }
      } else {
        const std::uint64_t lost = reader_lines_ - prediction_.table_lines - 1;
        if (lost > 0) {
          stop.message +=
              ", and no line after it is converted (" + Plural(lost, "line", "lines") + ")";
        }
      }
    }
    for (const Finding& finding : held_) on_finding_(finding);
    held_.clear();
    return prediction_;
  }

  DataKind kind_;
  const std::function<void(const Finding&)>& on_finding_;
  CheckSettings settings_;
  Prediction prediction_;
  std::uint64_t lines_before_ = 0;
  std::uint64_t lines_total_ = 0;
  std::uint64_t reader_lines_ = 0;
  bool seen_lines_ = false;
  bool stopped_ = false;
  bool stop_listed_ = false;
  bool ended_ = false;
  std::uint64_t records_at_stop_ = 0;
  bool holding_ = false;
  std::uint64_t listed_ = 0;
  std::size_t stop_index_ = static_cast<std::size_t>(-1);
  std::vector<Finding> held_;
  NameSet names_;
  std::unordered_map<std::uint64_t, std::uint64_t> skill_ids_;
};

}  // namespace

std::optional<DataKind> KindOfFileName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (std::size_t i = 0; i < 3; ++i) {
    if (name == kFileNames[i]) return static_cast<DataKind>(i);
  }
  return std::nullopt;
}

std::optional<DataKind> KindOfWord(std::string_view word) {
  for (std::size_t i = 0; i < 3; ++i) {
    if (word == kKindWords[i]) return static_cast<DataKind>(i);
  }
  return std::nullopt;
}

std::string_view KindWord(DataKind kind) { return kKindWords[Index(kind)]; }
std::string_view ConverterName(DataKind kind) { return kConverters[Index(kind)]; }
std::string_view DataFileName(DataKind kind) { return kFileNames[Index(kind)]; }

std::string_view RecordKeyword(DataKind kind) {
  switch (kind) {
    case DataKind::kItem:
      return namecodes::kItemRules.keyword;
    case DataKind::kNpc:
      return namecodes::kNpcRules.keyword;
    default:
      return abilitycodes::SkillKeyword();
  }
}

Prediction CheckData(tablecore::LineReader& reader, DataKind kind,
                     const std::function<void(const Finding&)>& on_finding,
                     const CheckSettings& settings) {
  FileRun run(kind, on_finding);
  return run.Run(reader, settings);
}

Prediction CheckBytes(std::string bytes, DataKind kind,
                      const std::function<void(const Finding&)>& on_finding) {
  tablecore::LineReader reader;
  reader.ReadBytes(bytes.data(), bytes.size());
  FileRun run(kind, on_finding);
  CheckSettings settings;
  settings.in_parts = false;
  return run.Run(reader, settings);
}

}  // namespace datacheck
