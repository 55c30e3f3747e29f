// Test support on Windows: child processes with redirected standard handles.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "tablecore/testing/program_runner.h"

namespace tablecore::testing {
namespace {

// The default takes the last error at the call; a caller that makes other calls in between passes
// the code it saved, as the start loop does.
[[noreturn]] void Die(const std::string& what, DWORD error = ::GetLastError()) {
  throw std::runtime_error(what + ": Windows error " + std::to_string(error));
}

// A handle that is closed with its holder.
class Handle {
 public:
  Handle() = default;
  // Failed CreateFileW calls give INVALID_HANDLE_VALUE, and it is stored as null, so that every
  // check below needs only a test against nullptr.
  explicit Handle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  Handle(Handle&& other) noexcept : handle_(other.Release()) {}
  Handle& operator=(Handle&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  ~Handle() { Reset(); }
  [[nodiscard]] HANDLE get() const { return handle_; }
  HANDLE Release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  // Closes the handle held so far before taking the new one; the move assignment hands it the
  // handle released by the other holder.
  void Reset(HANDLE handle = nullptr) {
    if (handle_ != nullptr) ::CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

std::wstring Widen(const std::string& text) { return std::filesystem::path(text).wstring(); }

// Handles made with these attributes are inheritable, and CreateProcessW, called with inheritance
// on, passes them to the child.
SECURITY_ATTRIBUTES Inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

// Standard input for the child: the null device, or a file holding the bytes.
Handle OpenStandardInput(const RunOptions& options, const ScratchDir& dir) {
  // An empty Handle reaches the child as INVALID_HANDLE_VALUE through or_none, so the program
  // starts with no standard input.
  if (options.input == StreamKind::kClosed) return Handle();
  SECURITY_ATTRIBUTES inherit = Inheritable();
  if (options.standard_input.empty()) {
    Handle null_device(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inherit, OPEN_EXISTING, 0, nullptr));
    if (null_device.get() == nullptr) Die("open NUL");
    return null_device;
  }
  // Beside the scratch directory, so that the program does not see it.
  const std::string path = dir.path() + ".stdin";
  // Written through a handle that is neither shared nor inheritable, and closed before the file is
  // opened again for reading.
  Handle writer(::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY, nullptr));
  if (writer.get() == nullptr) Die("create " + path);
  DWORD written = 0;
  if (::WriteFile(writer.get(), options.standard_input.data(),
                  static_cast<DWORD>(options.standard_input.size()), &written, nullptr) == 0) {
    Die("write " + path);
  }
  writer.Reset();
  // Opened to delete on close, so the file goes once every handle to it is closed, the child's
  // inherited copy among them.
  Handle reader(::CreateFileW(Widen(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, &inherit, OPEN_EXISTING,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (reader.get() == nullptr) Die("open " + path);
  return reader;
}

// An output pipe: the parent's read end, and `*child_end` for the child.
Handle OpenOutputPipe(Handle* child_end) {
  SECURITY_ATTRIBUTES inherit = Inheritable();
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  // The read end is then made uninheritable, so only the write end reaches the child and the
  // parent alone reads.
  if (::CreatePipe(&read_end, &write_end, &inherit, 0) == 0) Die("CreatePipe");
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  *child_end = Handle(write_end);
  return Handle(read_end);
}

// A file the child writes a standard stream to, opened without emptying it.
Handle OpenStreamFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit = Inheritable();
  // OPEN_EXISTING neither creates nor truncates: the file must exist, and the child writes from
  // its start over whatever it holds.
  Handle file(::CreateFileW(Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            &inherit, OPEN_EXISTING, 0, nullptr));
  if (file.get() == nullptr) Die("open " + path);
  return file;
}

// Reads a pipe to its end on a thread of its own.
std::thread Drain(HANDLE pipe, std::string* sink) {
  // The thread keeps a raw handle and a pointer into the result, so both must outlive it;
  // RunProgram joins every reader before it returns or throws. ReadFile fails, or reads nothing,
  // once every write end is closed, and the loop ends.
  return std::thread([pipe, sink] {
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
      sink->append(buffer, got);
    }
  });
}

void RejectUnsupported(const RunOptions& options) {
  // Each option this runner cannot honour makes the run throw before any file, pipe or process is
  // made.
  const bool unsupported =
      options.input == StreamKind::kNonBlockingPipe || options.input == StreamKind::kTerminal ||
      options.output == StreamKind::kNonBlockingPipe || options.output == StreamKind::kTerminal ||
      options.error == StreamKind::kNonBlockingPipe || options.error == StreamKind::kTerminal ||
      options.address_space_limit != 0 || options.file_size_limit != 0 ||
      options.open_files_limit != 0 || options.delete_working_directory ||
      static_cast<bool>(options.during_run);
  if (unsupported) {
    throw std::runtime_error("a run option of this test exists only on POSIX systems");
  }
}

}  // namespace

RunResult RunProgram(const std::string& program, const ScratchDir& dir, const RunOptions& options) {
  RejectUnsupported(options);
  const Handle input = OpenStandardInput(options, dir);
  RunResult result;
  Handle out_child;
  Handle err_child;
  Handle out;
  Handle err;
  // A named file takes the place of the pipe, so the matching string of the result stays empty.
  if (!options.standard_output_file.empty()) {
    out_child = OpenStreamFile(options.standard_output_file);
  } else if (options.output != StreamKind::kClosed) {
    out = OpenOutputPipe(&out_child);
  }
  if (!options.standard_error_file.empty()) {
    err_child = OpenStreamFile(options.standard_error_file);
  } else if (options.error != StreamKind::kClosed) {
    err = OpenOutputPipe(&err_child);
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // With this flag the child takes its three standard handles from the fields set below.
  startup.dwFlags = STARTF_USESTDHANDLES;
  // A stream the program is to start without gets no handle at all.
  const auto or_none = [](const Handle& handle) {
    return handle.get() != nullptr ? handle.get() : INVALID_HANDLE_VALUE;
  };
  startup.hStdInput = or_none(input);
  startup.hStdOutput = or_none(out_child);
  startup.hStdError = or_none(err_child);
  PROCESS_INFORMATION process{};
  // Wine on a loaded machine now and then refuses to start a program with
  // its internal error, which says nothing about the program: such a start
  // is tried once more, and the test says so. Any other failure, or the
  // same again, fails the test.
  for (int attempt = 1;; ++attempt) {
    // The command line is rebuilt on each attempt and starts with the quoted program path as the
    // first argument.
    std::wstring command_line = L"\"" + Widen(program) + L"\"";
    for (const std::string& argument : options.arguments) {
      // Quoted, with a quotation mark inside escaped, as the C runtime
      // splits a command line.
      std::wstring quoted = L" \"";
      // For example, the argument a"b becomes a space followed by "a\"b".
      for (const wchar_t c : Widen(argument)) {
        if (c == L'"') quoted += L'\\';
        quoted += c;
      }
      command_line += quoted + L"\"";
    }
    // With inheritance on, the child gets each inheritable handle of this process, not only the
    // three standard ones; it starts in the scratch directory.
    if (::CreateProcessW(Widen(program).c_str(), command_line.data(), nullptr, nullptr, TRUE,
                         CREATE_NO_WINDOW, nullptr, Widen(dir.path()).c_str(), &startup,
                         &process) != 0) {
      break;
    }
    // Saved at once, so that the note and the recorded property cannot change the code that Die
    // reports.
    const DWORD error = ::GetLastError();
    if (error != ERROR_INTERNAL_ERROR || attempt == 2) Die("cannot start " + program, error);
    std::fprintf(stderr,
                 "note: starting %s failed with Windows error %lu (an internal error of the "
                 "system); starting it once more\n",
                 program.c_str(), static_cast<unsigned long>(error));
    ::testing::Test::RecordProperty("program_start_retried", program);
  }
  // The process and thread handles are closed on every path out, the throws included.
  const Handle process_handle(process.hProcess);
  const Handle thread_handle(process.hThread);
  // The parent's copies of the write ends are closed, so that a pipe ends when the child closes
  // its own; otherwise the reader threads would never finish.
  out_child.Reset();
  err_child.Reset();

  std::thread out_reader;
  std::thread err_reader;
  if (out.get() != nullptr) out_reader = Drain(out.get(), &result.standard_output);
  if (err.get() != nullptr) err_reader = Drain(err.get(), &result.standard_error);
  // The timeout is in seconds and becomes milliseconds: 10 s gives 10000.
  const DWORD timeout = static_cast<DWORD>(options.timeout.count() * 1000);
  const bool in_time = ::WaitForSingleObject(process_handle.get(), timeout) == WAIT_OBJECT_0;
  // A killed child is waited for, so that its pipe ends close and the reader threads can be
  // joined.
  if (!in_time) {
    ::TerminateProcess(process_handle.get(), 1);
    ::WaitForSingleObject(process_handle.get(), INFINITE);
  }
  // Joined before the timeout throws, since destroying a joinable std::thread ends the process.
  if (out_reader.joinable()) out_reader.join();
  if (err_reader.joinable()) err_reader.join();
  if (!in_time) {
    throw std::runtime_error(program + " was still running after " +
                             std::to_string(options.timeout.count()) + " s and was killed");
  }
  DWORD status = 0;
  if (::GetExitCodeProcess(process_handle.get(), &status) == 0) Die("GetExitCodeProcess");
  // Only the exit code is known here; result.signal keeps its default.
  result.exit_status = static_cast<int>(status);
  return result;
}

std::string ProgramFileName(std::string_view target_name) {
  return std::string(target_name) + ".exe";
}

// Converts UTF-8 into the OEM code page: first into UTF-16, where each byte gives at most one
// unit, then into at most four bytes per unit. For example, the two bytes of é give one wide unit
// and then one byte in a single-byte code page. A failed conversion leaves the string empty.
std::string ConsoleText(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(static_cast<std::size_t>(
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), size)));
  std::string narrow(4 * wide.size(), '\0');
  narrow.resize(static_cast<std::size_t>(
      ::WideCharToMultiByte(::GetOEMCP(), 0, wide.data(), static_cast<int>(wide.size()),
                            narrow.data(), static_cast<int>(narrow.size()), nullptr, nullptr)));
  return narrow;
}

// The lines name Windows error codes, in the form "I/O error N.".
std::string FileErrorLine(FileCondition condition) {
  switch (condition) {
    case FileCondition::kDiskFull:
      return "I/O error " + std::to_string(ERROR_DISK_FULL) + ".";
    case FileCondition::kFileTooLarge:
      return "I/O error " + std::to_string(ERROR_FILE_TOO_LARGE) + ".";
    case FileCondition::kInUse:
      return "I/O error " + std::to_string(ERROR_SHARING_VIOLATION) + ".";
  }
  return "";
}

// RejectUnsupported refuses any such limit, so a reason is always given.
std::optional<std::string> WhyAddressSpaceLimitsDoNotBind() {
  return "a limit of address space is a run option of POSIX systems only";
}

std::optional<std::string> WhyReadOnlyFilesAreWritable() {
  // Computed once per process: a read-only file is opened for writing, and the mode binds only if
  // that fails.
  static const std::optional<std::string> reason = []() -> std::optional<std::string> {
    const ScratchDir dir;
    dir.WriteFile("read-only.txt", "x");
    const std::wstring path = Widen(dir.PathOf("read-only.txt"));
    if (::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY) == 0) Die("SetFileAttributes");
    const Handle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (file.get() == nullptr) return std::nullopt;
    return std::string(
        "a read-only file can be written here (wine run as root keeps files writable)");
  }();
  return reason;
}

}  // namespace tablecore::testing
