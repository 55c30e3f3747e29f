#include "tablecore/run_frame.h"

#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tablecore/errors.h"
#include "tablecore/exhausted_memory.h"
#include "tablecore/line_reader.h"
#include "tablecore/line_writer.h"
#include "tablecore/ordered_jobs.h"
#include "tablecore/parallel_lines.h"
#include "tablecore/platform.h"

namespace tablecore {
namespace {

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

// Stops the run before any table is created or emptied when two of its files
// that exist already are one file (by a symbolic or a hard link), or when
// standard output or error writes into one of them: emptying a table would
// empty the data, two tables would overwrite each other, or console text
// would land in a table. The names are given as the program has them, the
// data file first. When standard error writes into one of them,
// *report_goes_nowhere becomes true before the error is raised: the report
// of it then goes nowhere, so that it cannot land in a table.
void CheckDistinctFiles(const char* input_file_name,
                        std::initializer_list<const char*> table_file_names,
                        bool* report_goes_nowhere) {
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
  *report_goes_nowhere = error_file != nullptr;

  const auto raise_same = [](std::string_view first, std::string_view second) {
    RaiseError(ErrorKind::GeneralError,
               "'" + std::string(first) + "' and '" + std::string(second) + "' are the same file");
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

// Interruptions are looked at between lines and between the steps of a run.
// One that comes while a read waits (for a pipe, say) cuts the read short.
void ThrowIfInterrupted() {
  if (platform::PendingInterruption() != 0) throw Interrupted{};
}

// What the failure path needs of a run: the tables, the console text held
// back, and whether a report must go nowhere (see CheckDistinctFiles).
struct RunOutputs {
  std::vector<LineWriter> tables;
  StandardOutput output;
  bool report_goes_nowhere = false;
};

// The steps of a run up to the exit, in their order. Any error is raised
// out of them, with the files left as they are.
class Run {
 public:
  Run(const char* input_file_name, std::initializer_list<const char*> table_file_names,
      const ConverterHandlers& handlers, const FrameSettings& settings, RunOutputs& outputs)
      : input_file_name_(input_file_name),
        table_file_names_(table_file_names),
        handlers_(handlers),
        settings_(settings),
        outputs_(outputs) {}

  // Creates or empties every table, once no two files of the run are one.
  void MakeTables() {
    CheckDistinctFiles(input_file_name_, table_file_names_, &outputs_.report_goes_nowhere);
    outputs_.tables = std::vector<LineWriter>(table_file_names_.size());
    // Interrupted before the first table is emptied, every table keeps what
    // it held; once one is emptied, all are, so that they hold the same
    // number of lines whenever the interruption is honoured.
    ThrowIfInterrupted();
    std::size_t index = 0;
    for (const char* name : table_file_names_) {
      outputs_.tables[index].Create(name);
      outputs_.tables[index].WriteBom();
      ++index;
    }
    ThrowIfInterrupted();
  }

  // Opens the data file and hands every line to the handlers, up to the end
  // of the data or a Stop.
  void ReadLines() {
    reader_.emplace();
    reader_->Open(input_file_name_);
    ThrowIfInterrupted();
    RunContext context(outputs_.tables, counter_);
    if (ReadInParts(context)) return;
    reader_->ForEachLine([&](std::string_view line) {
      if (handlers_.handle_line(line, context) == OnLineResult::Stop) return false;
      ThrowIfInterrupted();
      return true;
    });
  }

  // Prints the closing line, closes the files and waits for Enter.
  void Finish() {
    ThrowIfInterrupted();
    // Another program truncated or rewrote the data under the run: the
    // tables would silently miss records.
    if (reader_->ChangedSinceOpen()) {
      RaiseError(ErrorKind::GeneralError,
                 "'" + std::string(input_file_name_) + "' changed while it was read");
    }
    // A fresh test decides: a loop left by Stop at the end of the data still
    // finished.
    outputs_.output.Print(ClosingLine(reader_->AtEnd(), counter_));
    reader_->Close();
    for (LineWriter& table : outputs_.tables) table.Close();
    // The tables are complete: from here on an interruption just ends the
    // program.
    platform::ReleaseInterruptions();
    ThrowIfInterrupted();
    WaitForEnter();
    outputs_.output.Flush();
  }

 private:
  // Hands the lines of a large data file that has a size to helper threads,
  // in parts. True when the lines are all handled, with the reader just
  // after the last one; false when the reader is to go on from where it
  // stands.
  bool ReadInParts(RunContext& context) {
    if (!handlers_.make_part_handler && !handlers_.independent_lines) return false;
    const platform::FileStamp& stamp = reader_->opened_stamp();
    if (!stamp.known || stamp.size < settings_.least_size_for_parts) return false;
    ParallelLines::Options options;
    options.helpers = settings_.helpers.value_or(HelpersForProcessors());
    options.part_size = settings_.part_size;
    options.longest_overrun = settings_.part_size;
    ParallelLines::Outcome outcome{};
    {
      // The parts give back their threads and storage before the
      // one-thread reader goes on.
      const LineHandler& handle_line = handlers_.handle_line;
      ParallelLines parts(reader_->file(), stamp.size,
                          handlers_.independent_lines
                              ? PartHandlerMaker([&] { return MakeIndependentPart(handle_line); })
                              : handlers_.make_part_handler,
                          outputs_.tables.size(), options);
      outcome = parts.Run(context, ThrowIfInterrupted);
    }
    reader_->ResumeAt(outcome.position);
    return outcome.end != ParallelLines::Outcome::End::kLeftOff;
  }

  const char* input_file_name_;
  std::initializer_list<const char*> table_file_names_;
  const ConverterHandlers& handlers_;
  const FrameSettings& settings_;
  RunOutputs& outputs_;
  // Made once the tables are, so that its memory is taken after them.
  std::optional<LineReader> reader_;
  RecordCounter counter_;
};

// Ends the program after an interruption the way the interruption would
// have ended it, but with every byte appended to a table in its file, as on
// the failure path; nothing is printed. Nothing here allocates.
[[noreturn]] void EndInterrupted(std::vector<LineWriter>& tables) noexcept {
  for (LineWriter& table : tables) table.FlushIgnoringErrors();
  platform::EndByInterruption(platform::PendingInterruption());
}

// Reports the error; returns the exit status. Nothing here allocates, so
// that an exhausted memory is reported like any other error.
int Fail(ErrorKind kind, std::string_view message, const void* place,
         RunOutputs& outputs) noexcept {
  // An error that an interruption caused (a read it cut short) or that
  // came after it is no error of the run.
  if (platform::PendingInterruption() != 0) EndInterrupted(outputs.tables);
  // Every byte already appended to a table reaches its file, so a table
  // holds whole lines after any error.
  for (LineWriter& table : outputs.tables) table.FlushIgnoringErrors();
  outputs.output.FlushIgnoringErrors();
  char program[256];
  const std::size_t program_size = platform::ProgramFileName(program, sizeof program);
  char report[kReportBufferSize];
  const std::string_view text = FormatErrorReportInto({ErrorKindName(kind),
                                                       {program, program_size},
                                                       platform::ImageOffset(place),
                                                       message,
                                                       platform::StandardErrorIsConsole()},
                                                      std::span(report));
  if (!outputs.report_goes_nowhere) (void)platform::WriteStandardError(text);
  return 1;
}

// Where the frame raises what it raises itself (exhausted memory, an error
// of no kind of the run's), for the report's offset.
const void* FramePlace() { return reinterpret_cast<const void*>(&RunFrame); }

// The run whose failure path ends the process when memory runs out where
// the run cannot go on without it.
RunOutputs* run_outputs = nullptr;

[[noreturn]] void EndRunOnExhaustedMemory() {
  platform::ExitProcess(Fail(ErrorKind::MemoryError, "Out of memory", FramePlace(), *run_outputs));
}

}  // namespace

int RunFrame(const char* input_file_name, std::initializer_list<const char*> table_file_names,
             const ConverterHandlers& handlers, const FrameSettings& settings) {
  platform::PrepareProcess();
  // Every step of the run, its first allocation included, is inside the
  // failure path: whatever is raised ends in a report and exit status 1,
  // once the step has unwound (and so stopped its helper threads).
  RunOutputs outputs;
  const void* const frame = FramePlace();
  struct CurrentRun {
    explicit CurrentRun(RunOutputs* outputs) : previous(run_outputs) { run_outputs = outputs; }
    ~CurrentRun() { run_outputs = previous; }
    RunOutputs* previous;
  } current_run(&outputs);
  const ExhaustedMemoryHandler exhausted_memory(EndRunOnExhaustedMemory);
  platform::CatchInterruptions();
  try {
    Run run(input_file_name, table_file_names, handlers, settings, outputs);
    run.MakeTables();
    run.ReadLines();
    run.Finish();
    return 0;
  } catch (const Interrupted&) {
    EndInterrupted(outputs.tables);
  } catch (const RunError& error) {
    return Fail(error.kind(), error.message(), error.place(), outputs);
  } catch (const std::bad_alloc&) {
    return Fail(ErrorKind::MemoryError, "Out of memory", frame, outputs);
  } catch (const std::length_error&) {
    return Fail(ErrorKind::MemoryError, "Out of memory", frame, outputs);
  } catch (const std::exception& error) {
    return Fail(ErrorKind::GeneralError, error.what(), frame, outputs);
  } catch (...) {
    return Fail(ErrorKind::GeneralError, "Unknown error", frame, outputs);
  }
}

}  // namespace tablecore
