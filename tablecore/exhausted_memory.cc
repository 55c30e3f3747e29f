#include "tablecore/exhausted_memory.h"

#include <array>
#include <cassert>
#include <mutex>

namespace tablecore {
namespace {

thread_local bool exhausted_memory_raises = false;

// What ends the run when memory runs out where it must not.
void (*end_run_on_exhausted_memory)() = nullptr;

// The work with helper threads that lives now.
std::mutex helper_threads_mutex;
std::array<HelperThreads*, 8> helper_threads{};

void StopEveryHelper() {
  const std::lock_guard<std::mutex> lock(helper_threads_mutex);
  for (HelperThreads* const threads : helper_threads) {
    if (threads != nullptr) threads->StopHelpers();
  }
}

void OnExhaustedMemory() {
  if (exhausted_memory_raises || end_run_on_exhausted_memory == nullptr) throw std::bad_alloc();
  StopEveryHelper();
  end_run_on_exhausted_memory();
  // end_run() does not return; should it, the allocation fails as usual.
  throw std::bad_alloc();
}

}  // namespace

ExhaustedMemoryHandler::ExhaustedMemoryHandler(void (*end_run)())
    : previous_(std::set_new_handler(OnExhaustedMemory)),
      previous_end_run_(end_run_on_exhausted_memory) {
  end_run_on_exhausted_memory = end_run;
}

ExhaustedMemoryHandler::~ExhaustedMemoryHandler() {
  end_run_on_exhausted_memory = previous_end_run_;
  std::set_new_handler(previous_);
}

bool ExhaustedMemoryRaises() { return exhausted_memory_raises; }

RaiseOnExhaustedMemory::RaiseOnExhaustedMemory() : was_raising_(exhausted_memory_raises) {
  exhausted_memory_raises = true;
}

RaiseOnExhaustedMemory::~RaiseOnExhaustedMemory() { exhausted_memory_raises = was_raising_; }

void HelperThreads::Register() {
  const std::lock_guard<std::mutex> lock(helper_threads_mutex);
  for (HelperThreads*& slot : helper_threads) {
    if (slot == nullptr) {
      slot = this;
      return;
    }
  }
  // More at once than the program ever makes: a fault of the program.
  assert(false && "too many helper thread groups at once");
}

void HelperThreads::Unregister() {
  const std::lock_guard<std::mutex> lock(helper_threads_mutex);
  for (HelperThreads*& slot : helper_threads) {
    if (slot == this) slot = nullptr;
  }
}

}  // namespace tablecore
