// Test fixtures that only POSIX systems have: named pipes that hold a run
// at a known point, and a look at whether a process waits.
#ifndef TABLECORE_TESTING_POSIX_FIXTURES_H_
#define TABLECORE_TESTING_POSIX_FIXTURES_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tablecore/testing/program_runner.h"
#include "tablecore/testing/tested_program.h"

namespace tablecore::testing {

// A named pipe in a scratch directory, held open by the test for reading and
// writing, so that a program can open it as its data file without waiting
// and reads what the test writes, as it comes, until the test closes it.
class Fifo {
 public:
  Fifo(const ScratchDir& dir, std::string_view name);
  ~Fifo();
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  // Writes all bytes; waits while the pipe is full.
  void Write(std::string_view bytes);
  // The same, but stops once the program has ended, as one that fails
  // before reading all its data does.
  void WriteWhileRead(std::string_view bytes, int pid);
  // Waits until the program has read everything written and waits for more.
  void WaitUntilDrained(int pid);
  // Waits until the pipe holds at least `bytes` that the program wrote and
  // nobody has read yet (used as a table, it holds the program up once
  // full).
  void WaitUntilHolding(std::size_t bytes, int pid);
  // Reads what the program writes into the pipe (used as a table) until
  // the program has ended.
  [[nodiscard]] std::string ReadUntilEnded(int pid);
  // The end of the data for the program.
  void Close();

 private:
  static constexpr int kNoProgram = -1;
  // Writes until all bytes are written or, unless pid is kNoProgram, the
  // program has ended.
  void WriteUntilEnded(std::string_view bytes, int pid);

  int fd_ = -1;
};

// The test's thread, and so every program it starts, runs on the first
// `count` processors of its affinity mask until this goes, and then on those
// it had before, as `taskset` would run a program.
class NarrowedAffinity {
 public:
  explicit NarrowedAffinity(int count);
  ~NarrowedAffinity();
  NarrowedAffinity(const NarrowedAffinity&) = delete;
  NarrowedAffinity& operator=(const NarrowedAffinity&) = delete;
  // False when the mask could not be read or narrowed.
  [[nodiscard]] bool narrowed() const { return narrowed_; }

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
  bool narrowed_ = false;
};

// Waits until the process sleeps (waits for input, say); fails the test
// after ten seconds.
void WaitUntilAsleep(int pid);

// Waits until the process sleeps or has ended, whichever it comes to.
void WaitUntilAsleepOrEnded(int pid);

// True when the dynamic loader could not even start the program under its
// address-space limit: nothing the program itself can report.
[[nodiscard]] bool NotLoaded(const RunResult& result);

// The least address-space limit, from 1 MiB upwards in steps of 64 KiB,
// under which the program starts in dir; 64 MiB when none below that does.
[[nodiscard]] unsigned long long LeastStartingAddressSpace(const TestedProgram& program,
                                                           const ScratchDir& dir);

// Runs the program in dir under every address-space limit from the least
// it starts in up to `span` bytes more, in steps of `step`, and hands each
// run the loader started to check(), which tells whether the run
// completed (else it reported). Both kinds of end must come up.
void RunUnderEveryAddressSpaceLimit(const TestedProgram& program, const ScratchDir& dir,
                                    unsigned long long span, unsigned long long step,
                                    const std::function<bool(const RunResult&)>& check);

}  // namespace tablecore::testing

#endif  // TABLECORE_TESTING_POSIX_FIXTURES_H_
