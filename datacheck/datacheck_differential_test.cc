// The checker's prediction against the converters' own runs: for every
// file here, each converter runs its whole frame on the bytes, and the
// checker, reading the same bytes at once and in small parts on helper
// threads, must predict exactly the table lines, the closing line or error
// report, and the line where the run stopped, with the same findings both
// ways.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datacheck/checker.h"
#include "datacheck/differential_test_support.h"
#include "tablecore/testing/program_runner.h"
#include "tablecore/testing/small_random.h"
#include "tablecore/utf16.h"

namespace datacheck {
namespace {

using differential::Disagreements;
using differential::PartSettings;
using tablecore::testing::ScratchDir;
using tablecore::testing::SmallRandom;

std::string Utf16Le(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

// The text as UTF-8.
std::string Utf8(std::u16string_view text) { return tablecore::Utf16ToUtf8(text); }

// The bytes as code units where they pair, to show a failing file.
std::string Shown(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && text.size() < 6000; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
    if (i % 2 == 1) text += ' ';
  }
  return text;
}

std::string Describe(DataKind kind, std::string_view bytes) {
  return std::string(KindWord(kind)) + " data of " + std::to_string(bytes.size()) +
         " bytes: " + Shown(bytes);
}

// Characters one of whose bytes is 0A, 0D or 1A, which the converters take
// for a line end, drop, or take for the end of the data, while an editor
// shows one character (a CR alone is no line end for an editor either), and
// characters whose low byte is that of a TAB or "[".
constexpr std::u16string_view kTrickyCharacters[] = {
    u"\u4E0A", u"\u040A", u"\u010A", u"\u4E0D", u"\u010D", u"\u041A", u"\u4E1A",
    u"\u021A", u"\u0A41", u"\u0409", u"\u045B", u"\u0A0D", u"\u0D41", u"\r",
};

// Random data files of each kind: records that convert, every kind of line
// the checker knows a finding for, characters whose bytes the converters
// read otherwise than an editor, and the ways a file's text is stored.
class DataGenerator {
 public:
  explicit DataGenerator(std::uint32_t seed) : random_(seed) {}

  std::string File(DataKind kind) {
    names_.clear();
    std::vector<std::u16string> lines;
    const std::uint32_t count = Below(4) == 0 ? Below(4) : 3 + Below(30);
    for (std::uint32_t i = 0; i < count; ++i) lines.push_back(Line(kind, i));
    return Stored(lines);
  }

  // Parts of 64 bytes to 4 KiB, on one or two helpers.
  PartSettings Parts() { return {std::size_t{64} << Below(7), 1 + std::size_t{Below(2)}}; }

 private:
  std::uint32_t Below(std::uint32_t n) { return random_.Next() % n; }
  bool OneIn(std::uint32_t n) { return Below(n) == 0; }

  std::u16string Tricky() {
    return std::u16string(kTrickyCharacters[Below(std::size(kTrickyCharacters))]);
  }

  static std::u16string Number(std::uint64_t value) {
    const std::string text = std::to_string(value);
    return {text.begin(), text.end()};
  }

  // Puts a tricky character somewhere in `text`, now and then.
  std::u16string Spiced(std::u16string text) {
    if (OneIn(5)) text.insert(Below(static_cast<std::uint32_t>(text.size()) + 1), Tricky());
    return text;
  }

  // A name: new, or one used before.
  std::u16string Name() {
    if (!names_.empty() && OneIn(8))
      return names_[Below(static_cast<std::uint32_t>(names_.size()))];
    std::u16string name = OneIn(5) ? u"\u5263" : u"name_";
    name += Number(Below(1000));
    name = Spiced(name);
    names_.push_back(name);
    return name;
  }

  std::u16string Line(DataKind kind, std::uint32_t index) {
    switch (Below(12)) {
      case 0:
        return u"";
      case 1:
        return Spiced(u"// note " + Number(index));
      case 2:
        return Spiced(u"random words");
      default:
        break;
    }
    switch (kind) {
      case DataKind::kItem:
        return NameRecord(u"item_begin", u"weapon", u"\ttype=weapon\titem_end", true);
      case DataKind::kNpc:
        if (OneIn(12)) return NameRecord(u"item_begin", u"weapon", u"\titem_end", true);
        return NameRecord(u"npc_begin", u"warrior", u"\tlevel=1\tnpc_end", false);
      case DataKind::kSkill:
        break;
    }
    return SkillRecord();
  }

  // An item or NPC record, whole or with one of its flaws.
  std::u16string NameRecord(std::u16string_view keyword, std::u16string_view type,
                            std::u16string_view tail, bool long_ids) {
    std::u16string head(keyword);
    std::u16string first_tab = u"\t";
    std::u16string kind_word(type);
    std::u16string second_tab = u"\t";
    std::u16string id = Number(Below(long_ids ? 100000000 : 10000));
    std::u16string before_name = u"\t[";
    std::u16string name = Name();
    std::u16string after_name = u"]\t";
    std::u16string rest(tail);
    if (OneIn(4)) {
      switch (Below(12)) {
        case 0:  // no "]" and TAB behind the name
          after_name = OneIn(2) ? u"] " : u"";
          if (OneIn(2)) rest.clear();
          break;
        case 1:  // no TAB and "[" in front of it
          before_name = OneIn(2) ? u" [" : u"\t";
          break;
        case 2:  // fewer than two TABs in front of it
          first_tab = u" ";
          if (OneIn(2)) second_tab = u" ";
          break;
        case 3:  // a TAB behind a character above U+00FF in front of it
          switch (Below(3)) {
            case 0:
              kind_word = u"\u6B66\u5668";
              break;
            case 1:
              id += u"\u4E01";
              break;
            default:  // inside the id the converter cuts out
              id = u"\u6B66\t" + id;
              break;
          }
          break;
        case 4:  // an id of 7 and more code units
          id = u"1" + Number(1000000 + Below(100000000));
          break;
        case 5:  // leading blanks
          head = (OneIn(2) ? u"  " : u"\t") + head;
          break;
        case 6:  // another letter case
          head[0] = static_cast<char16_t>(head[0] - 0x20);
          break;
        case 7:  // U+0409 behind the "]"
          after_name = u"]\u0409";
          break;
        case 8:  // U+045B behind the TAB in front of the name
          before_name = u"\t\u045B";
          break;
        case 9:  // a tricky character in the id
          id = Spiced(id + Tricky());
          break;
        case 10:  // an empty name or id
          if (OneIn(2)) {
            name.clear();
          } else {
            id.clear();
          }
          break;
        default:  // a tricky character right in front of the name
          before_name += Tricky();
          break;
      }
    }
    return head + first_tab + kind_word + second_tab + id + before_name + name + after_name + rest;
  }

  // A skill record, whole or with a value that stops the converter.
  std::u16string SkillRecord() {
    std::u16string id = Number(Below(50));
    std::u16string level = Number(1 + Below(3));
    std::u16string hit_time = u"1.08";
    std::u16string mp1 = Number(Below(100));
    std::u16string reuse = Number(Below(20));
    std::u16string tail = u"\tskill_end";
    std::u16string head = u"skill_begin";
    if (OneIn(3)) {
      switch (Below(12)) {
        case 0:
          level = OneIn(2) ? u"abc" : Spiced(u"x");
          break;
        case 10:  // a value longer than the error report shows
          level = std::u16string(1000 + Below(200), OneIn(2) ? u'a' : u'\u4E01');
          break;
        case 11:  // a NUL, which ends a value's text, or a lone surrogate
          level = OneIn(2) ? std::u16string(u"1\u0000x", 3) : std::u16string(u"2\xD800");
          break;
        case 1:
          hit_time = u"1e500";
          break;
        case 2:  // a value without a TAB behind it
          tail = OneIn(2) ? u"\tabnormal_lv=" : u"\tskill_cool_time=3";
          break;
        case 3:  // sums past every range
          mp1 = u"9e18\tmp_consume2=9e18";
          break;
        case 4:
          hit_time = u"3e38";
          reuse = u"3e38";
          break;
        case 5:
          id = u"99999999999";
          break;
        case 6:
          head = OneIn(2) ? u" skill_begin" : u"Skill_begin";
          break;
        case 7:  // a key missing
          level.clear();
          break;
        case 8:
          hit_time = Spiced(u"2.5");
          break;
        default:
          id = Spiced(id);
          break;
      }
    }
    std::u16string record = head + u"\tskill_name=[" + Name() + u"]\tskill_id=" + id;
    if (!level.empty()) record += u"\tlevel=" + level;
    record += u"\toperate_type=A1\tcast_range=40\tmp_consume1=" + mp1 +
              u"\teffect_point=-12\tskill_hit_time=" + hit_time + u"\treuse_delay=" + reuse + tail;
    return record;
  }

  // The lines stored as a file: their line breaks, the mark in front, and
  // the encoding.
  std::string Stored(const std::vector<std::u16string>& lines) {
    // CR LF mostly; LF alone; or now and then a lone CR.
    const std::uint32_t breaks = Below(6);
    std::u16string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      text += lines[i];
      if (i + 1 == lines.size() && OneIn(3)) break;  // no final line break
      if (breaks == 0 || (breaks == 1 && OneIn(2))) {
        text += u"\n";
      } else if (breaks == 2 && OneIn(4)) {
        text += u"\r";
      } else {
        text += u"\r\n";
      }
      if (OneIn(12)) text += Tricky();  // in front of the next line
    }
    if (OneIn(12)) text += u"\u001A";
    if (OneIn(12)) text += u"\r\n";
    std::string bytes;
    switch (Below(16)) {
      case 0:  // no mark
        bytes = Utf16Le(text);
        break;
      case 1:  // UTF-8, with or without its mark
        bytes = (OneIn(2) ? "\xEF\xBB\xBF" : "") + Utf8(text);
        break;
      case 2:  // the mark of the other byte order
        bytes = "\xFE\xFF" + Utf16Le(text);
        break;
      default:
        bytes = "\xFF\xFE" + Utf16Le(text);
        break;
    }
    if (OneIn(20)) bytes += 'x';  // an odd length
    return bytes;
  }

  SmallRandom random_;
  std::vector<std::u16string> names_;
};

constexpr DataKind kKinds[] = {DataKind::kItem, DataKind::kNpc, DataKind::kSkill};

TEST(DatacheckDifferential, GeneratedFilesOfEveryKind) {
  const ScratchDir dir;
  for (const DataKind kind : kKinds) {
    DataGenerator generator(0x5EED0000u + static_cast<std::uint32_t>(kind));
    for (int file = 0; file < 300; ++file) {
      const std::string bytes = generator.File(kind);
      const PartSettings parts = generator.Parts();
      const std::string problems = Disagreements(bytes, kind, dir.path(), parts);
      ASSERT_EQ(problems, "") << "file " << file << ", " << Describe(kind, bytes);
    }
  }
}

// Files that each show one way the converters and an editor part company.
TEST(DatacheckDifferential, SmallFiles) {
  struct Case {
    DataKind kind;
    std::string bytes;
  };
  const std::string bom = "\xFF\xFE";
  const std::u16string npc = u"npc_begin\twarrior\t7\t[orc]\tnpc_end";
  const std::u16string item = u"item_begin\tweapon\t7\t[cup]\titem_end";
  const std::u16string skill =
      u"skill_begin\tskill_name=[s]\tskill_id=1\tlevel=2\tmp_consume1=3\tskill_end";
  const std::vector<Case> cases = {
      {DataKind::kItem, ""},
      {DataKind::kItem, "\xFF"},
      {DataKind::kNpc, bom},
      {DataKind::kSkill, bom},
      {DataKind::kNpc, bom + Utf16Le(npc + u"\r\n")},
      {DataKind::kNpc, bom + Utf16Le(npc + u"\r\n\r\n")},
      {DataKind::kNpc, bom + Utf16Le(npc + u"\r\n\u001A")},
      {DataKind::kNpc, bom + Utf16Le(npc + u"\r\n" + npc + u"\u001A")},
      {DataKind::kNpc, bom + Utf16Le(npc + u"\n" + npc)},
      {DataKind::kNpc, bom + Utf16Le(npc + u"\r\n\u0A0D")},
      {DataKind::kItem, bom + Utf16Le(item + u"\u0A41\r\n" + item)},
      {DataKind::kItem, bom + Utf16Le(item + u"\r\n\u4E0A" + item)},
      {DataKind::kItem, bom + Utf16Le(u"item_begin\tweapon\t7\t[c\u010Dp]\titem_end\r\n" + item)},
      {DataKind::kItem, bom + Utf16Le(u"item_begin\tweapon\t7\t[c\u041Ap]\titem_end\r\n" + item)},
      {DataKind::kItem, bom + Utf16Le(u"item_begin\tweapon\t7\t[cup]\u0409item_end\r\n" + item)},
      {DataKind::kItem, bom + Utf16Le(u"item_begin\tweapon\t7\t\u045Bcup]\titem_end\r\n" + item)},
      {DataKind::kNpc, bom + Utf16Le(u"npc_begin\twarrior\t1234567\t[orc]\tnpc_end\r\n" + npc)},
      {DataKind::kSkill, bom + Utf16Le(skill + u"\r\n" + u"skill_begin\tlevel=abc\tskill_end")},
      {DataKind::kSkill, bom + Utf16Le(skill + u"\r\n// x\r\nskill_begin\tlevel=")},
      {DataKind::kSkill, bom + Utf16Le(skill + u"\r\n\u4E0Askill_begin\tlevel=1\u4E0A\r\n")},
      {DataKind::kSkill, "\xEF\xBB\xBF" + Utf8(skill + u"\r\n")},
      // Where the checker once went wrong: a 1A or a 0D byte after the stop, a
      // file that begins with a line feed, a stop just before a final 1A.
      {DataKind::kItem, bom + Utf16Le(u"item_begin\tw\t7\t[xxxxxxxxxxxxxxxxxxxx\r\nitem_"
                                      u"begin\tw\t8\t[\u021A]\titem_end\r\n")},
      {DataKind::kSkill,
       bom + Utf16Le(u"skill_begin\tlevel=abc\tskill_end\t\t\t\t\t\t\t\r\n"
                     u"skill_begin\tskill_name=[\u4E0D]\tlevel=1\tskill_end\r\n")},
      {DataKind::kNpc, Utf16Le(u"\n\n")},
      {DataKind::kNpc, Utf16Le(u"\nnpc_begin\tw\t8\t[x]\tnpc_end\r\nfoo")},
      {DataKind::kItem, bom + Utf16Le(u"item_begin\tw\t8\t[\u010Dx]\titem_end\u001A")},
      {DataKind::kItem, bom + Utf16Le(u"\u0A2A\n\u0A0Aitem_begin")},
  };
  const ScratchDir dir;
  for (const Case& c : cases) {
    for (const PartSettings parts : {PartSettings{64, 1}, PartSettings{128, 2}}) {
      EXPECT_EQ(Disagreements(c.bytes, c.kind, dir.path(), parts), "") << Describe(c.kind, c.bytes);
    }
  }
}

}  // namespace
}  // namespace datacheck
