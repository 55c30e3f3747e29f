// Storage for bytes that grows, keeping what it holds: the table lines a
// part makes, and the bytes it reads.
#ifndef TABLECORE_BYTE_BUFFER_H_
#define TABLECORE_BYTE_BUFFER_H_

#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

namespace tablecore {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(std::size_t capacity)
      : bytes_(new char[capacity]), capacity_(capacity) {}

  [[nodiscard]] char* data() { return bytes_.get(); }
  [[nodiscard]] const char* data() const { return bytes_.get(); }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }

  // Makes room for `capacity` bytes when it has less, keeping the first
  // `kept` bytes. Raises std::bad_alloc, leaving the buffer as it was.
  void Grow(std::size_t capacity, std::size_t kept) {
    assert(kept <= capacity_);
    if (capacity <= capacity_) return;
    std::unique_ptr<char[]> bytes(new char[capacity]);
    if (kept > 0) std::memcpy(bytes.get(), bytes_.get(), kept);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  // Gives the storage back.
  void Release() {
    bytes_.reset();
    capacity_ = 0;
  }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
};

}  // namespace tablecore

#endif  // TABLECORE_BYTE_BUFFER_H_
