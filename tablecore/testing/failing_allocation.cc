// The test program's own allocator: the global operator new and delete on
// malloc and free, with each allocation counted while faults are armed and
// the one chosen failing: by raising std::bad_alloc at once, so that a run
// inside the test program unwinds and returns, or through the new-handler,
// as the system's allocator fails (where the run cannot go on, the frame's
// handler then ends the process).
#include <cstdlib>
#include <new>

#include "tablecore/platform_faults.h"

namespace {

namespace faults = tablecore::platform::faults;

void* Allocate(std::size_t size) {
  if (faults::ShouldFail(faults::Call::kAllocation)) {
    if (faults::HowAllocationsFail() == faults::AllocationFailure::kThroughHandler) {
      if (const std::new_handler handler = std::get_new_handler()) handler();
    }
    throw std::bad_alloc();
  }
  for (;;) {
    if (void* const memory = std::malloc(size == 0 ? 1 : size)) return memory;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* AllocateOrNull(std::size_t size) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
