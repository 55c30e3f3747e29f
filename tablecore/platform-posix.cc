// The platform layer on POSIX systems.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "tablecore/cpu_quota.h"
#include "tablecore/platform.h"
#include "tablecore/platform_faults.h"

// The first byte of the program's image, where its headers are loaded; the
// GNU linker defines it in every executable, static or dynamic, position
// independent or not.
extern "C" const char
    __executable_start[];  // NOLINT(bugprone-reserved-identifier): the linker's name

namespace tablecore::platform {
namespace {

using faults::Call;
using faults::ShouldFail;

int ToFd(FileHandle file) { return static_cast<int>(file.value); }

// The status of an open file; an error code, 0 on success.
int StatusOfFd(int fd, struct stat* status) {
  if (ShouldFail(Call::kStatus)) return faults::InjectedCode(Call::kStatus);
  return ::fstat(fd, status) == 0 ? 0 : errno;
}

// The interruptions a run catches, and the one that came first (0: none).
constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t pending_interruption = 0;
// An interruption this soon after the first is part of it.
constexpr long long kInterruptionGraceMs = 1000;
// When the first interruption came. Written and read only by the handler,
// which the other interruptions cannot interrupt.
timespec first_interruption_time{};

// A call cut short by a signal is tried again, unless the signal was an
// interruption of the run: then the caller is to stop.
bool TryAgain(int error) { return error == EINTR && pending_interruption == 0; }

// Waits until a non-blocking stream is ready for `events`; false on an
// error. A wait for input ends when an interruption cuts it short; a wait to
// write goes on, as the writes of a run do after an interruption (its bytes
// are written out before it ends).
bool WaitUntilReady(int fd, short events) {
  pollfd entry{fd, events, 0};
  for (;;) {
    if (::poll(&entry, 1, -1) >= 0) return true;
    if (events == POLLIN ? !TryAgain(errno) : errno != EINTR) return false;
  }
}

int WriteAllToFd(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      // A non-blocking stream (a pipe inherited so) that is full.
      if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitUntilReady(fd, POLLOUT)) continue;
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Locks an open regular file against writers (and, exclusive, against
// readers that lock). Devices and pipes are not locked: two runs may well
// both discard a table into the null device. A file system without locks is
// used without them.
int Lock(int fd, const struct stat& status, int operation) {
  if (!S_ISREG(status.st_mode)) return 0;
  if (ShouldFail(Call::kLock)) return faults::InjectedCode(Call::kLock);
  for (;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) return 0;
    const int error = errno;
    if (error == ENOLCK || error == EOPNOTSUPP || error == EINVAL) return 0;
    if (!TryAgain(error)) return error;
  }
}

int OpenFd(const char* file_name, int flags, int* fd) {
  if (ShouldFail(Call::kOpen)) return faults::InjectedCode(Call::kOpen);
  for (;;) {
    *fd = ::open(file_name, flags | O_CLOEXEC, 0666);
    if (*fd >= 0) return 0;
    if (!TryAgain(errno)) return errno;
  }
}

std::string_view DirectoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The name a chain of symbolic links ends at (the name itself when it is no
// link); false for a chain too long to be anything but a loop.
bool FollowLinks(const char* file_name, std::string* path) {
  *path = file_name;
  for (int depth = 0; depth < 40; ++depth) {
    char target[PATH_MAX];
    const ssize_t size = ::readlink(path->c_str(), target, sizeof target);
    if (size <= 0) return true;
    std::string next(target, static_cast<std::size_t>(size));
    if (next.front() != '/') {
      std::string joined(DirectoryOf(*path));
      joined += '/';
      joined += next;
      next = std::move(joined);
    }
    *path = std::move(next);
  }
  return false;
}

// For a name that open() found missing (ENOENT): ENOTDIR when the folder it
// would stand in does not exist (a link into a missing folder, a current
// folder that was deleted), so that it reads as an invalid path; ENOENT when
// only the file itself is missing.
int ClassifyMissing(const char* file_name) {
  std::string path;
  if (!FollowLinks(file_name, &path)) return ENOENT;
  const std::string folder(DirectoryOf(path));
  struct stat status;
  // A deleted folder can still be looked at through a handle to it (the
  // current folder), but it has no links left and can hold no file.
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_nlink == 0) {
    return ENOTDIR;
  }
  return ENOENT;
}

void SetInterruptionAction(void (*action)(int)) {
  for (const int signal_number : kInterruptions) {
    struct sigaction current;
    if (::sigaction(signal_number, nullptr, &current) != 0) continue;
    // What the process was started to ignore stays ignored.
    if (current.sa_handler == SIG_IGN) continue;
    struct sigaction wanted {};
    wanted.sa_handler = action;
    // One interruption at a time: another waits until the handler is done
    // (and then finds the default action).
    sigemptyset(&wanted.sa_mask);
    for (const int other : kInterruptions) sigaddset(&wanted.sa_mask, other);
    wanted.sa_flags = 0;  // no SA_RESTART: a waiting read returns
    (void)::sigaction(signal_number, &wanted, nullptr);
  }
}

void NoteInterruption(int signal_number) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  if (pending_interruption == 0) {
    pending_interruption = signal_number;
    first_interruption_time = now;
    return;
  }
  // Any interruption within the grace time of the first joins it, whatever
  // its kind: a terminal sends Ctrl-C to the whole process group and a
  // parent such as timeout(1) passes it on as well, Ctrl-C is often followed
  // by the terminal closing (SIGHUP), and a service manager sends SIGTERM
  // with SIGHUP. Ending the process at once then would cut the tables
  // in the middle of the lines being written.
  const long long elapsed_ms = (now.tv_sec - first_interruption_time.tv_sec) * 1000LL +
                               (now.tv_nsec - first_interruption_time.tv_nsec) / 1000000;
  if (elapsed_ms < kInterruptionGraceMs) return;
  // A second interruption ends the process at once: the signal, blocked
  // while this handler runs, is taken with its default action on return.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  (void)::sigaction(signal_number, &default_action, nullptr);
  (void)::raise(signal_number);
}

// The stamp of a file from its status.
FileStamp StampOfStatus(const struct stat& status) {
  FileStamp stamp;
  if (!S_ISREG(status.st_mode)) return stamp;
  stamp.known = true;
  stamp.size = static_cast<std::uint64_t>(status.st_size);
  stamp.modified =
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  // A writer can put the time of modification back; the time of the last
  // status change moves with every write all the same.
  stamp.changed =
      static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
  return stamp;
}

}  // namespace

int OpenForReading(const char* file_name, FileHandle* file, FileStamp* stamp) {
  int fd;
  if (const int code = OpenFd(file_name, O_RDONLY, &fd); code != 0) {
    return code == ENOENT ? ClassifyMissing(file_name) : code;
  }
  // Opening a directory for reading succeeds here; refuse it as access
  // denied, the way a file system with a real open-for-read check does.
  struct stat status;
  int code = StatusOfFd(fd, &status);
  if (code != 0) {
    // The status is unknown.
  } else if (S_ISDIR(status.st_mode)) {
    code = EISDIR;
  } else {
    *stamp = StampOfStatus(status);
    code = Lock(fd, status, LOCK_SH);
  }
  if (code != 0) {
    ::close(fd);
    return code;
  }
  file->value = fd;
  return 0;
}

int CreateForWriting(const char* file_name, FileHandle* file) {
  // Opened without emptying it: a table that another run holds is refused
  // before anything of it is lost.
  int fd;
  if (const int code = OpenFd(file_name, O_WRONLY | O_CREAT, &fd); code != 0) {
    return code == ENOENT ? ClassifyMissing(file_name) : code;
  }
  struct stat status;
  int code = StatusOfFd(fd, &status);
  if (code == 0) code = Lock(fd, status, LOCK_EX);
  // Only a regular file has contents to empty; a device or a pipe is written
  // as it is.
  if (code == 0 && S_ISREG(status.st_mode) && ::ftruncate(fd, 0) != 0) code = errno;
  if (code != 0) {
    ::close(fd);
    return code;
  }
  file->value = fd;
  return 0;
}

namespace {

// The identity of a regular file from its status; false for anything else.
bool IdentifyStatus(const struct stat& status, FileIdentity* identity) {
  if (!S_ISREG(status.st_mode)) return false;
  identity->volume = static_cast<std::uint64_t>(status.st_dev);
  identity->index = static_cast<std::uint64_t>(status.st_ino);
  return true;
}

}  // namespace

bool IdentifyFile(const char* file_name, FileIdentity* identity) {
  struct stat status;
  return ::stat(file_name, &status) == 0 && IdentifyStatus(status, identity);
}

bool PlaceOfNewFile(const char* file_name, std::string* place) {
  std::string path;
  struct stat status;
  if (!FollowLinks(file_name, &path) || ::lstat(path.c_str(), &status) == 0) return false;
  char folder[PATH_MAX];
  if (::realpath(std::string(DirectoryOf(path)).c_str(), folder) == nullptr) return false;
  const std::size_t slash = path.rfind('/');
  *place = std::string(folder) + "/" + path.substr(slash == std::string::npos ? 0 : slash + 1);
  return true;
}

bool IdentifyStandardStream(StandardStream stream, FileIdentity* identity) {
  if (faults::HeldConsole() != nullptr) return false;
  struct stat status;
  const int fd = stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  return ::fstat(fd, &status) == 0 && IdentifyStatus(status, identity);
}

int StampOfFile(FileHandle file, FileStamp* stamp) {
  struct stat status;
  if (const int code = StatusOfFd(ToFd(file), &status); code != 0) return code;
  *stamp = StampOfStatus(status);
  return 0;
}

int ReadSome(FileHandle file, void* buffer, std::size_t capacity, std::size_t* got) {
  if (ShouldFail(Call::kRead)) return faults::InjectedCode(Call::kRead);
  for (;;) {
    const ssize_t count = ::read(ToFd(file), buffer, capacity);
    if (count >= 0) {
      *got = static_cast<std::size_t>(count);
      return 0;
    }
    if (!TryAgain(errno)) return errno;
  }
}

int ReadAt(FileHandle file, std::uint64_t offset, void* buffer, std::size_t capacity,
           std::size_t* got) {
  if (ShouldFail(Call::kReadAt)) return faults::InjectedCode(Call::kReadAt);
  for (;;) {
    const ssize_t count = ::pread(ToFd(file), buffer, capacity, static_cast<off_t>(offset));
    if (count >= 0) {
      *got = static_cast<std::size_t>(count);
      return 0;
    }
    if (!TryAgain(errno)) return errno;
  }
}

int SeekTo(FileHandle file, std::uint64_t offset) {
  return ::lseek(ToFd(file), static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
}

int ReaderForThread(FileHandle file, FileHandle* reader, bool* opened) {
  // Reads at a given place through one descriptor run side by side.
  *reader = file;
  *opened = false;
  return 0;
}

namespace {

// A helper's stack, and the guard page below it.
constexpr std::size_t kThreadStackSize = 256 * 1024;
std::size_t GuardSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

void* RunThread(void* thread) {
  Thread* const running = static_cast<Thread*>(thread);
  running->body(running->argument);
  return nullptr;
}

}  // namespace

int StartThread(Thread* thread) {
  if (ShouldFail(Call::kThreadStart)) return faults::InjectedCode(Call::kThreadStart);
  static_assert(sizeof(pthread_t) <= sizeof thread->native);
  // The stack is the program's own, with a guard page below it: the C
  // library would keep the stack of a joined thread for later threads,
  // taking address space that the run may need once its helpers are done.
  const std::size_t guard = GuardSize();
  void* const stack = ::mmap(nullptr, kThreadStackSize + guard, PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return errno;
  (void)::mprotect(stack, guard, PROT_NONE);
  pthread_attr_t attributes;
  if (const int code = ::pthread_attr_init(&attributes); code != 0) {
    (void)::munmap(stack, kThreadStackSize + guard);
    return code;
  }
  (void)::pthread_attr_setstack(&attributes, static_cast<char*>(stack) + guard, kThreadStackSize);
  // The new thread starts with the interruptions blocked, which it keeps.
  sigset_t interruptions;
  sigset_t previous;
  ::sigemptyset(&interruptions);
  for (const int signal_number : kInterruptions) ::sigaddset(&interruptions, signal_number);
  (void)::pthread_sigmask(SIG_BLOCK, &interruptions, &previous);
  pthread_t id;
  const int code = ::pthread_create(&id, &attributes, RunThread, thread);
  (void)::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  (void)::pthread_attr_destroy(&attributes);
  if (code != 0) {
    (void)::munmap(stack, kThreadStackSize + guard);
    return code;
  }
  thread->native = 0;
  std::memcpy(&thread->native, &id, sizeof id);
  thread->stack = stack;
  return 0;
}

void JoinThread(Thread* thread) {
  pthread_t id;
  std::memcpy(&id, &thread->native, sizeof id);
  (void)::pthread_join(id, nullptr);
  if (thread->stack != nullptr) (void)::munmap(thread->stack, kThreadStackSize + GuardSize());
  thread->stack = nullptr;
}

void* TakeMemory(std::size_t size) {
  if (ShouldFail(Call::kAllocation)) {
    if (faults::HowAllocationsFail() == faults::AllocationFailure::kRaise) throw std::bad_alloc();
    return nullptr;
  }
  void* const memory =
      ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

void GiveBackMemory(void* memory, std::size_t size) {
  if (memory != nullptr) (void)::munmap(memory, size);
}

#if defined(__linux__)
namespace {

// The processors of the calling thread's affinity mask, however many the
// system has: a set of the usual size first, then ever larger ones, as long
// as the kernel's mask does not fit.
unsigned AffinityProcessors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  for (std::size_t processors = 2 * CPU_SETSIZE; errno == EINVAL && processors <= (1u << 22);
       processors *= 2) {
    cpu_set_t* const large = CPU_ALLOC(processors);
    if (large == nullptr) break;
    const std::size_t size = CPU_ALLOC_SIZE(processors);
    const bool got = ::sched_getaffinity(0, size, large) == 0;
    const int error = errno;
    const int count = got ? CPU_COUNT_S(size, large) : 0;
    CPU_FREE(large);
    if (got) return static_cast<unsigned>(count);
    errno = error;
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

// Reads a small file of the system whole, without allocating: its length, 0
// when it cannot be read or does not fit.
std::size_t ReadSystemFile(const char* file_name, char* buffer, std::size_t capacity) {
  const int fd = ::open(file_name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::size_t length = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer + length, capacity - length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    length += static_cast<std::size_t>(got);
    if (length == capacity) {
      length = 0;
      break;
    }
  }
  (void)::close(fd);
  return length;
}

// The processors that the CPU time quotas of the process's control groups
// allow, 0 for no quota.
unsigned QuotaProcessors() {
  char cgroups[8192];
  const std::size_t length = ReadSystemFile("/proc/self/cgroup", cgroups, sizeof cgroups);
  return ProcessorsOfCgroups(std::string_view(cgroups, length), ReadSystemFile);
}

}  // namespace
#endif

unsigned UsableProcessors() {
#if defined(__linux__)
  unsigned processors = AffinityProcessors();
  // Read once: the quotas are set for a service or a container as a whole,
  // not changed under a running program.
  static const unsigned quota = QuotaProcessors();
  if (quota != 0 && quota < processors) processors = quota;
#else
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  const unsigned processors = online > 0 ? static_cast<unsigned>(online) : 1;
#endif
  return processors > 0 ? processors : 1;
}

int WriteAll(FileHandle file, const void* data, std::size_t size) {
  if (ShouldFail(Call::kWrite)) return faults::InjectedCode(Call::kWrite);
  return WriteAllToFd(ToFd(file), static_cast<const char*>(data), size);
}

int CloseFile(FileHandle file) {
  // After close fails the descriptor is released all the same; retrying on
  // EINTR could close a descriptor opened meanwhile, so it is not retried.
  const bool fail = ShouldFail(Call::kClose);
  if (::close(ToFd(file)) != 0 && errno != EINTR) return errno;
  return fail ? faults::InjectedCode(Call::kClose) : 0;
}

int faults::InjectedCode(Call call) {
  switch (call) {
    case Call::kOpen:
      return EMFILE;
    // EWOULDBLOCK is EAGAIN on Linux, not everywhere: the codes a lock and
    // a thread's start fail with.
    case Call::kLock:  // NOLINT(bugprone-branch-clone)
      return EWOULDBLOCK;
    case Call::kThreadStart:
      return EAGAIN;
    case Call::kAllocation:
      return 0;
    default:
      return EIO;
  }
}

std::string FileErrorMessage(int code) {
  switch (code) {
    case ENOENT:
      return "File not found";
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return "Invalid filename";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return "File access denied";
    default:
      return "I/O error " + std::to_string(code);
  }
}

bool StandardOutputIsConsole() {
  return faults::HeldConsole() == nullptr && ::isatty(STDOUT_FILENO) == 1;
}

bool StandardErrorIsConsole() {
  return faults::HeldConsole() == nullptr && ::isatty(STDERR_FILENO) == 1;
}

int WriteStandardOutput(std::string_view text) {
  if (faults::WriteToHeldConsole(false, text)) return 0;
  return WriteAllToFd(STDOUT_FILENO, text.data(), text.size());
}

int WriteStandardError(std::string_view text) {
  if (faults::WriteToHeldConsole(true, text)) return 0;
  return WriteAllToFd(STDERR_FILENO, text.data(), text.size());
}

int WriteStandardOutputUtf8(std::string_view text) { return WriteStandardOutput(text); }

int WriteStandardErrorUtf8(std::string_view text) { return WriteStandardError(text); }

FileHandle StandardInput() { return FileHandle{STDIN_FILENO}; }

std::string SystemErrorText(int code) {
  char buffer[256];
  // The GNU strerror_r returns its text, which may not be the buffer; the
  // POSIX one fills the buffer. Either way the result is taken as it comes.
  const auto text = [&buffer](auto result) -> const char* {
    if constexpr (std::is_same_v<decltype(result), int>) {
      return result == 0 ? buffer : "Unknown error";
    } else {
      return result;
    }
  };
  return text(::strerror_r(code, buffer, sizeof buffer));
}

int ReadStandardInputByte(unsigned char* byte, bool* at_end) {
  if (faults::ReadFromHeldConsole(byte, at_end)) return 0;
  for (;;) {
    const ssize_t count = ::read(STDIN_FILENO, byte, 1);
    if (count == 1) {
      *at_end = false;
      return 0;
    }
    if (count == 0 || errno == EBADF) {
      // The end of the input, a closed pipe, or no standard input at all.
      *at_end = true;
      return 0;
    }
    const int error = errno;
    // A terminal whose other side closed or hung up: as the end of a pipe.
    // EIO ends the input unless standard input is known to be no terminal
    // (a hung-up terminal fails even the terminal test, with EIO).
    if (error == EIO && (::isatty(STDIN_FILENO) == 1 || errno != ENOTTY)) {
      *at_end = true;
      return 0;
    }
    // A non-blocking input (inherited so from a parent) with nothing to
    // read yet: wait for input, then read again.
    if ((error == EAGAIN || error == EWOULDBLOCK) && WaitUntilReady(STDIN_FILENO, POLLIN)) {
      continue;
    }
    if (error != EINTR) return error;
  }
}

std::size_t ProgramFileName(char* buffer, std::size_t capacity) {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
  std::string_view full = length > 0 ? std::string_view(path, static_cast<std::size_t>(length))
                                     : std::string_view(program_invocation_name);
  // A program file replaced or removed while it runs is shown with this
  // suffix; the name it was started as is wanted.
  constexpr std::string_view kDeleted = " (deleted)";
  if (length > 0 && full.ends_with(kDeleted)) {
    path[length] = '\0';
    if (::access(path, F_OK) != 0) full.remove_suffix(kDeleted.size());
  }
  if (const std::size_t slash = full.rfind('/'); slash != std::string_view::npos) {
    full.remove_prefix(slash + 1);
  }
  const std::size_t size = full.size() < capacity ? full.size() : capacity;
  std::memcpy(buffer, full.data(), size);
  return size;
}

std::uintptr_t ImageOffset(const void* address) {
  return reinterpret_cast<std::uintptr_t>(address) -
         reinterpret_cast<std::uintptr_t>(__executable_start);
}

void PrepareProcess() {
#if defined(__GLIBC__)
  // One allocation area for every thread: a helper thread would otherwise
  // reserve an area of its own of many megabytes of address space, which a
  // run under an address-space limit then lacks. Helpers allocate rarely.
  (void)::mallopt(M_ARENA_MAX, 1);
#endif
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  // open() takes the lowest free descriptor, so going up from 0 fills each
  // closed standard stream in turn.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // Without the null device (a bare chroot, no descriptor left) a table
    // could take the stream's place and receive console text: rather stop
    // before any file is touched. There is nowhere to report it.
    if (::open("/dev/null", O_RDWR) != fd) ::_exit(1);
  }
}

void ExitProcess(int status) { ::_exit(status); }

void CatchInterruptions() { SetInterruptionAction(NoteInterruption); }

int PendingInterruption() { return pending_interruption; }

void ReleaseInterruptions() { SetInterruptionAction(SIG_DFL); }

void EndByInterruption(int interruption) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  (void)::sigaction(interruption, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, interruption);
  (void)::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  (void)::raise(interruption);
  // Not ended by the signal (it is ignored after all): the shell's status
  // for it.
  ::_exit(128 + interruption);
}

}  // namespace tablecore::platform
