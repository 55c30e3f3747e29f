// Test support: runs a built converter in a scratch directory, the way an
// operator would, and captures what it prints.
#ifndef TABLECORE_TESTING_PROGRAM_RUNNER_H_
#define TABLECORE_TESTING_PROGRAM_RUNNER_H_

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tablecore::testing {

// A fresh, empty directory under the test's temporary folder (TMPDIR), open
// to every user; it is removed with everything in it.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string PathOf(std::string_view name) const;

  void WriteFile(std::string_view name, std::string_view bytes) const;
  [[nodiscard]] std::string ReadFile(std::string_view name) const;
  [[nodiscard]] bool Exists(std::string_view name) const;
  // Takes away every user's permission to write the file, or gives it to
  // every user (on Windows: sets or clears its read-only attribute).
  void SetReadOnly(std::string_view name, bool read_only) const;

 private:
  std::string path_;
};

// Where a standard stream of the program comes from or goes to.
enum class StreamKind {
  kDefault,  // input: a file holding standard_input; output: a pipe
  kClosed,   // the descriptor is not open at all
  // Input: a non-blocking pipe; see standard_input. Output and error: a
  // non-blocking pipe that is full when the program starts and is read from
  // once the program has come to wait (see InputTime::kOnceWaiting), so
  // that its write finds the pipe full; what filled it is captured first.
  kNonBlockingPipe,
  kTerminal,  // input or error: a pseudo-terminal in raw mode
};

// When a standard input of kind kNonBlockingPipe or kTerminal receives its
// bytes and then ends (the pipe closed, the terminal hung up).
enum class InputTime {
  kAtStart,
  // Once the program has come to wait: it sleeps (as it does when it waits
  // for input or for room in a pipe) or it has ended.
  kOnceWaiting,
  kNever,  // not while the program runs
};

struct RunOptions {
  // The program's arguments, after its name.
  std::vector<std::string> arguments;
  // Standard input's bytes (for kDefault, /dev/null when empty). For
  // kNonBlockingPipe and kTerminal they are written into the pipe or the
  // terminal at input_time.
  std::string standard_input;
  StreamKind input = StreamKind::kDefault;
  InputTime input_time = InputTime::kAtStart;
  StreamKind output = StreamKind::kDefault;
  StreamKind error = StreamKind::kDefault;
  // Sends standard output or error to this file (opened for writing, not
  // emptied) instead of capturing it.
  std::string standard_output_file;
  std::string standard_error_file;
  // Removes the scratch directory, which must be empty, once the program
  // stands in it: the program's current folder no longer exists.
  bool delete_working_directory = false;
  // Makes file modes bind the program: when the tests run as root, the
  // program runs as the unprivileged user 65534. Use with
  // SKIP_UNLESS_READ_ONLY_FILES_ARE_ENFORCED().
  bool enforce_file_modes = false;
  // Limits of the program (0 for none): address space and file size in
  // bytes, and the number of open files.
  unsigned long long address_space_limit = 0;
  unsigned long long file_size_limit = 0;
  unsigned long long open_files_limit = 0;
  // A program still running after this long is killed, and the test fails.
  std::chrono::seconds timeout{60};
  // Called once, as soon as the program has been started, with its process
  // id: to feed its data, change a file, send it a signal, each once
  // something shows that the program has come to the point the test needs.
  // Standard output and error are not read meanwhile.
  std::function<void(int pid)> during_run;
};

struct RunResult {
  int exit_status = -1;  // -1 when the program was ended by a signal
  int signal = 0;        // the signal that ended it, else 0
  std::string standard_output;
  std::string standard_error;
};

// The temporary folder of the tests (TMPDIR, TEMP, or the system's), without
// a final separator.
[[nodiscard]] std::string TemporaryFolder();

// The message line of a report for a file error of the platform:
// "I/O error N." with the platform's code for the condition.
enum class FileCondition {
  kDiskFull,      // no space left on the device
  kFileTooLarge,  // beyond the file-size limit
  kInUse,         // another program holds the file (a lock, a sharing mode)
};
[[nodiscard]] std::string FileErrorLine(FileCondition condition);

// A program's file name as it names itself in a report: the base name of the
// build target, with ".exe" on Windows.
[[nodiscard]] std::string ProgramFileName(std::string_view target_name);

// UTF-8 text as a program writes it to the console: unchanged on POSIX, in
// the OEM code page on Windows (characters it lacks become its default one).
[[nodiscard]] std::string ConsoleText(std::string_view utf8);

// Runs `program` with the scratch directory as its current directory. A
// program that cannot be started, or that outlives its timeout, raises
// std::runtime_error, which fails the test with the cause.
[[nodiscard]] RunResult RunProgram(const std::string& program, const ScratchDir& dir,
                                   const RunOptions& options = {});

// Why a limit of address space does not bind a program that RunProgram
// starts as a test expects (an emulator that ignores it, a sanitizer build
// that needs more), or nothing when it binds.
[[nodiscard]] std::optional<std::string> WhyAddressSpaceLimitsDoNotBind();

// Why a file of mode 0444 can be written by a program run with
// enforce_file_modes (a container that keeps CAP_DAC_OVERRIDE for every
// user), or nothing when modes bind.
[[nodiscard]] std::optional<std::string> WhyReadOnlyFilesAreWritable();

}  // namespace tablecore::testing

// Skips the current test when file modes do not bind the programs it runs.
#define SKIP_UNLESS_READ_ONLY_FILES_ARE_ENFORCED()                               \
  do {                                                                           \
    if (const auto reason = ::tablecore::testing::WhyReadOnlyFilesAreWritable()) \
      GTEST_SKIP() << *reason;                                                   \
  } while (false)

// Skips the current test when limits of address space do not bind the
// programs it runs.
#define SKIP_UNLESS_ADDRESS_SPACE_LIMITS_BIND()                                     \
  do {                                                                              \
    if (const auto reason = ::tablecore::testing::WhyAddressSpaceLimitsDoNotBind()) \
      GTEST_SKIP() << *reason;                                                      \
  } while (false)

#endif  // TABLECORE_TESTING_PROGRAM_RUNNER_H_
