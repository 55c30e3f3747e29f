/*
 * Writes UTF-16LE benchmark inputs: realistic item, NPC and skill data drawn from one seeded
 * std::mt19937_64, and fixed heavy inputs built to be slow or to take much memory. Utf16File
 * buffers little-endian code units after an FF FE mark and counts the bytes added. The record
 * makers each build one CRLF-ended line from the shared generator. WriteFile repeats a maker until
 * the byte target is reached. WriteDataFiles passes the same generator through the three files in
 * a fixed order, so each file's content depends on the draws made by the files before it.
 */
#include "benchmarks/data_generator.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "abilitycodes/keyword_tables.h"

namespace benchmarks {
namespace {

using Random = std::mt19937_64;

// The result lies in 0 to bound - 1; bound must be above zero, because % by zero is undefined.
std::uint64_t Below(Random& random, std::uint64_t bound) { return random() % bound; }

// UTF-16LE text written in large pieces.
class Utf16File {
 public:
  // A file that cannot be opened ends the program with status 1 after perror.
  explicit Utf16File(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    if (file_ == nullptr) {
      std::perror(path.c_str());
      std::exit(1);
    }
    // The two mark bytes sit in the buffer but not in written_, so each file ends up 2 bytes
    // larger than its count.
    bytes_.append("\xFF\xFE", 2);
  }
  // Flushes what is left and ends the program if close fails, so the file is complete only once
  // the object is destroyed.
  ~Utf16File() {
    Flush();
    if (std::fclose(file_) != 0) {
      std::perror("close");
      std::exit(1);
    }
  }
  void Add(std::u16string_view text) {
    for (const char16_t unit : text) {
      // Low byte first, then high: U+0416 is written as 16 04.
      bytes_.push_back(static_cast<char>(unit & 0xFF));
      bytes_.push_back(static_cast<char>(unit >> 8));
    }
    written_ += 2 * text.size();
    // Writes out once more than 1 MiB (1 << 20 bytes) is held, which keeps memory bounded for
    // files of any size.
    if (bytes_.size() > (1 << 20)) Flush();
  }
  // Bytes as they are, such as 0D runs inside a line.
  void AddRaw(std::string_view bytes) {
    bytes_.append(bytes);
    written_ += bytes.size();
    if (bytes_.size() > (1 << 20)) Flush();
  }
  [[nodiscard]] std::uint64_t written() const { return written_; }

 private:
  // A short write ends the program; the buffer is cleared only after a full write.
  void Flush() {
    if (std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) {
      std::perror("write");
      std::exit(1);
    }
    bytes_.clear();
  }

  std::FILE* file_;
  std::string bytes_;
  std::uint64_t written_ = 0;
};

std::u16string Ascii(std::string_view text) { return {text.begin(), text.end()}; }

std::u16string Number(std::uint64_t value) { return Ascii(std::to_string(value)); }

// A word of letters, sometimes with characters above U+00FF.
std::u16string Word(Random& random, bool wide) {
  // Seven characters, most of them above U+00FF, chosen from when a word may be wide.
  static constexpr std::u16string_view kWide = u"\u00E9\u0416\u4E2D\u6587\u30B9\u0409\u045B";
  std::u16string word;
  // Words are 3 to 12 characters long.
  const std::uint64_t length = 3 + Below(random, 10);
  for (std::uint64_t i = 0; i < length; ++i) {
    // When wide is true, each character has a 1 in 4 chance of coming from kWide.
    const bool wide_character = wide && Below(random, 4) == 0;
    const std::uint64_t pick = Below(random, wide_character ? kWide.size() : 26);
    word.push_back(wide_character ? kWide[pick] : static_cast<char16_t>(u'a' + pick));
  }
  return word;
}

std::u16string Comment(Random& random) {
  // Half the comment lines are empty, so the caller's CRLF alone makes a blank line.
  if (Below(random, 2) == 0) return u"";
  std::u16string line = u"// ";
  line += Word(random, true);
  line += u" ";
  line += Word(random, false);
  return line;
}

// An item or NPC record: keyword, a type, the id, the bracketed name, then
// more fields.
std::u16string NameCodeRecord(Random& random, std::u16string_view keyword) {
  std::u16string line(keyword);
  line += u"\t";
  line += Word(random, false);
  const std::uint64_t id = Below(random, 1000000);
  // Half the ids are cut to id % 1000, giving 1 to 3 digits; the rest have up to 6.
  const bool short_id = Below(random, 2) == 0;
  line += u"\t";
  line += Number(short_id ? id % 1000 : id);
  line += u"\t[";
  line += Word(random, true);
  line += u"_";
  line += Word(random, false);
  line += u"]";
  // 40 + [0, 40] - 4 gives 36 to 76 fields; with the keyword, type, id and name that makes 40 to
  // 80.
  const std::uint64_t fields = 40 + Below(random, 41) - 4;
  for (std::uint64_t i = 0; i < fields; ++i) {
    line += u"\t";
    line += Word(random, false);
    line += u"=";
    line += Number(Below(random, 100000));
  }
  return line + u"\r\n";
}

// An integer in one of the accepted forms.
std::u16string Integer(Random& random, std::uint64_t bound) {
  const std::uint64_t value = Below(random, bound);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  // Builds uppercase hex from the lowest digit forward; 300 gives "12C", and 0 gives "0" because
  // the loop also runs while hex is empty.
  for (std::uint64_t v = value; v != 0 || hex.empty(); v >>= 4)
    hex.insert(hex.begin(), kHex[v & 15]);
  // Cases 5 to 7 fall to the default, so plain decimal is chosen 3 times in 8.
  switch (Below(random, 8)) {
    case 0:
      return u"$" + Ascii(hex);
    case 1:
      return u"0x" + Ascii(hex);
    case 2:
      return u"X" + Ascii(hex);
    case 3:
      return u"-" + Number(value);
    case 4:
      return u"+" + Number(value);
    default:
      return Number(value);
  }
}

// A real number in one of the accepted forms, small enough for every field.
std::u16string Real(Random& random) {
  // All four values are drawn before the switch, so every call uses the same number of draws
  // whatever the form.
  const std::u16string digits = Number(Below(random, 100000));
  const std::uint64_t form = Below(random, 8);
  const std::uint64_t first = Below(random, 1000000000000ULL);
  const std::uint64_t second = Below(random, 1000000);
  switch (form) {
    case 0:
      return digits + u"e-" + Number(first % 6);
    case 1:
      return u"." + digits;
    case 2:
      // The 5 digits, then up to 12 and up to 6 more, joined after the point.
      return digits + u"." + Number(first) + Number(second);
    case 3:
      return u"1.5E+" + Number(first % 3);
    case 4:
      return u"-" + Number(first % 100) + u"." + Number(second % 100);
    case 5:
      return Number(first % 10) + u"." + Number(second % 100) + u"5";
    default:
      return Number(first % 60) + u"." + Number(second % 100);
  }
}

std::u16string KeywordValue(Random& random, std::span<const std::u16string_view> names) {
  for (;;) {
    // Draws again on empty entries, so the table must hold at least one non-empty name or this
    // never returns.
    const std::u16string_view name = names[Below(random, names.size())];
    if (!name.empty()) return std::u16string(name);
  }
}

std::u16string SkillRecord(Random& random) {
  // One draw a statement: the fields are made in this order everywhere.
  std::vector<std::u16string> fields;
  const auto add = [&fields](std::u16string_view key, const std::u16string& value) {
    fields.push_back(std::u16string(key) + u"=" + value);
  };
  add(u"skill_name", u"[" + Word(random, true) + u"]");
  add(u"skill_id", Integer(random, 60000));
  add(u"level", Integer(random, 100));
  add(u"cast_range", Integer(random, 2000));
  add(u"hp_consume", Integer(random, 500));
  add(u"mp_consume1", Real(random));
  add(u"mp_consume2", Real(random));
  add(u"effect_point", Integer(random, 100000));
  add(u"abnormal_lv", Integer(random, 20));
  add(u"is_magic", Integer(random, 2));
  add(u"target_type", KeywordValue(random, abilitycodes::kTargetTypeNames));
  add(u"attribute", KeywordValue(random, abilitycodes::kAttributeNames));
  add(u"abnormal_type", KeywordValue(random, abilitycodes::kAbnormalTypeNames));
  add(u"skill_hit_time", Real(random));
  add(u"reuse_delay", Real(random));
  add(u"skill_hit_cancel_time", Real(random));
  add(u"skill_cool_time", Real(random));
  // Other keys, some ending in a read key: the converter may take the value
  // of such a key, the way it reads records.
  const std::uint64_t others = 20 + Below(random, 21);
  for (std::uint64_t i = 0; i < others; ++i) {
    std::u16string key = Word(random, false);
    // One key in 8 is "xskill_id", which ends in the read key skill_id.
    if (Below(random, 8) == 0) key = u"x" + Ascii("skill_id");
    add(key, Number(Below(random, 100000)));
  }
  // The shuffle draws from the same generator, so field order is part of the seeded output.
  std::shuffle(fields.begin(), fields.end(), random);
  std::u16string line = u"skill_begin";
  for (std::u16string& field : fields) {
    if (Below(random, 4) == 0) {
      // Every field has an "=", so find always succeeds; only the first "=" gets the spaces.
      field.replace(field.find(u'='), 1, u" = ");
    }
    line += u"\t" + field;
  }
  return line + u"\tskill_end\r\n";
}

// Stops only once written() reaches bytes, so the file overshoots by less than one line.
template <typename MakeLine>
void WriteFile(const std::string& path, std::uint64_t bytes, bool comments, Random& random,
               MakeLine make_line) {
  Utf16File file(path);
  while (file.written() < bytes) {
    // One line in 50 is a comment or blank line when comments are on.
    const bool comment = comments && Below(random, 50) == 0;
    file.Add(comment ? Comment(random) + u"\r\n" : make_line(random));
  }
}

// The example skill record, whose fields the heavy inputs surround.
constexpr std::u16string_view kExampleSkill =
    u"skill_begin\tskill_name=[s_test]\tskill_id=3\tlevel=2\tcast_range=40\thp_consume=0"
    u"\tmp_consume1=0\tmp_consume2=10\teffect_point=-100\tabnormal_lv=1\tis_magic=0"
    u"\ttarget_type=enemy\tattribute=attr_fire\tabnormal_type=stun\tskill_hit_time=1.08"
    u"\treuse_delay=11\tskill_hit_cancel_time=0.5\tskill_cool_time=0\tskill_end";

// Lines of 64 KiB: the example record, a TAB, then `piece` repeated.
std::u16string RecordWithTail(std::u16string_view piece) {
  // The tail stops before 32 * 1024 code units, leaving 2 units for the CRLF, so no line is longer
  // than 64 KiB.
  std::u16string line(kExampleSkill);
  line += u"\t";
  while (line.size() + piece.size() + 2 <= 32 * 1024) line += piece;
  return line + u"\r\n";
}

void WriteRepeated(const std::string& path, std::uint64_t bytes, std::u16string_view line) {
  Utf16File file(path);
  while (file.written() < bytes) file.Add(line);
}

// Bytes as they are, without a byte-order mark.
void WriteRawBytes(const std::string& path, std::uint64_t bytes, char byte) {
  // A failed open is caught below: the loop body never runs, and the check after it exits.
  std::FILE* const file = std::fopen(path.c_str(), "wb");
  const std::string block(1 << 20, byte);
  for (std::uint64_t left = bytes; file != nullptr && left > 0;) {
    const std::size_t take = left < block.size() ? static_cast<std::size_t>(left) : block.size();
    // A short write leaves the loop; ferror then reports it.
    if (std::fwrite(block.data(), 1, take, file) != take) break;
    left -= take;
  }
  // Unlike Utf16File, no byte-order mark is written.
  if (file == nullptr || std::ferror(file) != 0 || std::fclose(file) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

std::string Folder(const std::string& folder, const char* name) {
  std::string path = folder + "/" + name;
  // Creates the subfolder and any folders above it that are missing; std::filesystem throws if
  // this fails.
  std::filesystem::create_directories(path);
  return path;
}

}  // namespace

void WriteHeavyInputs(const std::string& folder, std::uint64_t bytes) {
  WriteRepeated(Folder(folder, "equals-tails") + "/skilldata.txt", bytes, RecordWithTail(u"="));
  WriteRepeated(Folder(folder, "short-fields") + "/skilldata.txt", bytes, RecordWithTail(u"a=1\t"));
  WriteRawBytes(Folder(folder, "only-carriage-returns") + "/skilldata.txt", bytes, '\r');
  {
    // 64 KiB of 0D bytes inside the name of every NPC record.
    Utf16File file(Folder(folder, "npc-carriage-returns") + "/npcdata.txt");
    // 65536 bytes is an even count, so the text after the run stays aligned on code units.
    const std::string run(64 * 1024, '\r');
    while (file.written() < bytes) {
      file.Add(u"npc_begin\torc\t123\t[orc");
      file.AddRaw(run);
      file.Add(u"_chief]\tlevel=5\r\n");
    }
  }
  {
    // The line gets no CRLF: it stays open until the file reaches bytes.
    Utf16File file(Folder(folder, "one-line") + "/skilldata.txt");
    file.Add(u"skill_begin");
    // Each Add appends 65536 code units, 128 KiB of bytes.
    const std::u16string equals(1 << 16, u'=');
    while (file.written() < bytes) file.Add(equals);
  }
}

void WriteDataFiles(const std::string& folder, std::uint64_t bytes, std::uint64_t seed) {
  // The one generator runs through item, NPC and skill data in this order, so changing how one
  // file is made shifts the files after it.
  Random random(seed);
  WriteFile(folder + "/itemdata.txt", bytes, true, random,
            [](Random& r) { return NameCodeRecord(r, u"item_begin"); });
  // The NPC converter stops at the first line that is no record: none here.
  WriteFile(folder + "/npcdata.txt", bytes, false, random,
            [](Random& r) { return NameCodeRecord(r, u"npc_begin"); });
  // Skill lines get comments and blank lines mixed in, as item lines do.
  WriteFile(folder + "/skilldata.txt", bytes, true, random, SkillRecord);
}

}  // namespace benchmarks
