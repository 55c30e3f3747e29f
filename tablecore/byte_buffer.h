// Storage for bytes that grows, keeping what it holds: a table's buffer,
// the table lines a part makes, and the bytes it reads. Its memory is taken
// from the system in whole pages and given back to it when the buffer
// grows or goes, so that the parts' storage, once released, is the
// system's again, not the allocator's.
#ifndef TABLECORE_BYTE_BUFFER_H_
#define TABLECORE_BYTE_BUFFER_H_

#include <cstddef>

namespace tablecore {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  // Raises std::bad_alloc (or ends the run, as any allocation does).
  explicit ByteBuffer(std::size_t capacity);
  ~ByteBuffer();
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  [[nodiscard]] char* data() { return bytes_; }
  [[nodiscard]] const char* data() const { return bytes_; }
  [[nodiscard]] std::size_t capacity() const { return capacity_; }

  // Makes room for `capacity` bytes when it has less, keeping the first
  // `kept` bytes. Raises std::bad_alloc (or ends the run, as any allocation
  // does), leaving the buffer as it was.
  void Grow(std::size_t capacity, std::size_t kept);

 private:
  void Release();

  char* bytes_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace tablecore

#endif  // TABLECORE_BYTE_BUFFER_H_
