// Appends byte strings unchanged to a table file, through a buffer whose size
// is a multiple of 128 bytes: bytes reach the file in whole buffers while the
// table is written, and the rest when it is closed.
#ifndef TABLECORE_LINE_WRITER_H_
#define TABLECORE_LINE_WRITER_H_

#include <cassert>
#include <cstddef>
#include <memory>
#include <string_view>

#include "tablecore/byte_buffer.h"
#include "tablecore/platform.h"

namespace tablecore {

class LineWriter {
 public:
  static constexpr std::size_t kDefaultBufferSize = 64 * 1024;
  // The line break of a table: CR LF in UTF-16LE.
  static constexpr std::string_view kLineEnd{"\x0D\x00\x0A\x00", 4};

  // buffer_size must be a positive multiple of 128.
  explicit LineWriter(std::size_t buffer_size = kDefaultBufferSize);
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Creates the file or empties it; raises FileError.
  void Create(const char* file_name);

  // Appends bytes; raises FileError when a full buffer cannot be written.
  void Write(std::string_view bytes);
  // Appends UTF-16 code units, low byte first.
  void WriteWide(std::u16string_view text);
  void WriteBom();      // FF FE
  void WriteLineEnd();  // kLineEnd

  // Writes what is still buffered and closes the file; raises FileError.
  void Close();

  // For the failure path: writes what is still buffered, ignoring errors,
  // and leaves the file open.
  void FlushIgnoringErrors() noexcept;

  [[nodiscard]] bool IsOpen() const { return file_.IsOpen(); }

  // Makes a writer with no file keep every byte appended, its buffer
  // growing as needed, until they are taken with Held() and let go with
  // ClearHeld(): table lines made on a helper thread, to be written to the
  // table later, in order. It starts with the storage it has, or with
  // storage for `capacity` bytes. Growing raises std::bad_alloc.
  void HoldInMemory() {
    assert(!file_.IsOpen());
    holding_ = true;
  }
  void HoldInMemory(std::size_t capacity) {
    assert(!file_.IsOpen());
    buffer_ = ByteBuffer(capacity);
    filled_ = 0;
    holding_ = true;
  }
  [[nodiscard]] std::string_view Held() const { return {buffer_.data(), filled_}; }
  // The bytes of storage taken for them.
  [[nodiscard]] std::size_t HeldStorage() const { return buffer_.capacity(); }
  void ClearHeld() { filled_ = 0; }

 private:
  void FlushBuffer();

  platform::FileHandle file_;
  ByteBuffer buffer_;
  std::size_t filled_ = 0;
  bool holding_ = false;
};

}  // namespace tablecore

#endif  // TABLECORE_LINE_WRITER_H_
