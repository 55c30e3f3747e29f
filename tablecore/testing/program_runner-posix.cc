// Test support on POSIX: scratch directories and child processes.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <stdexcept>

#include "tablecore/testing/posix_fixtures.h"
#include "tablecore/testing/program_runner.h"
#include "tablecore/testing/sanitizers.h"

namespace tablecore::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uid_t kUnprivilegedId = 65534;

[[noreturn]] void Die(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A descriptor that is closed with its holder.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.Release()) {}
  Fd& operator=(Fd&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  ~Fd() { Reset(); }
  [[nodiscard]] int get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

bool RunningAsRoot() { return ::geteuid() == 0; }

// The steps a child takes before exec; on failure it sends the step and errno
// to the parent, so that a program that cannot be started is reported as
// such and never mistaken for its own exit status.
enum class Step : int { kStreams, kDirectory, kLimits, kPrivileges, kExec };

const char* StepName(Step step) {
  switch (step) {
    case Step::kStreams:
      return "setting up the standard streams";
    case Step::kDirectory:
      return "entering the scratch directory";
    case Step::kLimits:
      return "setting the resource limits";
    case Step::kPrivileges:
      return "dropping privileges";
    case Step::kExec:
      return "executing the program";
  }
  return "starting";
}

struct StartFailure {
  Step step;
  int error;
};

[[noreturn]] void FailStart(int report_fd, Step step) {
  const StartFailure failure{step, errno};
  (void)!::write(report_fd, &failure, sizeof failure);
  ::_exit(127);
}

// Gives up root for the unprivileged user, so that file modes bind.
bool DropPrivileges() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(kUnprivilegedId) == 0 &&
         ::setuid(kUnprivilegedId) == 0;
}

bool SetLimit(int resource, unsigned long long value) {
  if (value == 0) return true;
  const rlimit limit{value, value};
  return ::setrlimit(resource, &limit) == 0;
}

// The descriptors the child's standard streams come from; -1 for closed.
struct ChildStreams {
  int input = -1;
  int output = -1;
  int error = -1;
};

#ifdef TABLECODES_EMULATOR
// A cross-built program runs in the emulator, which opens the program by
// name: the name of its open descriptor, which reaches the program whatever
// the folders above it allow once privileges are dropped. The emulator
// gives the program its usual first argument.
[[noreturn]] void ExecuteProgram(int program_fd, const char* const* argv, int report_fd) {
  if (::fcntl(program_fd, F_SETFD, 0) != 0) FailStart(report_fd, Step::kExec);
  ::execv(TABLECODES_EMULATOR, const_cast<char* const*>(argv));
  FailStart(report_fd, Step::kExec);
}
#else
// Started from the open descriptor, so that the program's folder need not
// be reachable by the unprivileged user.
[[noreturn]] void ExecuteProgram(int program_fd, const char* const* argv, int report_fd) {
  ::fexecve(program_fd, const_cast<char* const*>(argv), environ);
  FailStart(report_fd, Step::kExec);
}
#endif

// Child side after fork: only async-signal-safe calls up to exec.
[[noreturn]] void StartChild(int program_fd, const char* const* argv, const std::string& dir,
                             const RunOptions& options, ChildStreams streams, int report_fd) {
  const int sources[3] = {streams.input, streams.output, streams.error};
  for (int target = 0; target < 3; ++target) {
    if (sources[target] >= 0 && ::dup2(sources[target], target) < 0) {
      FailStart(report_fd, Step::kStreams);
    }
  }
  // Only the three standard streams pass to the program, whatever the test
  // runner left open; the program and report descriptors close on exec.
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != program_fd && fd != report_fd) ::close(fd);
  }
  for (int target = 0; target < 3; ++target) {
    if (sources[target] < 0) ::close(target);
  }
  const std::string* const files[2] = {&options.standard_output_file, &options.standard_error_file};
  for (int i = 0; i < 2; ++i) {
    if (files[i]->empty()) continue;
    const int fd = ::open(files[i]->c_str(), O_WRONLY);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO + i) < 0) FailStart(report_fd, Step::kStreams);
    ::close(fd);
  }
  // The directory is entered before privileges are dropped: its parents
  // may be closed to other users (a home folder of mode 700).
  if (::chdir(dir.c_str()) != 0) FailStart(report_fd, Step::kDirectory);
  if (options.delete_working_directory && ::rmdir(dir.c_str()) != 0) {
    FailStart(report_fd, Step::kDirectory);
  }
  if (!SetLimit(RLIMIT_AS, options.address_space_limit) ||
      !SetLimit(RLIMIT_FSIZE, options.file_size_limit) ||
      !SetLimit(RLIMIT_NOFILE, options.open_files_limit)) {
    FailStart(report_fd, Step::kLimits);
  }
  if (options.enforce_file_modes && RunningAsRoot() && !DropPrivileges()) {
    FailStart(report_fd, Step::kPrivileges);
  }
  ExecuteProgram(program_fd, argv, report_fd);
}

// A copy of the program that every user may execute, for programs built
// without execute permission for others; one copy per program and process.
std::string ExecutableByAll(const std::string& program) {
  struct stat status;
  if (::stat(program.c_str(), &status) != 0) Die("cannot find " + program);
  if ((status.st_mode & S_IXOTH) != 0 || !RunningAsRoot()) return program;
  static std::mutex mutex;
  static std::map<std::string, std::string> copies;
  const std::lock_guard lock(mutex);
  auto& copy = copies[program];
  if (copy.empty()) {
    std::string folder = TemporaryFolder() + "/tablecodes-program-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) Die("mkdtemp");
    copy = folder + "/" + std::filesystem::path(program).filename().string();
    std::filesystem::copy_file(program, copy);
    std::filesystem::permissions(copy, std::filesystem::perms(0755));
  }
  return copy;
}

Fd OpenTerminal(Fd* slave);

// Standard input for the child, by kind. For a pipe or a terminal, `*writer`
// receives the end the parent writes.
Fd OpenStandardInput(const RunOptions& options, Fd* writer) {
  switch (options.input) {
    case StreamKind::kClosed:
      return Fd();
    case StreamKind::kNonBlockingPipe: {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) Die("pipe2");
      *writer = Fd(ends[1]);
      return Fd(ends[0]);
    }
    case StreamKind::kTerminal: {
      Fd slave;
      *writer = OpenTerminal(&slave);
      return slave;
    }
    default:
      break;
  }
  if (options.standard_input.empty()) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) Die("open /dev/null");
    return Fd(fd);
  }
  std::string name = TemporaryFolder() + "/tablecodes-stdin-XXXXXX";
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) Die("mkostemp");
  Fd file(fd);
  ::unlink(name.c_str());
  const std::string& bytes = options.standard_input;
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    Die("write");
  }
  ::lseek(fd, 0, SEEK_SET);
  return file;
}

// A pseudo-terminal in raw mode, so that the bytes written to it arrive as
// they are. `*slave` receives the program's side.
Fd OpenTerminal(Fd* slave) {
  Fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (master.get() < 0 || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    Die("posix_openpt");
  }
  const char* name = ::ptsname(master.get());
  if (name == nullptr) Die("ptsname");
  *slave = Fd(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (slave->get() < 0) Die(std::string("open ") + name);
  termios mode;
  if (::tcgetattr(slave->get(), &mode) != 0) Die("tcgetattr");
  ::cfmakeraw(&mode);
  if (::tcsetattr(slave->get(), TCSANOW, &mode) != 0) Die("tcsetattr");
  return master;
}

// A pipe whose read end the parent keeps; `*write_end` goes to the child.
// A non-blocking pipe is filled up first, the filler appended to `*filler`.
Fd OpenOutputPipe(StreamKind kind, Fd* write_end, std::string* filler) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) Die("pipe2");
  *write_end = Fd(ends[1]);
  if (kind == StreamKind::kNonBlockingPipe) {
    if (::fcntl(ends[1], F_SETFL, O_NONBLOCK) != 0) Die("fcntl");
    const std::string block(4096, '#');
    for (;;) {
      const ssize_t written = ::write(ends[1], block.data(), block.size());
      if (written < 0) break;
      filler->append(block, 0, static_cast<std::size_t>(written));
    }
    if (errno != EAGAIN) Die("filling a pipe");
  }
  return Fd(ends[0]);
}

// Makes a pseudo-terminal the child's stream, or an output pipe.
Fd OpenOutputStream(StreamKind kind, Fd* child_end, std::string* filler) {
  if (kind == StreamKind::kClosed) return Fd();
  if (kind == StreamKind::kTerminal) return OpenTerminal(child_end);
  return OpenOutputPipe(kind, child_end, filler);
}

// The state letter of a process (R, S, D, Z, ...), from /proc; 0 when it is
// gone.
char ProcessState(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // The state follows the command name, which is in parentheses.
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : '\0';
}

// True once the process sleeps (waits for input, say) or has ended.
bool HasComeToWait(int pid) {
  const char state = ProcessState(pid);
  return state == 'S' || state == 'Z' || state == '\0';
}

// Reads the child's output streams to their ends without letting either fill
// up, gives the standard input of a pipe or a terminal its bytes when their
// time comes, and waits for the child's exit. At the deadline the child is
// killed and false returned.
bool Exchange(pid_t pid, Fd& out, Fd& err, Fd& input_writer, const RunOptions& options,
              RunResult& result, int* status) {
  const Clock::time_point deadline = Clock::now() + options.timeout;
  // Full non-blocking output pipes are read only once the program waits for
  // them; the standard input may wait for the same.
  const bool output_held = options.output == StreamKind::kNonBlockingPipe ||
                           options.error == StreamKind::kNonBlockingPipe;
  const auto input_due = [&](bool program_waiting) {
    return input_writer.get() >= 0 &&
           (options.input_time == InputTime::kAtStart ||
            (options.input_time == InputTime::kOnceWaiting && program_waiting));
  };
  bool program_waiting = false;
  bool acted = !options.during_run;
  Fd* sources[2] = {&out, &err};
  std::string* sinks[2] = {&result.standard_output, &result.standard_error};
  char buffer[65536];
  bool exited = false;
  for (;;) {
    // Looked at until seen once: the program that came to wait is woken by
    // what the runner does then.
    const bool watching =
        !program_waiting &&
        (output_held || (input_writer.get() >= 0 && options.input_time == InputTime::kOnceWaiting));
    if (watching) program_waiting = HasComeToWait(pid);
    pollfd fds[2];
    int count = 0;
    int which[2];
    const bool reading = !output_held || program_waiting;
    for (int i = 0; i < 2; ++i) {
      if (sources[i]->get() < 0 || !reading) continue;
      fds[count] = {sources[i]->get(), POLLIN, 0};
      which[count++] = i;
    }
    const bool streams_open = out.get() >= 0 || err.get() >= 0;
    if (!streams_open && !exited) {
      const pid_t done = ::waitpid(pid, status, WNOHANG);
      if (done < 0 && errno != EINTR) Die("waitpid");
      exited = done == pid;
    }
    if (!streams_open && exited) return true;
    const Clock::time_point now = Clock::now();
    if (now >= deadline) {
      ::kill(pid, SIGKILL);
      if (!exited) (void)::waitpid(pid, status, 0);
      return false;
    }
    if (!acted && !exited) {
      acted = true;
      options.during_run(pid);
      continue;
    }
    if (input_due(program_waiting)) {
      const std::string& bytes = options.standard_input;
      if (!bytes.empty() && ::write(input_writer.get(), bytes.data(), bytes.size()) < 0) {
        Die("write to standard input");
      }
      input_writer.Reset();
      continue;
    }
    Clock::time_point wake = deadline;
    // A process that comes to wait shows no sign but its state: look again
    // soon. So also for the exit, with no stream left to read.
    if (watching || !streams_open) {
      wake = std::min(wake, now + std::chrono::milliseconds(watching ? 1 : 5));
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now);
    if (::poll(fds, static_cast<nfds_t>(count), static_cast<int>(wait.count())) < 0) {
      if (errno == EINTR) continue;
      Die("poll");
    }
    for (int k = 0; k < count; ++k) {
      if (fds[k].revents == 0) continue;
      const int i = which[k];
      const ssize_t got = ::read(sources[i]->get(), buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        // The end of a pipe, or EIO from a terminal whose other side closed.
        sources[i]->Reset();
      }
    }
  }
}

// Kills and reaps a child that a failing test leaves behind, so that no
// program goes on running in a scratch folder that is being removed.
class ChildGuard {
 public:
  explicit ChildGuard(pid_t pid) : pid_(pid) {}
  ~ChildGuard() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  ChildGuard(const ChildGuard&) = delete;
  ChildGuard& operator=(const ChildGuard&) = delete;
  void Reaped() { pid_ = 0; }

 private:
  pid_t pid_;
};

int WaitForChild(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Die("waitpid");
  }
  return status;
}

}  // namespace

RunResult RunProgram(const std::string& program, const ScratchDir& dir, const RunOptions& options) {
  const std::string runnable = options.enforce_file_modes ? ExecutableByAll(program) : program;
  const Fd program_fd(::open(runnable.c_str(), O_RDONLY | O_CLOEXEC));
  if (program_fd.get() < 0) Die("cannot open " + runnable);

  Fd input_writer;
  Fd input = OpenStandardInput(options, &input_writer);
  Fd out_write;
  Fd err_write;
  RunResult result;
  Fd out = OpenOutputStream(options.output, &out_write, &result.standard_output);
  Fd err = OpenOutputStream(options.error, &err_write, &result.standard_error);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) Die("pipe2");
  Fd report_read(report[0]);
  Fd report_write(report[1]);

  const std::string name = std::filesystem::path(program).filename().string();
  [[maybe_unused]] const std::string descriptor_path =
      "/proc/self/fd/" + std::to_string(program_fd.get());
  // The arguments are laid out before the fork: the child may not allocate.
  // A cross-built program runs in the emulator, which opens it by the name
  // of its open descriptor and gives it its usual first argument.
  std::vector<const char*> argv;
#ifdef TABLECODES_EMULATOR
  argv = {TABLECODES_EMULATOR, "-0", name.c_str(), descriptor_path.c_str()};
#else
  argv = {name.c_str()};
#endif
  for (const std::string& argument : options.arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) Die("fork");
  if (pid == 0) {
    StartChild(program_fd.get(), argv.data(), dir.path(), options,
               {input.get(), out_write.get(), err_write.get()}, report_write.get());
  }
  ChildGuard guard(pid);
  input.Reset();
  report_write.Reset();
  out_write.Reset();
  err_write.Reset();

  int status = 0;
  const bool in_time = Exchange(pid, out, err, input_writer, options, result, &status);
  guard.Reaped();

  StartFailure failure;
  if (::read(report_read.get(), &failure, sizeof failure) == sizeof failure) {
    throw std::runtime_error("cannot start " + program + ": " + StepName(failure.step) + ": " +
                             std::strerror(failure.error));
  }
  if (!in_time) {
    throw std::runtime_error(program + " was still running after " +
                             std::to_string(options.timeout.count()) + " s and was killed");
  }
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

Fifo::Fifo(const ScratchDir& dir, std::string_view name) {
  const std::string path = dir.PathOf(name);
  if (::mkfifo(path.c_str(), 0666) != 0) Die("mkfifo " + path);
  ::chmod(path.c_str(), 0666);
  // Open for reading and writing: neither waits for the other side.
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) Die("open " + path);
}

Fifo::~Fifo() { Close(); }

namespace {

// True once the process has ended (a zombie waiting to be reaped, or gone).
bool HasEnded(int pid) {
  const char state = ProcessState(pid);
  return state == 'Z' || state == '\0';
}

}  // namespace

void Fifo::Write(std::string_view bytes) { WriteUntilEnded(bytes, kNoProgram); }

void Fifo::WriteWhileRead(std::string_view bytes, int pid) { WriteUntilEnded(bytes, pid); }

void Fifo::WriteUntilEnded(std::string_view bytes, int pid) {
  // A program that stops reading must not hold the test forever.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  while (!bytes.empty() && (pid == kNoProgram || !HasEnded(pid))) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (errno != EAGAIN && errno != EINTR) Die("write to a named pipe");
    if (Clock::now() > deadline) throw std::runtime_error("the program stopped reading its data");
    pollfd entry{fd_, POLLOUT, 0};
    (void)::poll(&entry, 1, 100);
  }
}

void Fifo::WaitUntilDrained(int pid) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    int unread = 0;
    if (::ioctl(fd_, FIONREAD, &unread) != 0) Die("FIONREAD");
    if (unread == 0) break;
    if (Clock::now() > deadline) throw std::runtime_error("the program does not read its data");
    ::usleep(1000);
  }
  WaitUntilAsleep(pid);
}

void Fifo::WaitUntilHolding(std::size_t bytes, int pid) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    int unread = 0;
    if (::ioctl(fd_, FIONREAD, &unread) != 0) Die("FIONREAD");
    if (static_cast<std::size_t>(unread) >= bytes) return;
    if (HasEnded(pid)) throw std::runtime_error("the program ended before writing enough");
    if (Clock::now() > deadline) throw std::runtime_error("the program does not write");
    ::usleep(1000);
  }
}

std::string Fifo::ReadUntilEnded(int pid) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const bool ended = HasEnded(pid);
    for (;;) {
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    if (ended) return bytes;
    if (Clock::now() > deadline) throw std::runtime_error("the program does not end");
    // Wakes as soon as the program writes; an end shows no sign in the pipe,
    // which this side holds open too.
    pollfd entry{fd_, POLLIN, 0};
    (void)::poll(&entry, 1, 1);
  }
}

void Fifo::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

struct NarrowedAffinity::Saved {
  cpu_set_t mask;
};

NarrowedAffinity::NarrowedAffinity(int count) : saved_(std::make_unique<Saved>()) {
  if (::sched_getaffinity(0, sizeof saved_->mask, &saved_->mask) != 0) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&set) < count; ++cpu) {
    if (CPU_ISSET(cpu, &saved_->mask)) CPU_SET(cpu, &set);
  }
  narrowed_ = CPU_COUNT(&set) == count && ::sched_setaffinity(0, sizeof set, &set) == 0;
}

NarrowedAffinity::~NarrowedAffinity() {
  if (narrowed_) {
    EXPECT_EQ(::sched_setaffinity(0, sizeof saved_->mask, &saved_->mask), 0);
  }
}

void WaitUntilAsleep(int pid) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  for (;;) {
    const char state = ProcessState(pid);
    if (state == 'S') return;
    if (state == 'Z' || state == '\0') {
      throw std::runtime_error("the program ended instead of waiting");
    }
    if (Clock::now() > deadline) throw std::runtime_error("the program does not come to wait");
    ::usleep(1000);
  }
}

void WaitUntilAsleepOrEnded(int pid) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  while (!HasComeToWait(pid)) {
    if (Clock::now() > deadline) throw std::runtime_error("the program neither waits nor ends");
    ::usleep(1000);
  }
}

std::string ProgramFileName(std::string_view target_name) { return std::string(target_name); }

std::string ConsoleText(std::string_view utf8) { return std::string(utf8); }

std::string FileErrorLine(FileCondition condition) {
  switch (condition) {
    case FileCondition::kDiskFull:
      return "I/O error " + std::to_string(ENOSPC) + ".";
    case FileCondition::kFileTooLarge:
      return "I/O error " + std::to_string(EFBIG) + ".";
    case FileCondition::kInUse:
      return "I/O error " + std::to_string(EWOULDBLOCK) + ".";
  }
  return "";
}

std::optional<std::string> WhyAddressSpaceLimitsDoNotBind() {
#if TABLECODES_SANITIZER_BUILD
  return std::string("the address sanitizer needs more address space than the limit allows");
#elif defined(TABLECODES_EMULATOR)
  return std::string("the programs run under the emulator " TABLECODES_EMULATOR
                     ", which accepts a limit of address space but does not enforce it");
#else
  return std::nullopt;
#endif
}

std::optional<std::string> WhyReadOnlyFilesAreWritable() {
  static const std::optional<std::string> reason = []() -> std::optional<std::string> {
    const ScratchDir dir;
    dir.WriteFile("read-only.txt", "x");
    const std::string path = dir.PathOf("read-only.txt");
    if (::chmod(path.c_str(), 0444) != 0) Die("chmod");
    const pid_t pid = ::fork();
    if (pid < 0) Die("fork");
    if (pid == 0) {
      if (RunningAsRoot() && !DropPrivileges()) ::_exit(2);
      const int fd = ::open(path.c_str(), O_WRONLY);
      ::_exit(fd >= 0 ? 1 : 0);
    }
    const int status = WaitForChild(pid);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return std::nullopt;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
      return "privileges cannot be dropped here, so file modes cannot be made to bind";
    }
    return std::string("a file of mode 0444 is writable even for ") +
           (RunningAsRoot() ? "the unprivileged user 65534" : "this user") +
           " (the capability to override file modes is kept)";
  }();
  return reason;
}

bool NotLoaded(const RunResult& result) {
  // The loader's own messages: a library it could not map, or no room for
  // the first thread's thread-local storage.
  const auto said = [&](std::string_view text) {
    return result.standard_error.find(text) != std::string::npos;
  };
  return result.exit_status == 127 && (said("error while loading shared libraries") ||
                                       said("cannot allocate TLS data structures"));
}

unsigned long long LeastStartingAddressSpace(const TestedProgram& program, const ScratchDir& dir) {
  unsigned long long limit = 1 << 20;
  while (limit < (64ULL << 20) && NotLoaded(program.Run(dir, {.address_space_limit = limit}))) {
    limit += 64 << 10;
  }
  return limit;
}

void RunUnderEveryAddressSpaceLimit(const TestedProgram& program, const ScratchDir& dir,
                                    unsigned long long span, unsigned long long step,
                                    const std::function<bool(const RunResult&)>& check) {
  unsigned long long limit = LeastStartingAddressSpace(program, dir);
  ASSERT_LT(limit, 64ULL << 20) << "the program does not start under 64 MiB";
  int reports = 0;
  int completed = 0;
  for (const unsigned long long top = limit + span; limit < top; limit += step) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const RunResult result = program.Run(dir, {.address_space_limit = limit});
    if (NotLoaded(result)) continue;
    ++(check(result) ? completed : reports);
  }
  EXPECT_GT(reports, 0);
  EXPECT_GT(completed, 0);
}

}  // namespace tablecore::testing
