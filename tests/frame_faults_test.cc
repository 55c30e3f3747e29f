// Each converter's whole run, inside the test program, with one call to the
// operating system (or one allocation) failing: for every call the run
// makes, in turn. Each run must end in the report that the failed call
// calls for, or complete as a run without the failure does; either way no
// table may hold a line the run had not handled, nor lack one it had
// written before the failure, nor be cut inside a line (but where a write
// of it failed), and the two skill tables must hold the same lines. The
// fixtures are read by one thread, and in parts on helper threads.
#include <gtest/gtest.h>

#include <iostream>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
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

namespace {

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

int RunItems(const Converter& c, const tablecore::FrameSettings& settings) {
  return tablecore::RunFrame(c.data_file.data(), {c.tables[0]},
                             tablecore::IndependentLines(namecodes::ConvertItemLine), settings);
}

int RunNpcs(const Converter& c, const tablecore::FrameSettings& settings) {
  return tablecore::RunFrame(c.data_file.data(), {c.tables[0]},
                             tablecore::IndependentLines(namecodes::ConvertNpcLine), settings);
}

int RunSkills(const Converter& c, const tablecore::FrameSettings& settings) {
  abilitycodes::SkillConverter converter;
  return tablecore::RunFrame(c.data_file.data(), {c.tables[0], c.tables[1]},
                             converter.Handlers(), settings);
}

std::u16string Number(std::uint64_t value) {
  const std::string text = std::to_string(value);
  return {text.begin(), text.end()};
}

// About 9 KiB of records of each kind, with comments among the item and
// skill records; lines of different lengths, so that parts of 1 KiB end
// in different places of their lines.
std::vector<Converter> Converters() {
  std::u16string items = u"\uFEFF";
  std::u16string npcs = u"\uFEFF";
  std::u16string skills = u"\uFEFF";
  for (std::uint64_t i = 1; i <= 120; ++i) {
    const std::u16string n = Number(i);
    const std::u16string filler(i % 13, u'x');
    if (i % 10 == 0) items += u"// group " + n + u"\r\n";
    items += u"item_begin\tweapon\t" + n + u"\t[item_" + n + u"]\ttype=weapon\tnote=" + filler +
             u"\titem_end\r\n";
    npcs += u"npc_begin\twarrior\t" + n + u"\t[npc_" + n + u"]\tlevel=" + n + u"\tnote=" +
            filler + u"\tnpc_end\r\n";
    if (i > 40) continue;
    if (i % 7 == 0) skills += u"// skill " + n + u"\r\n";
    skills += u"skill_begin\tskill_name=[s_" + n + u"]\tskill_id=" + n + u"\tlevel=" +
              Number(i % 5 + 1) + u"\toperate_type=A1\tcast_range=40\tmp_consume2=" + n +
              u"\teffect_point=-" + n + u"\tskill_hit_time=1.08\treuse_delay=" + Number(filler.size()) +
              u"\tskill_end\r\n";
  }
  return {
      {"gearcodes", "itemdata.txt", {"item_pch.txt"}, Utf16Le(items), RunItems},
      {"creaturecodes", "npcdata.txt", {"npc_pch.txt"}, Utf16Le(npcs), RunNpcs},
      {"abilitycodes", "skilldata.txt", {"skill_pch.txt", "skill_pch2.txt"}, Utf16Le(skills),
       RunSkills},
  };
}

// Runs the converter in `dir` with its console in memory, the platform's
// call numbered failing_call (from 1; 0 for none) failing.
Outcome RunInProcess(const Converter& converter, const ScratchDir& dir,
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

std::size_t LineCount(std::string_view table) {
  std::size_t lines = 0;
  for (std::size_t at = table.find(tablecore::testing::kLineEnd); at != std::string_view::npos;
       at = table.find(tablecore::testing::kLineEnd, at + 1)) {
    ++lines;
  }
  return lines;
}

// Whether the table holds the first bytes of the complete one, ending where
// a line ends (or, when a write failed, anywhere).
bool IsWholeLinesOf(std::string_view table, std::string_view complete, bool cut_anywhere) {
  if (table.size() > complete.size() || complete.substr(0, table.size()) != table) return false;
  if (cut_anywhere || table.size() <= tablecore::testing::kBom.size()) return true;
  return table.ends_with(tablecore::testing::kLineEnd);
}

// A failed call that a run may get over, completing as it would without
// it: a part's read (the rest is read by one thread), a helper that does
// not start, memory the parts do without, and a part's own handle.
bool MayBeGotOver(Call call) {
  return call == Call::kReadAt || call == Call::kThreadStart || call == Call::kAllocation ||
         call == Call::kOpen || call == Call::kClose;
}

// Checks one run with a failed call against the run without.
void ExpectSound(const Outcome& outcome, const Outcome& clean, const faults::Tally& tally) {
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

struct Reading {
  std::string_view name;
  tablecore::FrameSettings settings;
};

TEST(FrameFaultsTest, EveryFailedCallEndsInItsReportOrACompletedRun) {
  tablecore::FrameSettings one_thread;
  one_thread.least_size_for_parts = UINT64_MAX;
  tablecore::FrameSettings parts;
  parts.least_size_for_parts = 0;
  parts.part_size = 1024;
  parts.helpers = 2;
  for (const Converter& converter : Converters()) {
    for (const Reading& reading : {Reading{"one thread", one_thread}, Reading{"parts", parts}}) {
      SCOPED_TRACE(std::string(converter.name) + ", " + std::string(reading.name));
      ScratchDir dir;
      dir.WriteFile(converter.data_file, converter.data);
      faults::Tally tally;
      const Outcome clean = RunInProcess(converter, dir, reading.settings, 0, &tally);
      ASSERT_EQ(clean.status, 0) << clean.error;
      ASSERT_EQ(clean.output, tablecore::testing::kFinishedLine);
      ASSERT_GT(LineCount(clean.tables[0]), 40u);
      std::map<Call, int> failed;
      std::uint64_t failing_call = 1;
      // Until the run makes fewer calls than the number of the failing one
      // (with helpers the number of calls varies a little from run to run).
      for (;; ++failing_call) {
        SCOPED_TRACE("call " + std::to_string(failing_call));
        const Outcome outcome =
            RunInProcess(converter, dir, reading.settings, failing_call, &tally);
        ExpectSound(outcome, clean, tally);
        if (!tally.failed) break;
        ++failed[tally.failed_call];
        if (::testing::Test::HasFailure()) return;
      }
      std::string tried;
      for (const auto& [call, count] : failed) {
        tried += " " + std::string(faults::CallName(call)) + " " + std::to_string(count);
      }
      std::cout << converter.name << ", " << reading.name << ": " << failing_call - 1
                << " failure points:" << tried << "\n";
      // The calls every run makes (on Windows a file is locked by the way
      // it is opened).
      for (const Call call : {Call::kOpen, Call::kRead, Call::kWrite, Call::kClose, Call::kLock,
                              Call::kStatus, Call::kAllocation}) {
#if defined(_WIN32)
        if (call == Call::kLock) continue;
#endif
        EXPECT_GT(failed[call], 0) << faults::CallName(call);
      }
      if (reading.settings.helpers.value_or(0) > 0) {
        EXPECT_GT(failed[Call::kReadAt], 0);
        EXPECT_GT(failed[Call::kThreadStart], 0);
      }
    }
  }
}

}  // namespace
