// The run frame against what goes on around a run: another run on the same
// files, an interruption, standard streams that lead into a table or cannot
// take bytes at once, a terminal that hangs up, a data file that changes
// while it is read, folders that vanish and a program file that is replaced.
// Each runs frameprobe (see testing/frameprobe.cc) end to end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "tablecore/testing/expectations.h"
#include "tablecore/testing/frameprobe_runs.h"
#include "tablecore/testing/posix_fixtures.h"

namespace tablecore {
namespace {

using namespace std::chrono_literals;
using testing::Copied;
using testing::Fifo;
using testing::kBom;
using testing::kFrameprobe;
using testing::kLineEnd;
using testing::RunOptions;
using testing::RunResult;
using testing::ScratchDir;
using testing::StreamKind;
using testing::TestedProgram;
using testing::Utf16Le;
using testing::WithBom;

const std::string kInUse = testing::FileErrorLine(testing::FileCondition::kInUse);

// Waits (ten seconds at most) until a file of the scratch directory holds
// exactly these bytes.
void WaitUntilFileHolds(const ScratchDir& dir, std::string_view name, const std::string& bytes) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!dir.Exists(name) || dir.ReadFile(name) != bytes) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << name << " does not come to hold the bytes expected";
      return;
    }
    std::this_thread::sleep_for(1ms);
  }
}

// A file of the scratch directory held open with an advisory lock, as
// another run or a script using flock(1) holds it.
class HeldLock {
 public:
  HeldLock(const ScratchDir& dir, std::string_view name, int operation)
      : fd_(::open(dir.PathOf(name).c_str(), O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << name;
    EXPECT_EQ(::flock(fd_, operation), 0) << name;
  }
  ~HeldLock() { ::close(fd_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

// A table that another run is writing, or a script reading, is refused with
// the lock's error when the run comes to create it, and left untouched;
// tables before it were emptied, tables after it are not touched.
TEST(RunFrameLockTest, ATableInUseIsRefusedUntouched) {
  for (const int operation : {LOCK_EX, LOCK_SH}) {
    SCOPED_TRACE(operation == LOCK_EX ? "held for writing" : "held for reading");
    ScratchDir dir;
    dir.WriteFile("probedata.txt", WithBom(u"a"));
    dir.WriteFile("probe1.txt", "old table one");
    dir.WriteFile("probe2.txt", "old table two");
    const HeldLock lock(dir, "probe2.txt", operation);
    kFrameprobe.ExpectReport(kFrameprobe.Run(dir), "FileError", kInUse);
    EXPECT_EQ(dir.ReadFile("probe1.txt"), kBom);
    EXPECT_EQ(dir.ReadFile("probe2.txt"), "old table two");
  }
}

// A data file that is being written (by a writer that locks) is refused
// when it is opened, after the tables were emptied; readers do not stop a
// run.
TEST(RunFrameLockTest, ADataFileBeingWrittenIsRefusedAndReadersAreWelcome) {
  {
    ScratchDir dir;
    dir.WriteFile("probedata.txt", WithBom(u"a"));
    const HeldLock lock(dir, "probedata.txt", LOCK_EX);
    kFrameprobe.ExpectReport(kFrameprobe.Run(dir), "FileError", kInUse);
    EXPECT_EQ(dir.ReadFile("probe1.txt"), kBom);
    EXPECT_EQ(dir.ReadFile("probe2.txt"), kBom);
  }
  {
    ScratchDir dir;
    dir.WriteFile("probedata.txt", WithBom(u"a\r\n"));
    const HeldLock lock(dir, "probedata.txt", LOCK_SH);
    kFrameprobe.ExpectCompleted(kFrameprobe.Run(dir));
    EXPECT_EQ(dir.ReadFile("probe1.txt"), std::string(kBom) + Copied(u"a") + std::string(kLineEnd));
  }
}

// Two runs at once on the same tables: the second is refused at its first
// table and touches nothing; the first completes every table.
TEST(RunFrameLockTest, ASecondRunLeavesTheFirstRunsTablesAlone) {
  ScratchDir dir;
  Fifo data(dir, "probedata.txt");
  data.Write(WithBom(u"a\r\nb\r\n"));
  RunResult second;
  const RunResult first = kFrameprobe.Run(dir, {.during_run = [&](int pid) {
                                            data.WaitUntilDrained(pid);
                                            second = kFrameprobe.Run(dir);
                                            data.Write(Utf16Le(u"c\r\n"));
                                            data.Close();
                                          }});
  kFrameprobe.ExpectReport(second, "FileError", kInUse);
  kFrameprobe.ExpectCompleted(first);
  EXPECT_EQ(dir.ReadFile("probe1.txt"),
            std::string(kBom) + Copied(u"a") + Copied(u"b") + Copied(u"c") + std::string(kLineEnd));
  EXPECT_EQ(dir.ReadFile("probe2.txt"), kBom);
}

// An interruption stops the run at a line boundary with every line handled
// so far in the tables, prints nothing, and ends the program by the same
// signal, so that the caller sees the usual status.
// The same signal twice at once (a terminal's Ctrl-C that timeout(1) passes
// on as well) is one interruption.
TEST(RunFrameInterruptionTest, StopsAtALineBoundaryWithEveryByteWritten) {
  const struct {
    int signal_number;
    int times;
  } cases[] = {{SIGINT, 1}, {SIGTERM, 1}, {SIGHUP, 1}, {SIGINT, 2}, {SIGTERM, 3}};
  for (const auto& c : cases) {
    // Plain names rather than a structured binding, which a lambda cannot
    // capture with every compiler.
    const int signal_number = c.signal_number;
    const int times = c.times;
    SCOPED_TRACE(std::to_string(signal_number) + " sent " + std::to_string(times) + " times");
    ScratchDir dir;
    Fifo data(dir, "probedata.txt");
    // Two whole lines and the start of a third, which never ends.
    data.Write(WithBom(u"a\r\nb\r\npart"));
    const RunResult result = kFrameprobe.Run(dir, {.during_run = [&](int pid) {
                                               data.WaitUntilDrained(pid);
                                               for (int i = 0; i < times; ++i) {
                                                 ::kill(pid, signal_number);
                                               }
                                             }});
    EXPECT_EQ(result.signal, signal_number);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(result.standard_error, "");
    EXPECT_EQ(dir.ReadFile("probe1.txt"), std::string(kBom) + Copied(u"a") + Copied(u"b"));
    EXPECT_EQ(dir.ReadFile("probe2.txt"), kBom);
  }
}

// A second interruption a while after the first ends the program at once,
// even while it writes out its tables; one that comes at once after the
// first joins it, whatever its kind (Ctrl-C and then the terminal closing,
// or a service manager's SIGTERM with SIGHUP), so that the tables are not
// cut in the middle of a line. A table that is a pipe nobody reads holds the
// program in that write here.
TEST(RunFrameInterruptionTest, OnlyATrueSecondInterruptionCutsTheWriteShort) {
  const struct {
    int second;
    std::chrono::milliseconds after;
    bool cut_short;
  } cases[] = {{SIGINT, 0ms, false},
               {SIGTERM, 0ms, false},
               {SIGHUP, 0ms, false},
               {SIGINT, 1100ms, true},
               {SIGTERM, 1100ms, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.second) + " after " + std::to_string(c.after.count()) + " ms");
    ScratchDir dir;
    Fifo data(dir, "probedata.txt");
    Fifo table(dir, "probe1.txt");
    std::u16string text;
    std::string expected(kBom);
    for (int i = 0; i < 3000; ++i) {
      text += u"line of text\r\n";
      expected += Copied(u"line of text");
    }
    std::string written;
    const RunResult result = kFrameprobe.Run(dir, {.during_run = [&](int pid) {
                                               data.Write(WithBom(text));
                                               data.WaitUntilDrained(pid);
                                               // 64 KiB of the table fill the pipe; the rest waits
                                               // in the program's buffer.
                                               ::kill(pid, SIGINT);
                                               testing::WaitUntilAsleep(pid);
                                               // "A while later" is a time, which the program
                                               // measures: nothing but a wait of that time can show
                                               // it.
                                               std::this_thread::sleep_for(c.after);
                                               ::kill(pid, c.second);
                                               // The signal wakes the program from its write. It
                                               // ends, if it is to end, before the pipe makes room
                                               // for the write: a write that found room would go on
                                               // before the signal is handled.
                                               testing::WaitUntilAsleepOrEnded(pid);
                                               written = table.ReadUntilEnded(pid);
                                             }});
    EXPECT_EQ(result.signal, c.cut_short ? c.second : SIGINT);
    if (c.cut_short) {
      EXPECT_LT(written.size(), expected.size());
    } else {
      testing::ExpectSameBytes(written, expected);
    }
  }
}

// An interruption that the program was started to ignore (as a shell does
// for background jobs) stays ignored.
TEST(RunFrameInterruptionTest, AnIgnoredInterruptionStaysIgnored) {
  ScratchDir dir;
  Fifo data(dir, "probedata.txt");
  data.Write(WithBom(u"a\r\n"));
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGINT, &ignore, &previous), 0);
  const RunResult result = kFrameprobe.Run(dir, {.during_run = [&](int pid) {
                                             data.WaitUntilDrained(pid);
                                             ::kill(pid, SIGINT);
                                             data.Write(Utf16Le(u"b"));
                                             data.Close();
                                           }});
  ASSERT_EQ(::sigaction(SIGINT, &previous, nullptr), 0);
  kFrameprobe.ExpectCompleted(result);
  EXPECT_EQ(dir.ReadFile("probe1.txt"),
            std::string(kBom) + Copied(u"a") + Utf16Le(u"b") + std::string(kLineEnd));
}

// During the wait for Enter the tables are complete, and an interruption
// ends the program as usual.
TEST(RunFrameInterruptionTest, DuringTheWaitTheTablesAreComplete) {
  ScratchDir dir;
  dir.WriteFile("probedata.txt", WithBom(u"a\r\n"));
  const std::string table = std::string(kBom) + Copied(u"a") + std::string(kLineEnd);
  const RunResult result = kFrameprobe.Run(dir, {.input = StreamKind::kTerminal,
                                                 .input_time = testing::InputTime::kNever,
                                                 .during_run = [&](int pid) {
                                                   // The table is complete first, and then the
                                                   // program sleeps: it waits on the terminal.
                                                   WaitUntilFileHolds(dir, "probe1.txt", table);
                                                   testing::WaitUntilAsleep(pid);
                                                   ::kill(pid, SIGINT);
                                                 }});
  EXPECT_EQ(result.signal, SIGINT) << testing::DescribeEnd(result);
  EXPECT_EQ(dir.ReadFile("probe1.txt"), table);
}

// Standard output or error that writes into the data file or a table would
// put console text into it: the run stops before anything is touched. A
// report that would land in a table is not written at all.
TEST(RunFrameStreamTest, StandardStreamsIntoARunFileTouchNothing) {
  const std::string data = WithBom(u"a\r\n");
  const struct {
    const char* file;
    bool error_stream;
    std::string_view message;  // empty: no report can be shown
  } cases[] = {
      {"probe1.txt", false, "'standard output' and 'probe1.txt' are the same file."},
      {"probedata.txt", false, "'standard output' and 'probedata.txt' are the same file."},
      {"probe2.txt", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ScratchDir dir;
    dir.WriteFile("probedata.txt", data);
    if (c.file != std::string_view("probedata.txt")) dir.WriteFile(c.file, "old table");
    const std::string before = dir.ReadFile(c.file);
    RunOptions options;
    (c.error_stream ? options.standard_error_file : options.standard_output_file) =
        dir.PathOf(c.file);
    const RunResult result = kFrameprobe.Run(dir, options);
    if (c.message.empty()) {
      EXPECT_EQ(result.exit_status, 1);
    } else {
      kFrameprobe.ExpectReport(result, "GeneralError", c.message);
    }
    EXPECT_EQ(dir.ReadFile(c.file), before);
    EXPECT_EQ(dir.ReadFile("probedata.txt"), data);
  }
}

// A non-blocking standard output or error that is full when the program
// writes: the program waits until it takes bytes, and nothing is lost.
TEST(RunFrameStreamTest, FullNonBlockingStreamsAreWaitedFor) {
  {
    ScratchDir dir;
    dir.WriteFile("probedata.txt", WithBom(u"a"));
    const RunResult result = kFrameprobe.Run(dir, {.output = StreamKind::kNonBlockingPipe});
    EXPECT_EQ(result.exit_status, 0) << testing::DescribeEnd(result);
    EXPECT_TRUE(result.standard_output.ends_with("#Finished.\r\n"))
        << result.standard_output.size();
    EXPECT_EQ(result.standard_error, "");
  }
  {
    ScratchDir dir;
    const RunResult result = kFrameprobe.Run(dir, {.error = StreamKind::kNonBlockingPipe});
    const std::size_t report = result.standard_error.find("Exception ");
    ASSERT_NE(report, std::string::npos) << testing::DescribeEnd(result);
    kFrameprobe.ExpectReport(
        {.exit_status = result.exit_status, .standard_error = result.standard_error.substr(report)},
        "FileError", "File not found.");
  }
}

// A terminal that hangs up while the program waits for Enter ends the wait
// as the end of input does: the run completed.
TEST(RunFrameStreamTest, AHungUpTerminalEndsTheWait) {
  ScratchDir dir;
  dir.WriteFile("probedata.txt", WithBom(u"a"));
  kFrameprobe.ExpectCompleted(kFrameprobe.Run(
      dir, {.input = StreamKind::kTerminal, .input_time = testing::InputTime::kOnceWaiting}));
}

// The line of the data files below, and what frameprobe copies of it.
constexpr std::u16string_view kRepeatedLine = u"a line of text\r\n";
// 16 MiB of it: read in parts, and far more than a run can hold in memory
// while its table is held up.
constexpr std::size_t kRepeatedLines = 1 << 19;

// Runs frameprobe on a data file of kRepeatedLine, kRepeatedLines times,
// whose first table is a named pipe that the test reads only after
// change(path of the data file): the run has handled lines by then (they
// are in the pipe), so it has the data file open with its stamp taken, and
// it cannot get to its end before the change, held up by the full pipe.
// Returns the run and what it wrote into the table.
RunResult RunChangedWhileRead(const std::function<void(const std::string& path)>& change,
                              std::string* table) {
  ScratchDir dir;
  std::u16string text;
  text.reserve(kRepeatedLines * kRepeatedLine.size());
  for (std::size_t i = 0; i < kRepeatedLines; ++i) text += kRepeatedLine;
  dir.WriteFile("probedata.txt", WithBom(text));
  Fifo table_pipe(dir, "probe1.txt");
  return kFrameprobe.Run(dir, {.during_run = [&](int pid) {
                           // More than the mark: lines were handled.
                           table_pipe.WaitUntilHolding(kBom.size() + 1, pid);
                           change(dir.PathOf("probedata.txt"));
                           *table = table_pipe.ReadUntilEnded(pid);
                         }});
}

// A data file rewritten in place, its size kept and its time of modification
// set back, is still seen to have changed.
TEST(RunFrameChangeTest, ADataFileRewrittenWithItsTimeSetBackIsAnError) {
  std::string table;
  const RunResult result = RunChangedWhileRead(
      [](const std::string& path) {
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        // The last line's text becomes "A LINE ...".
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string upper = Utf16Le(u"A LINE");
        const off_t at = before.st_size - static_cast<off_t>(2 * kRepeatedLine.size());
        EXPECT_EQ(::pwrite(fd, upper.data(), upper.size(), at), static_cast<ssize_t>(upper.size()));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        EXPECT_EQ(::futimens(fd, times), 0);
        ::close(fd);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
      },
      &table);
  kFrameprobe.ExpectReport(result, "GeneralError", "'probedata.txt' changed while it was read.");
}

// A data file truncated while it is read: the run stops with an error
// instead of finishing on a part of the data, and the tables keep every
// line handled.
TEST(RunFrameChangeTest, ADataFileTruncatedWhileReadIsAnError) {
  std::string table;
  const RunResult result = RunChangedWhileRead(
      [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 4096), 0); }, &table);
  kFrameprobe.ExpectReport(result, "GeneralError", "'probedata.txt' changed while it was read.");
  // The lines the truncation kept come first and whole; what the run read
  // after them (the lines it held, a piece of a line) is there too, but the
  // table is short of the full data.
  const std::string copied = Copied(kRepeatedLine.substr(0, kRepeatedLine.size() - 2));
  const std::size_t kept = (4096 - 2) / (2 * kRepeatedLine.size());
  std::string start(kBom);
  for (std::size_t i = 0; i < kept; ++i) start += copied;
  EXPECT_TRUE(table.starts_with(start));
  EXPECT_LT(table.size(), kBom.size() + kRepeatedLines * copied.size());
}

// A name that leads into a folder that does not exist is an invalid path,
// not a missing file; a missing file in an existing folder stays that.
TEST(RunFrameMissingTest, AMissingFolderIsAnInvalidPath) {
  const struct {
    const char* name;
    const char* link;  // a symbolic link into a missing folder
    std::string_view message;
  } cases[] = {
      {"a table", "probe2.txt", "Invalid filename."},
      {"the data file", "probedata.txt", "Invalid filename."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_EQ(::symlink("no-such-folder/file.txt", dir.PathOf(c.link).c_str()), 0);
    if (c.link != std::string_view("probedata.txt")) dir.WriteFile("probedata.txt", WithBom(u"a"));
    kFrameprobe.ExpectReport(kFrameprobe.Run(dir), "FileError", c.message);
  }
  {
    SCOPED_TRACE("a missing file");
    ScratchDir dir;
    ASSERT_EQ(::symlink("file.txt", dir.PathOf("probedata.txt").c_str()), 0);
    kFrameprobe.ExpectReport(kFrameprobe.Run(dir), "FileError", "File not found.");
  }
  {
    SCOPED_TRACE("a current folder that was deleted");
    ScratchDir dir;
    kFrameprobe.ExpectReport(kFrameprobe.Run(dir, {.delete_working_directory = true}), "FileError",
                             "Invalid filename.");
  }
}

// After its program file was replaced (a rebuild, an upgrade), a running
// program still names itself as it was started.
TEST(RunFrameProgramTest, AReplacedProgramKeepsItsName) {
  ScratchDir dir;
  const TestedProgram copy(dir.PathOf("frameprobe"), "frameprobe");
  std::filesystem::copy_file(kFrameprobe.path(), copy.path());
  Fifo data(dir, "probedata.txt");
  data.Write(WithBom(u"a\r\n"));
  const RunResult result = copy.Run(dir, {.during_run = [&](int pid) {
                                      data.WaitUntilDrained(pid);
                                      ASSERT_EQ(::unlink(copy.path().c_str()), 0);
                                      dir.WriteFile("frameprobe", "a newer build");
                                      data.Write(Utf16Le(u"raise boom\r\n"));
                                      data.Close();
                                    }});
  copy.ExpectReport(result, "GeneralError", "boom.");
}

}  // namespace
}  // namespace tablecore
