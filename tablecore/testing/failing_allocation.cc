// The test program's own allocator: the global operator new and delete on
// malloc and free, with each allocation counted while faults are armed and
// the one chosen failing. A failed allocation raises std::bad_alloc, as the
// frame's handler does where a run can go on without the memory; where it
// cannot, the frame ends the process from inside the allocator in a real
// run instead, with the same report and tables, which the end-to-end tests
// under address-space limits check.
#include <cstdlib>
#include <new>

#include "tablecore/platform_faults.h"

namespace {

void* Allocate(std::size_t size) {
  if (tablecore::platform::faults::ShouldFail(tablecore::platform::faults::Call::kAllocation)) {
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
