/*
 * Grows a byte store on the platform's page memory: the constructor and Grow take fresh blocks
 * through TakeBytes, and moves hand over the pointer and capacity, leaving the source null with
 * capacity 0.
 */
#include "tablecore/byte_buffer.h"

#include <cassert>
#include <cstring>
#include <new>
#include <utility>

#include "tablecore/platform.h"

namespace tablecore {
namespace {

// Memory from the system, with the allocator's handling of a failure: the
// new-handler decides whether the failure raises or ends the run.
char* TakeBytes(std::size_t size) {
  // Retries until memory comes or the new-handler raises or ends the run; with no handler set it
  // raises std::bad_alloc.
  for (;;) {
    if (void* const memory = platform::TakeMemory(size)) return static_cast<char*>(memory);
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

ByteBuffer::ByteBuffer(std::size_t capacity) : bytes_(TakeBytes(capacity)), capacity_(capacity) {}

ByteBuffer::~ByteBuffer() { Release(); }

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : bytes_(std::exchange(other.bytes_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    bytes_ = std::exchange(other.bytes_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void ByteBuffer::Grow(std::size_t capacity, std::size_t kept) {
  assert(kept <= capacity_);
  if (capacity <= capacity_) return;
  char* const bytes = TakeBytes(capacity);
  if (kept > 0) std::memcpy(bytes, bytes_, kept);
  // The old block goes only after the new one is taken and filled, so a failing TakeBytes leaves
  // the buffer unchanged.
  Release();
  bytes_ = bytes;
  capacity_ = capacity;
}

void ByteBuffer::Release() {
  platform::GiveBackMemory(bytes_, capacity_);
  bytes_ = nullptr;
  capacity_ = 0;
}

}  // namespace tablecore
