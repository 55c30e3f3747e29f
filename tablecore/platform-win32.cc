// The platform layer on Windows. File names are UTF-8 in the interface and
// are widened for the wide-character functions; error codes are Windows
// system error codes.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <bit>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "tablecore/platform.h"
#include "tablecore/platform_faults.h"

namespace tablecore::platform {
namespace {

using faults::Call;
using faults::ShouldFail;

HANDLE ToHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file.value); }

FileHandle FromHandle(HANDLE handle) { return {reinterpret_cast<std::intptr_t>(handle)}; }

// A read or write of more than this is split; the functions take 32-bit sizes.
constexpr std::size_t kLargestTransfer = 1u << 30;

// The interruption that came first (0: none), and the thread whose waiting
// read it cuts short.
volatile LONG pending_interruption = 0;
// When the first interruption came (GetTickCount64), and how long after it
// another one is part of it.
volatile ULONGLONG first_interruption_time = 0;
constexpr ULONGLONG kInterruptionGraceMs = 1000;
HANDLE main_thread = nullptr;

std::wstring Widen(const char* text) {
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
  wide.pop_back();  // the terminator
  return wide;
}

HANDLE StandardHandle(DWORD which) {
  const HANDLE handle = ::GetStdHandle(which);
  return handle == nullptr ? INVALID_HANDLE_VALUE : handle;
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_CHAR &&
         ::GetConsoleMode(handle, &mode) != 0;
}

int WriteAllToHandle(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(size < kLargestTransfer ? size : kLargestTransfer);
    DWORD written = 0;
    if (::WriteFile(handle, data, chunk, &written, nullptr) == 0) {
      return static_cast<int>(::GetLastError());
    }
    data += written;
    size -= written;
  }
  return 0;
}

// Hands UTF-8 text to on_piece(const wchar_t*, int) as wide characters, in
// pieces of at most 1024 converted in a fixed buffer (so that the error
// report needs no allocation), never ending a piece inside a UTF-8 sequence.
// Stops at the first nonzero code on_piece returns, and returns it.
template <typename OnPiece>
int ForEachWidePiece(std::string_view text, OnPiece&& on_piece) {
  while (!text.empty()) {
    std::size_t take = text.size() < 1024 ? text.size() : 1024;
    while (take < text.size() && take > 0 &&
           (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) {
      --take;
    }
    wchar_t wide[1024];
    const int wide_length =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(take), wide, 1024);
    if (const int code = on_piece(wide, wide_length); code != 0) return code;
    text.remove_prefix(take);
  }
  return 0;
}

// Console text: UTF-8 converted to the console's code page (the OEM code
// page where the stream is no console); characters it lacks become its
// default character.
int WriteConsoleText(DWORD which, std::string_view text) {
  const HANDLE handle = StandardHandle(which);
  const UINT code_page = IsConsole(handle) ? ::GetConsoleOutputCP() : ::GetOEMCP();
  return ForEachWidePiece(text, [&](const wchar_t* wide, int wide_length) {
    char narrow[4096];
    const int narrow_length = ::WideCharToMultiByte(code_page, 0, wide, wide_length, narrow,
                                                    sizeof narrow, nullptr, nullptr);
    return WriteAllToHandle(handle, narrow, static_cast<std::size_t>(narrow_length));
  });
}

bool IdentifyHandle(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (::GetFileType(handle) != FILE_TYPE_DISK ||
      ::GetFileInformationByHandle(handle, &information) == 0 ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  identity->volume = information.dwVolumeSerialNumber;
  identity->index =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return true;
}

BOOL WINAPI NoteInterruption(DWORD event) {
  // The first one is noted and cuts short a read that waits. Any one within
  // the grace time of the first joins it, whatever its kind (Ctrl-C twice,
  // Ctrl-C and Ctrl-Break); a later one gets the default action, which ends
  // the process at once. (When the console closes, or the user logs off,
  // the system ends the process once the handler returns, whatever it
  // returns.)
  if (::InterlockedCompareExchange(&pending_interruption, static_cast<LONG>(event) + 1, 0) != 0) {
    const ULONGLONG first = first_interruption_time;
    // (A time not noted yet means the first is still being noted.)
    return first == 0 || ::GetTickCount64() - first < kInterruptionGraceMs ? TRUE : FALSE;
  }
  first_interruption_time = ::GetTickCount64();
  if (main_thread != nullptr) ::CancelSynchronousIo(main_thread);
  return TRUE;
}

}  // namespace

int OpenForReading(const char* file_name, FileHandle* file, FileStamp* stamp) {
  if (ShouldFail(Call::kOpen)) return faults::InjectedCode(Call::kOpen);
  // Others may read the file meanwhile but not write it; a directory is
  // refused as access denied.
  const HANDLE handle =
      ::CreateFileW(Widen(file_name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
  // Nobody can write the file while it is open so, but another handle may
  // have been about to: the stamp is taken now.
  if (const int code = StampOfFile(FromHandle(handle), stamp); code != 0) {
    ::CloseHandle(handle);
    return code;
  }
  *file = FromHandle(handle);
  return 0;
}

int CreateForWriting(const char* file_name, FileHandle* file) {
  if (ShouldFail(Call::kOpen)) return faults::InjectedCode(Call::kOpen);
  // Others may read the table meanwhile but not write it; one that another
  // program holds open for writing is refused before it is emptied.
  const HANDLE handle = ::CreateFileW(Widen(file_name).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
  *file = FromHandle(handle);
  return 0;
}

bool IdentifyFile(const char* file_name, FileIdentity* identity) {
  // Opened for no access at all, so that no sharing mode can stand in the way.
  const HANDLE handle = ::CreateFileW(Widen(file_name).c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool found = IdentifyHandle(handle, identity);
  ::CloseHandle(handle);
  return found;
}

bool PlaceOfNewFile(const char* file_name, std::string* place) {
  wchar_t full[MAX_PATH * 4];
  const DWORD length = ::GetFullPathNameW(Widen(file_name).c_str(), MAX_PATH * 4, full, nullptr);
  if (length == 0 || length >= MAX_PATH * 4) return false;
  // Names differ only in case on the same file.
  ::CharUpperBuffW(full, length);
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, full, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
  place->assign(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, full, static_cast<int>(length), place->data(), size, nullptr,
                        nullptr);
  return true;
}

bool IdentifyStandardStream(StandardStream stream, FileIdentity* identity) {
  if (faults::HeldConsole() != nullptr) return false;
  const HANDLE handle =
      StandardHandle(stream == StandardStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  return handle != INVALID_HANDLE_VALUE && IdentifyHandle(handle, identity);
}

int StampOfFile(FileHandle file, FileStamp* stamp) {
  *stamp = {};
  if (ShouldFail(Call::kStatus)) return faults::InjectedCode(Call::kStatus);
  if (::GetFileType(ToHandle(file)) != FILE_TYPE_DISK) return 0;
  BY_HANDLE_FILE_INFORMATION information;
  if (::GetFileInformationByHandle(ToHandle(file), &information) == 0) {
    return static_cast<int>(::GetLastError());
  }
  stamp->known = true;
  stamp->size =
      (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  stamp->modified = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
      information.ftLastWriteTime.dwLowDateTime);
  return 0;
}

int ReadSome(FileHandle file, void* buffer, std::size_t capacity, std::size_t* got) {
  if (ShouldFail(Call::kRead)) return faults::InjectedCode(Call::kRead);
  const DWORD chunk = static_cast<DWORD>(capacity < kLargestTransfer ? capacity : kLargestTransfer);
  DWORD count = 0;
  if (::ReadFile(ToHandle(file), buffer, chunk, &count, nullptr) == 0) {
    const DWORD error = ::GetLastError();
    // The writer of a pipe closed it: the end of the data.
    if (error == ERROR_BROKEN_PIPE) {
      *got = 0;
      return 0;
    }
    return static_cast<int>(error);
  }
  *got = count;
  return 0;
}

int ReadAt(FileHandle file, std::uint64_t offset, void* buffer, std::size_t capacity,
           std::size_t* got) {
  if (ShouldFail(Call::kReadAt)) return faults::InjectedCode(Call::kReadAt);
  const DWORD chunk = static_cast<DWORD>(capacity < kLargestTransfer ? capacity : kLargestTransfer);
  OVERLAPPED place{};
  place.Offset = static_cast<DWORD>(offset);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD count = 0;
  if (::ReadFile(ToHandle(file), buffer, chunk, &count, &place) == 0) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF) {
      *got = 0;
      return 0;
    }
    return static_cast<int>(error);
  }
  *got = count;
  return 0;
}

int ReaderForThread(FileHandle file, FileHandle* reader, bool* opened) {
  if (ShouldFail(Call::kOpen)) return faults::InjectedCode(Call::kOpen);
  // A handle opened for synchronous reads serves one read at a time; each
  // thread gets its own, with the access and sharing of the first.
  const HANDLE handle =
      ::ReOpenFile(ToHandle(file), GENERIC_READ, FILE_SHARE_READ, FILE_FLAG_SEQUENTIAL_SCAN);
  if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(::GetLastError());
  *reader = FromHandle(handle);
  *opened = true;
  return 0;
}

int SeekTo(FileHandle file, std::uint64_t offset) {
  LARGE_INTEGER place;
  place.QuadPart = static_cast<LONGLONG>(offset);
  if (::SetFilePointerEx(ToHandle(file), place, nullptr, FILE_BEGIN) == 0) {
    return static_cast<int>(::GetLastError());
  }
  return 0;
}

namespace {

DWORD WINAPI RunThread(LPVOID thread) {
  Thread* const running = static_cast<Thread*>(thread);
  running->body(running->argument);
  return 0;
}

}  // namespace

int StartThread(Thread* thread) {
  if (ShouldFail(Call::kThreadStart)) return faults::InjectedCode(Call::kThreadStart);
  // Console control events run on a thread of their own, so there is
  // nothing to keep from this one.
  const HANDLE handle = ::CreateThread(nullptr, 256 * 1024, RunThread, thread,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == nullptr) return static_cast<int>(::GetLastError());
  thread->native = reinterpret_cast<std::uintptr_t>(handle);
  return 0;
}

void JoinThread(Thread* thread) {
  const HANDLE handle = reinterpret_cast<HANDLE>(thread->native);
  (void)::WaitForSingleObject(handle, INFINITE);
  (void)::CloseHandle(handle);
}

void* TakeMemory(std::size_t size) {
  if (ShouldFail(Call::kAllocation)) {
    if (faults::HowAllocationsFail() == faults::AllocationFailure::kRaise) throw std::bad_alloc();
    return nullptr;
  }
  return ::VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void GiveBackMemory(void* memory, std::size_t /*size*/) {
  if (memory != nullptr) (void)::VirtualFree(memory, 0, MEM_RELEASE);
}

unsigned UsableProcessors() {
  // The affinity mask covers one group of at most 64 processors. A process
  // that may run on every processor of its group, or whose threads span
  // several groups (its masks are then 0), may use all of them.
  const DWORD all = ::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  unsigned processors = static_cast<unsigned>(all);
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process_mask, &system_mask) != 0 &&
      process_mask != 0 && process_mask != system_mask) {
    processors = static_cast<unsigned>(std::popcount(process_mask));
  }
  // A job's hard cap on CPU time, in ten-thousandths of all processors' time.
  JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate{};
  if (::QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate, sizeof rate,
                                  nullptr) != 0 &&
      (rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_ENABLE) != 0 &&
      (rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_HARD_CAP) != 0) {
    const unsigned long long capped =
        (static_cast<unsigned long long>(rate.CpuRate) * all + 9999) / 10000;
    if (capped < processors) processors = static_cast<unsigned>(capped);
  }
  return processors > 0 ? processors : 1;
}

int WriteAll(FileHandle file, const void* data, std::size_t size) {
  if (ShouldFail(Call::kWrite)) return faults::InjectedCode(Call::kWrite);
  return WriteAllToHandle(ToHandle(file), static_cast<const char*>(data), size);
}

int CloseFile(FileHandle file) {
  const bool fail = ShouldFail(Call::kClose);
  if (::CloseHandle(ToHandle(file)) == 0) return static_cast<int>(::GetLastError());
  return fail ? faults::InjectedCode(Call::kClose) : 0;
}

int faults::InjectedCode(Call call) {
  switch (call) {
    case Call::kOpen:
      return ERROR_TOO_MANY_OPEN_FILES;
    case Call::kLock:
      return ERROR_LOCK_VIOLATION;
    case Call::kThreadStart:
      return ERROR_NOT_ENOUGH_MEMORY;
    case Call::kAllocation:
      return 0;
    default:
      return ERROR_GEN_FAILURE;
  }
}

std::string FileErrorMessage(int code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
      return "File not found";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return "Invalid filename";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "Too many open files";
    case ERROR_ACCESS_DENIED:
      return "File access denied";
    default:
      return "I/O error " + std::to_string(code);
  }
}

bool StandardOutputIsConsole() {
  return faults::HeldConsole() == nullptr && IsConsole(StandardHandle(STD_OUTPUT_HANDLE));
}

bool StandardErrorIsConsole() {
  return faults::HeldConsole() == nullptr && IsConsole(StandardHandle(STD_ERROR_HANDLE));
}

int WriteStandardOutput(std::string_view text) {
  if (faults::WriteToHeldConsole(false, text)) return 0;
  return WriteConsoleText(STD_OUTPUT_HANDLE, text);
}

int WriteStandardError(std::string_view text) {
  if (faults::WriteToHeldConsole(true, text)) return 0;
  return WriteConsoleText(STD_ERROR_HANDLE, text);
}

namespace {

// UTF-8 text: as wide characters on a console, as its bytes elsewhere.
int WriteUtf8Text(DWORD which, std::string_view text) {
  const HANDLE handle = StandardHandle(which);
  if (!IsConsole(handle)) return WriteAllToHandle(handle, text.data(), text.size());
  return ForEachWidePiece(text, [handle](const wchar_t* wide, int wide_length) {
    DWORD written = 0;
    if (wide_length > 0 &&
        ::WriteConsoleW(handle, wide, static_cast<DWORD>(wide_length), &written, nullptr) == 0) {
      return static_cast<int>(::GetLastError());
    }
    return 0;
  });
}

}  // namespace

int WriteStandardOutputUtf8(std::string_view text) {
  if (faults::WriteToHeldConsole(false, text)) return 0;
  return WriteUtf8Text(STD_OUTPUT_HANDLE, text);
}

int WriteStandardErrorUtf8(std::string_view text) {
  if (faults::WriteToHeldConsole(true, text)) return 0;
  return WriteUtf8Text(STD_ERROR_HANDLE, text);
}

FileHandle StandardInput() {
  return FileHandle{reinterpret_cast<std::intptr_t>(StandardHandle(STD_INPUT_HANDLE))};
}

std::string SystemErrorText(int code) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring_view wide(text, text != nullptr ? length : 0);
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L'.' ||
                           wide.back() == L' ')) {
    wide.remove_suffix(1);
  }
  std::string result;
  if (!wide.empty()) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    result.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), result.data(),
                          size, nullptr, nullptr);
  }
  if (text != nullptr) ::LocalFree(text);
  if (result.empty()) result = "Error " + std::to_string(code);
  return result;
}

int ReadStandardInputByte(unsigned char* byte, bool* at_end) {
  if (faults::ReadFromHeldConsole(byte, at_end)) return 0;
  const HANDLE handle = StandardHandle(STD_INPUT_HANDLE);
  DWORD count = 0;
  if (handle != INVALID_HANDLE_VALUE && ::ReadFile(handle, byte, 1, &count, nullptr) != 0) {
    *at_end = count == 0;
    return 0;
  }
  const DWORD error = handle == INVALID_HANDLE_VALUE ? ERROR_INVALID_HANDLE : ::GetLastError();
  // The end of a pipe, or no standard input at all: the end of the input.
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF || error == ERROR_INVALID_HANDLE ||
      error == ERROR_NO_DATA) {
    *at_end = true;
    return 0;
  }
  return static_cast<int>(error);
}

std::size_t ProgramFileName(char* buffer, std::size_t capacity) {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
  std::wstring_view full(path, length);
  if (const std::size_t slash = full.find_last_of(L"\\/"); slash != std::wstring_view::npos) {
    full.remove_prefix(slash + 1);
  }
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, full.data(), static_cast<int>(full.size()),
                                         buffer, static_cast<int>(capacity), nullptr, nullptr);
  return size > 0 ? static_cast<std::size_t>(size) : 0;
}

std::uintptr_t ImageOffset(const void* address) {
  HMODULE module = nullptr;
  if (::GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module) == 0) {
    return 0;
  }
  return reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(module);
}

void PrepareProcess() {
  // No dialog boxes for missing media and the like: errors come back as codes.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  // A standard stream the program was started without is given the null
  // device, so that console text always has somewhere harmless to go.
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (StandardHandle(which) != INVALID_HANDLE_VALUE) continue;
    const HANDLE null_device =
        ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (null_device != INVALID_HANDLE_VALUE) ::SetStdHandle(which, null_device);
  }
}

void ExitProcess(int status) { ::ExitProcess(static_cast<UINT>(status)); }

void CatchInterruptions() {
  if (main_thread == nullptr) {
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                      &main_thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
  }
  ::SetConsoleCtrlHandler(NoteInterruption, TRUE);
}

int PendingInterruption() { return static_cast<int>(pending_interruption); }

void ReleaseInterruptions() { ::SetConsoleCtrlHandler(NoteInterruption, FALSE); }

void EndByInterruption(int) {
  // The status a console program gets when Ctrl-C ends it.
  ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace tablecore::platform
