// What the tests of the whole frame share: the converters as their
// programs run them, fixtures for each, a run inside the test program with
// a call failing, and the check of what such a run left.
#ifndef TESTS_FRAME_FAULTS_SUPPORT_H_
#define TESTS_FRAME_FAULTS_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "abilitycodes/skill_converter.h"
#include "namecodes/name_code_converter.h"
#include "tablecore/errors.h"
#include "tablecore/platform.h"
#include "tablecore/platform_faults.h"
#include "tablecore/run_frame.h"
#include "tablecore/testing/expectations.h"

namespace frame_faults {

namespace faults = tablecore::platform::faults;
using faults::Call;
using tablecore::testing::ScratchDir;
using tablecore::testing::Utf16Le;

// What a run left behind.
struct Outcome {
  int status = -1;
  std::string output;
  std::string error;
  std::vector<std::string> tables;  // absent tables are empty
};

// A converter as its program runs it.
struct Converter {
  std::string_view name;
  std::string_view data_file;
  std::vector<const char*> tables;
  std::string data;
  int (*run)(const Converter& converter, const tablecore::FrameSettings& settings);
};

inline int RunItems(const Converter& c, const tablecore::FrameSettings& settings) {
  return tablecore::RunFrame(c.data_file.data(), {c.tables[0]},
                             tablecore::IndependentLines(namecodes::ConvertItemLine), settings);
}

inline int RunNpcs(const Converter& c, const tablecore::FrameSettings& settings) {
  return tablecore::RunFrame(c.data_file.data(), {c.tables[0]},
                             tablecore::IndependentLines(namecodes::ConvertNpcLine), settings);
}

inline int RunSkills(const Converter& c, const tablecore::FrameSettings& settings) {
  abilitycodes::SkillConverter converter;
  return tablecore::RunFrame(c.data_file.data(), {c.tables[0], c.tables[1]}, converter.Handlers(),
                             settings);
}

inline std::u16string Number(std::uint64_t value) {
  const std::string text = std::to_string(value);
  return {text.begin(), text.end()};
}

// Appends the pieces to `text` one after another.
inline void Append(std::u16string& text, std::initializer_list<std::u16string_view> pieces) {
  for (const std::u16string_view piece : pieces) text += piece;
}

// About 9 KiB of records of each kind, with comments among the item and
// skill records; lines of different lengths, so that parts of 1 KiB end
// in different places of their lines.
inline std::vector<Converter> Converters() {
  std::u16string items = u"\uFEFF";
  std::u16string npcs = u"\uFEFF";
  std::u16string skills = u"\uFEFF";
  for (std::uint64_t i = 1; i <= 120; ++i) {
    const std::u16string n = Number(i);
    const std::u16string filler(i % 13, u'x');
    if (i % 10 == 0) Append(items, {u"// group ", n, u"\r\n"});
    Append(items, {u"item_begin\tweapon\t", n, u"\t[item_", n, u"]\ttype=weapon\tnote=", filler,
                   u"\titem_end\r\n"});
    Append(npcs, {u"npc_begin\twarrior\t", n, u"\t[npc_", n, u"]\tlevel=", n, u"\tnote=", filler,
                  u"\tnpc_end\r\n"});
    if (i > 40) continue;
    if (i % 7 == 0) Append(skills, {u"// skill ", n, u"\r\n"});
    Append(skills,
           {u"skill_begin\tskill_name=[s_", n, u"]\tskill_id=", n, u"\tlevel=", Number(i % 5 + 1),
            u"\toperate_type=A1\tcast_range=40\tmp_consume2=", n, u"\teffect_point=-", n,
            u"\tskill_hit_time=1.08\treuse_delay=", Number(filler.size()), u"\tskill_end\r\n"});
  }
  return {
      {"gearcodes", "itemdata.txt", {"item_pch.txt"}, Utf16Le(items), RunItems},
      {"creaturecodes", "npcdata.txt", {"npc_pch.txt"}, Utf16Le(npcs), RunNpcs},
      {"abilitycodes",
       "skilldata.txt",
       {"skill_pch.txt", "skill_pch2.txt"},
       Utf16Le(skills),
       RunSkills},
  };
}

// Runs the converter in `dir` with its console in memory, the platform's
// call numbered failing_call (from 1; 0 for none) failing.
inline Outcome RunInProcess(const Converter& converter, const ScratchDir& dir,
                            const tablecore::FrameSettings& settings, std::uint64_t failing_call,
                            faults::Tally* tally) {
  for (const char* table : converter.tables) std::filesystem::remove(dir.PathOf(table));
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  faults::Console console;
  faults::UseConsole(&console);
  faults::Arm(failing_call);
  Outcome outcome;
  outcome.status = converter.run(converter, settings);
  *tally = faults::Disarm();
  faults::UseConsole(nullptr);
  std::filesystem::current_path(previous);
  outcome.output = console.output;
  outcome.error = console.error;
  for (const char* table : converter.tables) {
    outcome.tables.push_back(dir.Exists(table) ? dir.ReadFile(table) : std::string());
  }
  return outcome;
}

inline std::size_t LineCount(std::string_view table) {
  std::size_t lines = 0;
  for (std::size_t at = table.find(tablecore::testing::kLineEnd); at != std::string_view::npos;
       at = table.find(tablecore::testing::kLineEnd, at + 1)) {
    ++lines;
  }
  return lines;
}

// Whether the table holds the first bytes of the complete one, ending where
// a line ends (or, when a write failed, anywhere).
inline bool IsWholeLinesOf(std::string_view table, std::string_view complete, bool cut_anywhere) {
  if (table.size() > complete.size() || complete.substr(0, table.size()) != table) return false;
  if (cut_anywhere || table.size() <= tablecore::testing::kBom.size()) return true;
  return table.ends_with(tablecore::testing::kLineEnd);
}

// A failed call that a run may get over, completing as it would without
// it: a part's read (the rest is read by one thread), a helper that does
// not start, memory the parts do without, and a part's own handle.
inline bool MayBeGotOver(Call call) {
  return call == Call::kReadAt || call == Call::kThreadStart || call == Call::kAllocation ||
         call == Call::kOpen || call == Call::kClose;
}

// Checks one run with a failed call against the run without.
inline void ExpectSound(const Outcome& outcome, const Outcome& clean, const faults::Tally& tally) {
  if (!tally.failed || outcome.status == 0) {
    if (tally.failed) {
      EXPECT_TRUE(MayBeGotOver(tally.failed_call)) << "a failed call went unreported";
    }
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, clean.output);
    EXPECT_EQ(outcome.error, "");
    for (std::size_t i = 0; i < clean.tables.size(); ++i) {
      EXPECT_TRUE(outcome.tables[i] == clean.tables[i]) << "table " << i;
    }
    return;
  }
  ASSERT_EQ(outcome.status, 1);
  const auto report = tablecore::testing::ParseErrorReport(outcome.error);
  ASSERT_TRUE(report) << "no single report in: " << outcome.error;
  if (tally.failed_call == Call::kAllocation) {
    EXPECT_EQ(report->kind, "MemoryError");
    EXPECT_EQ(report->message, "Out of memory.");
  } else {
    EXPECT_EQ(report->kind, "FileError");
    EXPECT_EQ(report->message,
              tablecore::platform::FileErrorMessage(faults::InjectedCode(tally.failed_call)) + ".");
  }
  // Nothing printed, or the closing line when closing the files failed.
  EXPECT_TRUE(outcome.output.empty() || outcome.output == clean.output) << outcome.output;
  const bool write_failed = tally.failed_call == Call::kWrite;
  for (std::size_t i = 0; i < clean.tables.size(); ++i) {
    EXPECT_TRUE(IsWholeLinesOf(outcome.tables[i], clean.tables[i], write_failed))
        << "table " << i << " holds " << outcome.tables[i].size() << " bytes";
  }
  if (clean.tables.size() == 2 && !write_failed) {
    EXPECT_EQ(LineCount(outcome.tables[0]), LineCount(outcome.tables[1]));
  }
}

}  // namespace frame_faults

#endif  // TESTS_FRAME_FAULTS_SUPPORT_H_
