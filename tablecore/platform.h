// The programs' only door to the operating system: files, console streams,
// threads, and the process itself (its file name and image, the processors it
// may run on, its setup, interruptions and exit). One implementation per
// platform (platform-posix.cc, platform-win32.cc), chosen by the build.
// Everything else in the programs includes only the C++ standard library and
// the compiler's instruction headers, and this header is private to
// tablecore: the converters reach the system through the frame. Outside this
// layer only the tests' runner of built programs and the tests that one
// platform runs include system headers (the IncludeRules tests check all of
// it).
//
// Functions that can fail return the operating system's error code, 0 on
// success; callers turn a nonzero code into a FileError.
#ifndef TABLECORE_PLATFORM_H_
#define TABLECORE_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tablecore::platform {

// An open file, as the platform's own handle, opaque to everything outside
// the platform layer. A default-made handle holds the platform's value for
// no file (on POSIX no descriptor, on Windows INVALID_HANDLE_VALUE; both
// happen to be all bits set).
struct FileHandle {
  static constexpr std::intptr_t kNoFile = ~std::intptr_t{0};
  std::intptr_t value = kNoFile;
  [[nodiscard]] bool IsOpen() const { return value != kNoFile; }
};

// What shows that an open file was changed: its size, the time its contents
// were last changed and, where the platform keeps one that cannot be set
// back, the time anything of it was last changed. `known` is false for files
// that have none of these (pipes, devices).
struct FileStamp {
  bool known = false;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // in the platform's own units
  std::int64_t changed = 0;   // likewise; 0 where there is no such time
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Opens an existing file for reading; others may read it but not write it
// (where the platform has no sharing modes, a shared advisory lock, which
// writers that lock too respect). A file held for writing that way is
// refused with the platform's code for it. A directory is refused with the
// platform's "access denied" code. `*stamp` is taken before the lock, so
// that any change made once the file is held shows.
[[nodiscard]] int OpenForReading(const char* file_name, FileHandle* file, FileStamp* stamp);

// Creates a file, or empties an existing one, for writing; others may read it
// but not write it (where the platform has no sharing modes, an exclusive
// advisory lock, taken before the file is emptied, so that a file in use by
// another run is refused untouched).
[[nodiscard]] int CreateForWriting(const char* file_name, FileHandle* file);

// What tells one file from another, however it is reached: by several names,
// by a symbolic link or a hard link.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the regular file a name leads to (following symbolic
// links), or false when it leads to no regular file or cannot be looked at.
// Devices, pipes and the like are never told apart: writing one cannot
// destroy another file's contents.
[[nodiscard]] bool IdentifyFile(const char* file_name, FileIdentity* identity);

// Where a file that does not exist yet would be made under this name (its
// folder's full path and its own name, symbolic links followed): two names
// with one place become one file when they are created. False when the
// folder does not exist.
[[nodiscard]] bool PlaceOfNewFile(const char* file_name, std::string* place);

enum class StandardStream { kOutput, kError };

// The identity of the regular file a standard stream writes to, or false
// when it is no regular file (a console, a pipe, the null device).
[[nodiscard]] bool IdentifyStandardStream(StandardStream stream, FileIdentity* identity);

// The stamp of an open file now.
[[nodiscard]] int StampOfFile(FileHandle file, FileStamp* stamp);

// Reads up to `capacity` bytes. `*got` is 0 only at the end of the file. A
// read that an interruption (see CatchInterruptions) cuts short fails with the
// platform's code for an interrupted call.
[[nodiscard]] int ReadSome(FileHandle file, void* buffer, std::size_t capacity, std::size_t* got);

// Reads up to `capacity` bytes from `offset` on, of a file that has a size
// (see FileStamp). `*got` is 0 only at the end of the file. Where ReadSome
// goes on afterwards is known only after SeekTo.
[[nodiscard]] int ReadAt(FileHandle file, std::uint64_t offset, void* buffer, std::size_t capacity,
                         std::size_t* got);

// Makes ReadSome go on from `offset`, for a file that has a size.
[[nodiscard]] int SeekTo(FileHandle file, std::uint64_t offset);

// A handle through which one more thread reads an open file that has a
// size with ReadAt while others read it through theirs. Where a handle
// serves one read at a time (Windows), it is a new handle on the file, to
// be closed with CloseFile, and `*opened` is true; elsewhere it is `file`
// itself, and `*opened` is false.
[[nodiscard]] int ReaderForThread(FileHandle file, FileHandle* reader, bool* opened);

// A thread of the program's own, which runs body(argument) and ends. Its
// stack is 256 KiB, and the interruptions are kept from it: they reach the
// main thread, which looks at them between lines.
// The Thread must stay in place until JoinThread has returned.
struct Thread {
  void (*body)(void* argument) = nullptr;
  void* argument = nullptr;
  std::uintptr_t native = 0;  // the platform's own handle
  // Where the platform keeps the thread's stack, if it keeps it itself: it
  // is given back when the thread is joined, not cached for threads to come,
  // so that a run under an address-space limit has it back.
  void* stack = nullptr;
};
[[nodiscard]] int StartThread(Thread* thread);
// Waits until the thread's body has returned.
void JoinThread(Thread* thread);

// Memory for a buffer, taken from the system in whole pages and given back
// to it when released, rather than kept by the allocator for later: a run
// under an address-space limit then has it back at once. Null when there is
// none (or, while faults are armed, when the allocation chosen to fail is
// this one: then it raises std::bad_alloc).
[[nodiscard]] void* TakeMemory(std::size_t size);
void GiveBackMemory(void* memory, std::size_t size);

// The number of processors this process may run on, at least 1: those of its
// affinity mask (what `taskset` or a container's processor set leaves it; a
// thread asks for its own, which a new process's first thread takes from its
// parent), and no more than its CPU time quota covers, rounded up (a Linux
// control group's, a Windows job's hard cap).
[[nodiscard]] unsigned UsableProcessors();

// Writes all `size` bytes, looping over partial writes, and waiting where the
// file is a non-blocking stream that cannot take more yet.
[[nodiscard]] int WriteAll(FileHandle file, const void* data, std::size_t size);

// Closes the file; the handle is invalid afterwards even when this fails.
[[nodiscard]] int CloseFile(FileHandle file);

// The FileError message for an error code: "File not found",
// "Invalid filename", "Too many open files", "File access denied" or
// "I/O error N".
[[nodiscard]] std::string FileErrorMessage(int code);

// Console streams. Text is UTF-8 and is converted to the console's encoding.
[[nodiscard]] bool StandardOutputIsConsole();
[[nodiscard]] bool StandardErrorIsConsole();
[[nodiscard]] int WriteStandardOutput(std::string_view text);
[[nodiscard]] int WriteStandardError(std::string_view text);

// UTF-8 text as it stands, for programs whose output is UTF-8 whatever the
// console: on a Windows console it is written as wide characters, so that
// text in any script shows; anywhere else its bytes are written unchanged.
[[nodiscard]] int WriteStandardOutputUtf8(std::string_view text);
[[nodiscard]] int WriteStandardErrorUtf8(std::string_view text);

// Standard input as a file to read with ReadSome.
[[nodiscard]] FileHandle StandardInput();

// The operating system's own description of an error code, in UTF-8,
// without a final full stop or line break ("No such file or directory").
[[nodiscard]] std::string SystemErrorText(int code);

// Reads one byte of standard input, waiting for it when standard input is
// non-blocking. `*at_end` becomes true at the end of the input, on a closed
// pipe, on a terminal that hung up, and when standard input is not open at
// all.
[[nodiscard]] int ReadStandardInputByte(unsigned char* byte, bool* at_end);

// The running program's file name without its directory, as the operating
// system reports it, written into `buffer` (cut to fit) without allocating.
// Returns its length.
[[nodiscard]] std::size_t ProgramFileName(char* buffer, std::size_t capacity);

// The offset of a code address in the program from the start of the
// program's image (as loaded, so the same in a static build).
[[nodiscard]] std::uintptr_t ImageOffset(const void* address);

// Sets up the process for a run, before any file is opened: a write to a
// closed pipe or beyond the file-size limit fails with an error code instead
// of ending the process, and a standard stream that is not open is opened on
// the null device, so that no file of the run can take its place and receive
// console text. Where the allocator would give each thread an area of its
// own, every thread shares one.
void PrepareProcess();

// Ends the process at once with the given status: no destructors run and no
// file is closed by the program.
[[noreturn]] void ExitProcess(int status);

// Interruptions by the user or the system (Ctrl-C, a termination request, a
// hang-up). From CatchInterruptions on, the first one is only noted, and it
// cuts short a read that waits for data; PendingInterruption then tells it
// (nonzero). Any one that comes within a second of the first, whatever its
// kind, joins it; a later one ends the process at once, as does any one
// after ReleaseInterruptions. An interruption that the process was started to
// ignore stays ignored.
void CatchInterruptions();
[[nodiscard]] int PendingInterruption();
void ReleaseInterruptions();

// Ends the process the way the noted interruption would have ended it
// without being caught, so that the caller sees the usual status.
[[noreturn]] void EndByInterruption(int interruption);

}  // namespace tablecore::platform

#endif  // TABLECORE_PLATFORM_H_
