// What a run does when memory runs out.
//
// Most of a run cannot go on without the memory it asks for. There an
// allocation that fails ends the run at once, from inside the allocator,
// with the report "Out of memory": memory may be exhausted so far that not
// even the exception for it could be made. Before that, every helper thread
// is stopped and joined, so that the process never ends while a helper is
// inside a call.
//
// Work that takes memory only to go faster (the parts read on helper
// threads) takes it while a RaiseOnExhaustedMemory lives, or through
// TryTakingMemory: there a failed allocation raises std::bad_alloc, which
// the work catches, going on without that memory, as one thread does. A
// helper's job always runs so: its thread owns no file, and its errors go
// back with the job.
#ifndef TABLECORE_EXHAUSTED_MEMORY_H_
#define TABLECORE_EXHAUSTED_MEMORY_H_

#include <new>

namespace tablecore {

// Installs the handling above for as long as it lives: end_run() reports
// the error and ends the process; it is called with every helper stopped.
// The handler that was installed before comes back afterwards.
class ExhaustedMemoryHandler {
 public:
  explicit ExhaustedMemoryHandler(void (*end_run)());
  ~ExhaustedMemoryHandler();
  ExhaustedMemoryHandler(const ExhaustedMemoryHandler&) = delete;
  ExhaustedMemoryHandler& operator=(const ExhaustedMemoryHandler&) = delete;

 private:
  std::new_handler previous_;
  void (*previous_end_run_)();
};

// True on this thread while a failed allocation raises std::bad_alloc.
[[nodiscard]] bool ExhaustedMemoryRaises();

class RaiseOnExhaustedMemory {
 public:
  RaiseOnExhaustedMemory();
  ~RaiseOnExhaustedMemory();
  RaiseOnExhaustedMemory(const RaiseOnExhaustedMemory&) = delete;
  RaiseOnExhaustedMemory& operator=(const RaiseOnExhaustedMemory&) = delete;

 private:
  bool was_raising_;
};

// Runs take() with exhausted memory raised; false when an allocation in it
// failed. What take() holds when it fails must be left so that the caller
// can still use or release it.
template <typename Take>
[[nodiscard]] bool TryTakingMemory(Take&& take) {
  try {
    const RaiseOnExhaustedMemory raising;
    take();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Work with helper threads, which the end of a run on exhausted memory
// stops and joins first, from the thread whose allocation failed. The work
// registers once it can be stopped (fully made) and unregisters before it
// goes; at most a few are registered at once.
class HelperThreads {
 public:
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;

  // Stops and joins every helper; a helper on a job finishes it first.
  // Must not allocate; a second call does nothing.
  virtual void StopHelpers() noexcept = 0;

 protected:
  HelperThreads() = default;
  ~HelperThreads() = default;
  void Register();
  void Unregister();
};

}  // namespace tablecore

#endif  // TABLECORE_EXHAUSTED_MEMORY_H_
