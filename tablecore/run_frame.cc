#include "tablecore/run_frame.h"

#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "tablecore/errors.h"
#include "tablecore/line_reader.h"
#include "tablecore/ordered_jobs.h"
#include "tablecore/parallel_lines.h"
#include "tablecore/platform.h"
#include "tablecore/utf16.h"

namespace tablecore {
namespace {

// The report text is formed in a buffer of 1024 characters, one of which is
// the terminator.
constexpr std::size_t kReportLimit = 1023;

// The report is formed without allocating, so that it can be written when
// memory is exhausted: in a fixed buffer of UTF-8 bytes that holds the
// longest text of kReportLimit characters, and the final CR LF. Bytes past
// the buffer are dropped; the text is cut to its characters at the end.
class ReportText {
 public:
  explicit ReportText(bool mask_controls) : mask_controls_(mask_controls) {}

  // The report's own text, kept as it is.
  void Append(std::string_view text) {
    for (const char byte : text) Put(byte);
  }

  // Text filled in from elsewhere (the program name, the message). On a
  // terminal each control character becomes "?", so that the data cannot
  // move the cursor, retitle the window or clear the screen.
  void AppendField(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (mask_controls_ && (byte < 0x20 || byte == 0x7F)) {
        Put('?');
      } else if (mask_controls_ && byte == 0xC2 && i + 1 < text.size() &&
                 static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
        Put('?');  // U+0080 to U+009F, the C1 controls
        ++i;
      } else {
        Put(text[i]);
      }
    }
  }

  // Cuts the text after kReportLimit characters and ends it with the CR LF
  // that follows even a cut text.
  [[nodiscard]] std::string_view Finish() {
    const std::size_t size = TakeUtf8Characters({bytes_, size_}, kReportLimit).size();
    std::memcpy(bytes_ + size, "\r\n", 2);
    return {bytes_, size + 2};
  }

 private:
  void Put(char byte) {
    if (size_ < kTextCapacity) bytes_[size_++] = byte;
  }

  // The longest text of kReportLimit characters has four bytes to each.
  static constexpr std::size_t kTextCapacity = 4 * kReportLimit;

  bool mask_controls_;
  std::size_t size_ = 0;
  char bytes_[kTextCapacity + 2];
};

// Eight upper-case hexadecimal digits, more for an offset that needs them.
void AppendHex(std::uintptr_t value, ReportText& text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  constexpr std::size_t kMaxDigits = 2 * sizeof value;
  char digits[kMaxDigits];
  std::size_t count = 0;
  do {
    digits[kMaxDigits - ++count] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (std::size_t padding = count; padding < 8; ++padding) text.Append("0");
  text.Append({digits + kMaxDigits - count, count});
}

void FormatReport(std::string_view kind_name, std::string_view program_name,
                  std::uintptr_t offset, std::string_view message, ReportText& text) {
  text.Append("Exception ");
  text.Append(kind_name);
  text.Append(" in module ");
  text.AppendField(program_name);
  text.Append(" at ");
  AppendHex(offset, text);
  text.Append(".\r\n");
  text.AppendField(message);
  if (!message.empty() && message.back() != '.') text.Append(".");
  text.Append("\r\n");
}

// Standard output: written at once on a console, held back otherwise until
// an error report or the end of the program.
class StandardOutput {
 public:
  StandardOutput() : console_(platform::StandardOutputIsConsole()) {}

  void Print(std::string_view text) {
    pending_.append(text);
    if (console_) Flush();
  }

  void Flush() {
    if (pending_.empty()) return;
    const std::string text = std::move(pending_);
    pending_.clear();
    if (const int code = platform::WriteStandardOutput(text); code != 0) RaiseFileError(code);
  }

  void FlushIgnoringErrors() noexcept {
    if (pending_.empty()) return;
    (void)platform::WriteStandardOutput(pending_);
    pending_.clear();
  }

 private:
  bool console_;
  std::string pending_;
};

// Reads standard input up to and including the next LF; the end of the
// input or a 1A byte ends the wait at once.
void WaitForEnter() {
  for (;;) {
    unsigned char byte = 0;
    bool at_end = false;
    if (const int code = platform::ReadStandardInputByte(&byte, &at_end); code != 0) {
      RaiseFileError(code);
    }
    if (at_end || byte == 0x0A || byte == 0x1A) return;
  }
}

std::string ClosingLine(bool finished, const RecordCounter& counter) {
  if (finished) return "Finished.\r\n";
  return "Error found in file at line " + std::to_string(counter.value()) + ".\r\n";
}

// Set when standard error writes into a file of the run: the report then goes
// nowhere, so that it cannot land in a table.
bool standard_error_is_a_run_file = false;

// Stops the run before any table is created or emptied when two of its files
// that exist already are one file (by a symbolic or a hard link), or when
// standard output or error writes into one of them: emptying a table would
// empty the data, two tables would overwrite each other, or console text
// would land in a table. The names are given as the program has them, the
// data file first.
void CheckDistinctFiles(const char* input_file_name,
                        std::initializer_list<const char*> table_file_names) {
  std::vector<std::string_view> names{input_file_name};
  names.insert(names.end(), table_file_names.begin(), table_file_names.end());
  std::vector<platform::FileIdentity> identities(names.size());
  std::vector<bool> exists(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    exists[i] = platform::IdentifyFile(names[i].data(), &identities[i]);
  }
  // The run file a standard stream writes into, if any.
  const auto find_stream = [&](platform::StandardStream stream) -> const std::string_view* {
    platform::FileIdentity identity;
    if (!platform::IdentifyStandardStream(stream, &identity)) return nullptr;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (exists[i] && identities[i] == identity) return &names[i];
    }
    return nullptr;
  };
  const std::string_view* const output_file = find_stream(platform::StandardStream::kOutput);
  const std::string_view* const error_file = find_stream(platform::StandardStream::kError);
  standard_error_is_a_run_file = error_file != nullptr;

  const auto raise_same = [](std::string_view first, std::string_view second) {
    RaiseError(ErrorKind::GeneralError, "'" + std::string(first) + "' and '" +
                                            std::string(second) + "' are the same file");
  };
  // Names that lead to no file yet are one file when they lead to one place
  // (two links to the same missing file, a table linked to a missing data
  // file): the first to be created would become the other.
  // (A place that cannot be told stays empty.)
  std::vector<std::string> places(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!exists[i]) static_cast<void>(platform::PlaceOfNewFile(names[i].data(), &places[i]));
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      const bool same_file = exists[i] && exists[j] && identities[i] == identities[j];
      const bool same_place = !places[i].empty() && places[i] == places[j];
      if (same_file || same_place) raise_same(names[j], names[i]);
    }
  }
  if (output_file != nullptr) raise_same("standard output", *output_file);
  if (error_file != nullptr) raise_same("standard error", *error_file);
}

// Leaves the run at a line boundary after an interruption.
struct Interrupted {};

// A data file smaller than this is read by one thread: parts would gain
// less than starting the helpers costs.
constexpr std::uint64_t kLeastSizeForParts = 1024 * 1024;

// Hands the lines of a large data file that has a size to helper threads, in
// parts. True when the lines are all handled, with the reader just after the
// last one; false when the reader is to go on from where it stands.
bool HandleInParts(LineReader& reader, const MakePartHandler& make_part_handler,
                   RunContext& context, std::size_t tables) {
  const platform::FileStamp& stamp = reader.opened_stamp();
  const std::size_t helpers = HelpersForProcessors();
  if (!stamp.known || stamp.size < kLeastSizeForParts || helpers == 0) return false;
  ParallelLines parts(reader.file(), stamp.size, make_part_handler, tables, helpers);
  const ParallelLines::Outcome outcome = parts.Run(context, [] {
    if (platform::PendingInterruption() != 0) throw Interrupted{};
  });
  reader.ResumeAt(outcome.position);
  return outcome.end != ParallelLines::Outcome::End::kLeftOff;
}

// Everything of a run up to the exit, in its order. Any error is raised out
// of here, with the files left as they are.
void Run(const char* input_file_name, std::initializer_list<const char*> table_file_names,
         const OnLine& on_line, const WriteHeldLines& write_held_lines,
         const MakePartHandler& make_part_handler, std::vector<LineWriter>& tables,
         StandardOutput& output) {
  CheckDistinctFiles(input_file_name, table_file_names);
  tables = std::vector<LineWriter>(table_file_names.size());
  std::size_t index = 0;
  for (const char* name : table_file_names) {
    // Interrupted before a table is emptied: it keeps what it held.
    if (platform::PendingInterruption() != 0) throw Interrupted{};
    tables[index].Create(name);
    tables[index].WriteBom();
    ++index;
  }

  LineReader reader;
  reader.Open(input_file_name);
  RecordCounter counter;
  RunContext context(tables, counter);
  // An interruption is looked at between lines. One that comes while a read
  // waits (for a pipe, say) cuts the read short.
  if (platform::PendingInterruption() != 0) throw Interrupted{};
  // Set while the handler runs: an error of the handler ends its work as it
  // is, with nothing more written.
  bool in_handler = false;
  const auto write_held = [&] {
    if (!write_held_lines) return;
    in_handler = true;
    write_held_lines(context);
    in_handler = false;
  };
  reader.SetBeforePause(write_held);
  try {
    const bool handled = make_part_handler && HandleInParts(reader, make_part_handler, context,
                                                            table_file_names.size());
    if (!handled) reader.ForEachLine([&](std::string_view line) {
      in_handler = true;
      const OnLineResult result = on_line(line, context);
      in_handler = false;
      if (result == OnLineResult::Stop) return false;
      if (platform::PendingInterruption() != 0) throw Interrupted{};
      return true;
    });
  } catch (const Interrupted&) {
    throw;
  } catch (...) {
    // Reading failed: the lines before were taken, and an error among them
    // came first.
    if (!in_handler) write_held();
    throw;
  }
  write_held();
  if (platform::PendingInterruption() != 0) throw Interrupted{};
  // Another program truncated or rewrote the data under the run: the
  // tables would silently miss records.
  if (reader.ChangedSinceOpen()) {
    RaiseError(ErrorKind::GeneralError,
               "'" + std::string(input_file_name) + "' changed while it was read");
  }

  // A fresh test decides: a loop left by Stop at the end of the data still
  // finished.
  output.Print(ClosingLine(reader.AtEnd(), counter));

  reader.Close();
  for (LineWriter& table : tables) table.Close();
  // The tables are complete: from here on an interruption just ends the
  // program.
  platform::ReleaseInterruptions();
  if (platform::PendingInterruption() != 0) throw Interrupted{};
  WaitForEnter();
  output.Flush();
}

// Ends the program after an interruption the way the interruption would
// have ended it, but with every byte appended to a table in its file, as on
// the failure path; nothing is printed. Nothing here allocates.
[[noreturn]] void EndInterrupted(std::vector<LineWriter>& tables) noexcept {
  for (LineWriter& table : tables) table.FlushIgnoringErrors();
  platform::EndByInterruption(platform::PendingInterruption());
}

// Reports the error and ends the program. Nothing here allocates, so that
// an exhausted memory is reported like any other error.
[[noreturn]] void Fail(ErrorKind kind, std::string_view message, const void* place,
                       std::vector<LineWriter>& tables, StandardOutput& output) noexcept {
  // An error that an interruption caused (a read it cut short) or that
  // came after it is no error of the run.
  if (platform::PendingInterruption() != 0) EndInterrupted(tables);
  // Every byte already appended to a table reaches its file, so a table
  // holds whole lines after any error; the files stay open.
  for (LineWriter& table : tables) table.FlushIgnoringErrors();
  output.FlushIgnoringErrors();
  char program[256];
  const std::size_t program_size = platform::ProgramFileName(program, sizeof program);
  ReportText text(platform::StandardErrorIsConsole());
  FormatReport(ErrorKindName(kind), {program, program_size}, platform::ImageOffset(place),
               message, text);
  if (!standard_error_is_a_run_file) (void)platform::WriteStandardError(text.Finish());
  platform::ExitProcess(1);
}

// What the failure path reaches when an allocation fails. Memory may be
// exhausted so far that not even the exception for it can be made, so an
// allocation failure goes straight to the failure path from the allocator.
struct RunState {
  std::vector<LineWriter>* tables;
  StandardOutput* output;
};
RunState* current_run = nullptr;

[[noreturn]] void OnMemoryExhausted() {
  // A helper thread owns no file, and a handler that holds lines writes
  // them first: the error is raised to them.
  if (ExhaustedMemoryRaises()) throw std::bad_alloc();
  Fail(ErrorKind::MemoryError, "Out of memory", reinterpret_cast<const void*>(&RunFrame),
       *current_run->tables, *current_run->output);
}

}  // namespace

std::string FormatErrorReport(std::string_view kind_name, std::string_view program_name,
                              std::uintptr_t offset, std::string_view message,
                              bool mask_controls) {
  ReportText text(mask_controls);
  FormatReport(kind_name, program_name, offset, message, text);
  return std::string(text.Finish());
}

void RunFrame(const char* input_file_name, std::initializer_list<const char*> table_file_names,
              const OnLine& on_line, const WriteHeldLines& write_held_lines,
              const MakePartHandler& make_part_handler) {
  platform::PrepareProcess();
  // Every step of the run, its first allocation included, is inside the
  // failure path: whatever is raised ends in a report and exit status 1.
  std::vector<LineWriter> tables;
  StandardOutput output;
  RunState state{&tables, &output};
  current_run = &state;
  std::set_new_handler(OnMemoryExhausted);
  const void* const frame = reinterpret_cast<const void*>(&RunFrame);
  platform::CatchInterruptions();
  try {
    Run(input_file_name, table_file_names, on_line, write_held_lines, make_part_handler, tables,
        output);
  } catch (const Interrupted&) {
    EndInterrupted(tables);
  } catch (const RunError& error) {
    Fail(error.kind(), error.message(), error.place(), tables, output);
  } catch (const std::bad_alloc&) {
    Fail(ErrorKind::MemoryError, "Out of memory", frame, tables, output);
  } catch (const std::length_error&) {
    Fail(ErrorKind::MemoryError, "Out of memory", frame, tables, output);
  } catch (const std::exception& error) {
    Fail(ErrorKind::GeneralError, error.what(), frame, tables, output);
  } catch (...) {
    Fail(ErrorKind::GeneralError, "Unknown error", frame, tables, output);
  }
  platform::ExitProcess(0);
}

namespace {

// A handler whose lines stand alone handles each part as it handles lines.
class IndependentLines : public PartHandler {
 public:
  explicit IndependentLines(const tablecore::OnLine& on_line) : on_line_(on_line) {}
  OnLineResult OnLine(std::string_view line, RunContext& context) override {
    return on_line_(line, context);
  }

 private:
  const tablecore::OnLine& on_line_;
};

}  // namespace

void RunFrameOnIndependentLines(const char* input_file_name,
                                std::initializer_list<const char*> table_file_names,
                                const OnLine& on_line) {
  RunFrame(input_file_name, table_file_names, on_line, {},
           [&on_line] { return std::make_unique<IndependentLines>(on_line); });
}

}  // namespace tablecore
