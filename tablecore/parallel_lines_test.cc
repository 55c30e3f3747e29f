#include "tablecore/parallel_lines.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tablecore/line_reader.h"
#include "tablecore/line_writer.h"
#include "tablecore/testing/expectations.h"
#include "tablecore/testing/small_random.h"

namespace tablecore {
namespace {

using namespace std::string_view_literals;
using namespace std::string_literals;
using testing::ScratchDir;
using testing::SmallRandom;

// Bytes for a failure message: printable ASCII as it is, others in hex.
std::string Shown(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 0x20 && value < 0x7F) {
      shown += byte;
    } else {
      shown += {'<', kDigits[value >> 4], kDigits[value & 0xF], '>'};
    }
  }
  return shown;
}

// Straight from the rule: a 1A, or a 0A whose byte before is not 0A.
std::size_t PlainSureLineEnd(std::string_view bytes, std::size_t from) {
  for (std::size_t i = from; i < bytes.size(); ++i) {
    if (bytes[i] == 0x1A || (bytes[i] == 0x0A && bytes[i - 1] != 0x0A)) return i;
  }
  return bytes.size();
}

// The places of the 0A bytes that end lines when the data is read from its
// start, one byte at a time, up to the first 1A.
std::vector<bool> LineEndsFromStart(std::string_view bytes) {
  std::vector<bool> ends(bytes.size());
  std::size_t i = 0;
  const auto at_end = [&] { return i == bytes.size() || bytes[i] == 0x1A; };
  if (!at_end()) ++i;
  while (!at_end()) {
    ++i;
    for (; i < bytes.size() && bytes[i] != 0x1A; ++i) {
      if (bytes[i] == 0x0A) {
        ends[i] = true;
        ++i;
        break;
      }
    }
  }
  return ends;
}

TEST(FindSureLineEndTest, Cases) {
  struct Case {
    std::string_view bytes;
    std::size_t from;
    std::size_t expected;
  };
  const Case cases[] = {
      {"ab\ncd"sv, 1, 2},
      {"ab\ncd"sv, 3, 5},
      // A run of 0A that begins before `from` has no sure end in it.
      {"a\n\n\nb\nc"sv, 2, 5},
      {"a\n\n\nb\nc"sv, 1, 1},
      {"\n\n\n\n"sv, 1, 4},
      // A 1A is sure wherever it stands, even in a run of 0A.
      {"a\n\n\x1A\n"sv, 2, 3},
      {"ab\x1A\ncd"sv, 1, 2},
      {"a\r\n\0b"sv, 1, 2},
      {"a"sv, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindSureLineEnd(c.bytes, c.from), c.expected) << Shown(c.bytes) << " from " << c.from;
  }
}

// On random bytes dense with 0A, 0D and 1A, from every place: the same
// answer as the plain rule, and a 0A found is one that reading from the
// start ends a line at.
TEST(FindSureLineEndTest, AgreesWithThePlainRuleAndWithReadingFromTheStart) {
  SmallRandom random(7);
  static constexpr char kAlphabet[] = {0x0A, 0x0A, 0x0A, 0x0D, 0x00, 'a', 'a', 0x1A};
  for (int round = 0; round < 300; ++round) {
    std::string bytes(random.Next() % 200, 'a');
    const std::size_t alphabet = round % 2 == 0 ? sizeof kAlphabet - 1 : sizeof kAlphabet;
    for (char& byte : bytes) byte = kAlphabet[random.Next() % alphabet];
    const std::vector<bool> line_ends = LineEndsFromStart(bytes);
    const std::size_t first_end_of_data = bytes.find('\x1A');
    for (std::size_t from = 1; from <= bytes.size(); ++from) {
      const std::size_t found = FindSureLineEnd(bytes, from);
      ASSERT_EQ(found, PlainSureLineEnd(bytes, from)) << Shown(bytes) << " " << from;
      if (found >= 2 && found < bytes.size() && found < first_end_of_data) {
        ASSERT_TRUE(line_ends[found]) << Shown(bytes) << " " << found;
      }
    }
  }
}

// A handler that keeps one thing from line to line, as the skill converter
// keeps its latest record: a line that begins with "K" is the key, and each
// line writes itself to table 0 and the latest key to table 1. The line "S"
// stops, and "R" raises.
OnLineResult KeyedLine(std::string_view line, RunContext& context, std::string& key) {
  if (line == "S") return OnLineResult::Stop;
  if (line == "R") throw std::runtime_error("raised at R");
  if (line.starts_with('K')) key = line;
  context.Table(0).Write(line);
  context.Table(0).WriteLineEnd();
  context.Table(1).Write(key);
  context.Table(1).WriteLineEnd();
  context.Counter().Advance();
  return OnLineResult::Continue;
}

// The same in parts: a part's lines before its first key write the key of
// the parts before, which the part learns only when it is written.
class KeyedPart : public PartHandler {
 public:
  explicit KeyedPart(std::string& run_key) : run_key_(run_key) {}

  void Begin() override {
    leading_ = 0;
    has_key_ = false;
  }

  OnLineResult HandleLine(std::string_view line, RunContext& context) override {
    if (line.starts_with('K')) has_key_ = true;
    if (has_key_) return KeyedLine(line, context, key_);
    if (line == "S") return OnLineResult::Stop;
    if (line == "R") throw std::runtime_error("raised at R");
    context.Table(0).Write(line);
    context.Table(0).WriteLineEnd();
    context.Counter().Advance();
    ++leading_;
    return OnLineResult::Continue;
  }

  void WriteLead(RunContext& context, const std::function<void()>& between_lines) override {
    for (std::size_t i = 0; i < leading_; ++i) {
      context.Table(1).Write(run_key_);
      context.Table(1).WriteLineEnd();
      between_lines();
    }
    if (has_key_) run_key_ = key_;
  }

 private:
  std::string& run_key_;
  std::string key_;
  bool has_key_ = false;
  std::size_t leading_ = 0;
};

struct RunEnd {
  std::string table0;
  std::string table1;
  std::int32_t counter = 0;
  std::string error;  // the message raised, if any
  bool stopped = false;
  bool at_end = false;

  friend bool operator==(const RunEnd&, const RunEnd&) = default;
};

std::ostream& operator<<(std::ostream& os, const RunEnd& end) {
  return os << "table0 " << Shown(end.table0) << " table1 " << Shown(end.table1) << " counter "
            << end.counter << " error '" << end.error << "' stopped " << end.stopped << " at_end "
            << end.at_end;
}

// The frame's loop on one thread, or first in parts and then, where the
// parts left off, on one thread.
class Runner {
 public:
  explicit Runner(const std::string& path) { reader_.Open(path.c_str()); }

  RunEnd OneThread() {
    RunEnd end;
    Finish(end);
    return end;
  }

  RunEnd InParts(std::size_t helpers, std::size_t part_size, std::size_t longest_overrun,
                 ParallelLines::Outcome::End* how,
                 std::size_t most_storage = ParallelLines::kMostStorage) {
    RunEnd end;
    const PartHandlerMaker make_part = [this] { return std::make_unique<KeyedPart>(key_); };
    try {
      ParallelLines parts(reader_.file(), reader_.opened_stamp().size, make_part, 2,
                          {helpers, part_size, longest_overrun, most_storage});
      const ParallelLines::Outcome outcome = parts.Run(context_, [] {});
      *how = outcome.end;
      reader_.ResumeAt(outcome.position);
      if (outcome.end == ParallelLines::Outcome::End::kStopped) end.stopped = true;
    } catch (const std::runtime_error& error) {
      end.error = error.what();
    }
    if (*how == ParallelLines::Outcome::End::kLeftOff && end.error.empty()) {
      Finish(end);
    } else {
      Collect(end);
    }
    return end;
  }

  // Reads in parts of 1000 bytes with three helpers and leaves the run, as
  // an interruption does, after the first line written that makes
  // leave(tables) true; gives the tables then.
  std::vector<std::string> InPartsLeftWhen(
      const std::function<bool(const std::vector<LineWriter>&)>& leave) {
    struct Left {};
    const PartHandlerMaker make_part = [this] { return std::make_unique<KeyedPart>(key_); };
    ParallelLines parts(reader_.file(), reader_.opened_stamp().size, make_part, 2, {3, 1000});
    EXPECT_THROW(static_cast<void>(parts.Run(context_,
                                             [&] {
                                               if (leave(tables_)) throw Left{};
                                             })),
                 Left);
    return {std::string(tables_[0].Held()), std::string(tables_[1].Held())};
  }

 private:
  void Finish(RunEnd& end) {
    try {
      reader_.ForEachLine([&](std::string_view line) {
        end.stopped = KeyedLine(line, context_, key_) == OnLineResult::Stop;
        return !end.stopped;
      });
    } catch (const std::runtime_error& error) {
      end.error = error.what();
    }
    Collect(end);
  }

  void Collect(RunEnd& end) {
    end.table0 = std::string(tables_[0].Held());
    end.table1 = std::string(tables_[1].Held());
    end.counter = counter_.value();
    if (end.error.empty()) end.at_end = reader_.AtEnd();
  }

  LineReader reader_{64};
  std::vector<LineWriter> tables_ = HeldTables();
  RecordCounter counter_;
  RunContext context_{tables_, counter_};
  std::string key_;

  static std::vector<LineWriter> HeldTables() {
    std::vector<LineWriter> tables(2);
    for (LineWriter& table : tables) table.HoldInMemory();
    return tables;
  }
};

// Random data of short lines, runs of 0A and 0D, and now and then a key, a
// line that stops or raises, a 1A, or a line much longer than a part.
std::string RandomData(SmallRandom& random) {
  static constexpr std::string_view kPieces[] = {
      "a"sv, "bc"sv, "\0"sv, "\n"sv, "\n\0"sv, "\r\0\n\0"sv, "\n\n"sv, "\n\n\n"sv, "\r\r"sv,
  };
  std::string data;
  const std::size_t pieces = random.Next() % 600;
  for (std::size_t i = 0; i < pieces; ++i) {
    const std::uint32_t pick = random.Next() % 1000;
    if (pick < 30) {
      data += "\n\0K"sv;
      data += static_cast<char>('0' + pick % 10);
      data += '\n';
    } else if (pick < 34) {
      data += "\n\0S\n"sv;
    } else if (pick < 37) {
      data += "\n\0R\n"sv;
    } else if (pick < 39) {
      data += '\x1A';
    } else if (pick < 42) {
      data.append(300 + random.Next() % 300, 'x');
    } else {
      data += kPieces[pick % std::size(kPieces)];
    }
  }
  return data;
}

TEST(ParallelLinesTest, PartsGiveWhatOneThreadGives) {
  using End = ParallelLines::Outcome::End;
  SmallRandom random(11);
  static constexpr std::size_t kPartSizes[] = {1, 2, 3, 7, 16, 61, 256, 4096};
  static constexpr std::size_t kOverruns[] = {1, 40, 1 << 20};
  int ends_seen[3] = {};
  ScratchDir dir;
  for (int round = 0; round < 400; ++round) {
    const std::string data = RandomData(random);
    dir.WriteFile("data.txt", data);
    const std::size_t part_size = kPartSizes[random.Next() % std::size(kPartSizes)];
    const std::size_t overrun = kOverruns[random.Next() % std::size(kOverruns)];
    const std::size_t helpers = 1 + random.Next() % 3;
    const RunEnd expected = Runner(dir.PathOf("data.txt")).OneThread();
    End how = End::kLeftOff;
    const RunEnd actual = Runner(dir.PathOf("data.txt")).InParts(helpers, part_size, overrun, &how);
    ASSERT_EQ(actual, expected) << "round " << round << " data " << Shown(data) << " part size "
                                << part_size << " overrun " << overrun;
    ++ends_seen[static_cast<int>(how)];
  }
  // Each way of ending came up, so none of them went untested.
  EXPECT_GT(ends_seen[static_cast<int>(End::kEndOfData)], 20);
  EXPECT_GT(ends_seen[static_cast<int>(End::kStopped)], 20);
  EXPECT_GT(ends_seen[static_cast<int>(End::kLeftOff)], 20);
}

// A realistic run over many parts: CR LF lines of UTF-16LE text, one of them
// 600 KB long, some of them (short) keys.
TEST(ParallelLinesTest, ManyPartsOfTextWithALongLine) {
  std::string data = "\xFF\xFE";
  SmallRandom random(3);
  for (int line = 0; line < 20000; ++line) {
    const bool long_line = line == 12345;
    if (!long_line && random.Next() % 10 == 0) data += 'K';
    const std::size_t units = long_line ? 300000 : random.Next() % 120;
    for (std::size_t i = 0; i < units; ++i) data += "t\0"sv;
    data += "\r\0\n\0"sv;
  }
  ScratchDir dir;
  dir.WriteFile("data.txt", data);
  const RunEnd expected = Runner(dir.PathOf("data.txt")).OneThread();
  using End = ParallelLines::Outcome::End;
  struct Case {
    std::size_t part_size;
    std::size_t longest_overrun;
    std::size_t most_storage;
    End how;
  };
  const Case cases[] = {
      // Every part runs to its end (with storage enough for parts whose
      // table lines are as long as their bytes).
      {128 * 1024, 1 << 20, 16 << 20, End::kEndOfData},
      // The long line runs too far past its part, which leaves it and the
      // rest to one thread.
      {64 * 1024, 128 * 1024, ParallelLines::kMostStorage, End::kLeftOff},
      // The part that holds it would make the parts take too much storage.
      {64 * 1024, 1 << 20, 1 << 20, End::kLeftOff},
  };
  for (const std::size_t helpers : {std::size_t{1}, std::size_t{2}}) {
    for (const Case& c : cases) {
      End how{};
      Runner runner(dir.PathOf("data.txt"));
      EXPECT_EQ(runner.InParts(helpers, c.part_size, c.longest_overrun, &how, c.most_storage),
                expected);
      EXPECT_EQ(how, c.how) << c.part_size << " " << c.longest_overrun << " " << c.most_storage;
    }
  }
}

// A run left between lines (as an interruption leaves it) has written the
// table lines of every line before, in every table, and nothing after.
TEST(ParallelLinesTest, ARunLeftBetweenLinesHoldsTheLinesBefore) {
  std::string data = "\xFF\xFE";
  for (int line = 0; line < 5000; ++line) data += "Kb\r\0\n\0"sv;
  ScratchDir dir;
  dir.WriteFile("data.txt", data);
  int lines_written = 0;
  const std::vector<std::string> tables =
      Runner(dir.PathOf("data.txt")).InPartsLeftWhen([&](const std::vector<LineWriter>&) {
        return ++lines_written == 500;
      });
  // Each line is its own key: "Kb" with the 00 behind its dropped 0D, and
  // a line break, in both tables.
  constexpr std::string_view kLine = "Kb\0\r\0\n\0"sv;
  std::string expected;
  for (int i = 0; i < 500; ++i) expected += kLine;
  EXPECT_TRUE(tables[0] == expected);
  EXPECT_TRUE(tables[1] == expected);
}

// The same where a part's lines come before its first key: the lines they
// owe to the parts before are written one by one too, each followed by the
// chance to leave, however many they are.
TEST(ParallelLinesTest, ARunLeftWithinALeadHoldsTheLinesBefore) {
  std::string data =
      "\xFF\xFE"
      "Ka\r\0\n\0"s;
  for (int line = 0; line < 5000; ++line) data += "b\r\0\n\0"sv;
  ScratchDir dir;
  dir.WriteFile("data.txt", data);
  // Parts of 1000 bytes hold 200 lines of 5 bytes: the 450th key line is
  // written in the middle of the third part's lead.
  constexpr std::string_view kKeyLine = "Ka\0\r\0\n\0"sv;
  constexpr std::size_t kKeyLines = 450;
  const std::vector<std::string> tables =
      Runner(dir.PathOf("data.txt")).InPartsLeftWhen([&](const std::vector<LineWriter>& held) {
        return held[1].Held().size() >= kKeyLines * kKeyLine.size();
      });
  std::string keys;
  for (std::size_t i = 0; i < kKeyLines; ++i) keys += kKeyLine;
  EXPECT_TRUE(tables[1] == keys);
}

}  // namespace
}  // namespace tablecore
