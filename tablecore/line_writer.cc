#include "tablecore/line_writer.h"

#include <cassert>
#include <cstring>
#include <utility>

#include "tablecore/byte_strings.h"
#include "tablecore/errors.h"

namespace tablecore {

LineWriter::LineWriter(std::size_t buffer_size) : buffer_(buffer_size) {
  assert(buffer_size > 0 && buffer_size % 128 == 0);
}

LineWriter::~LineWriter() {
  if (file_.IsOpen()) (void)platform::CloseFile(file_);
}

void LineWriter::Create(const char* file_name) {
  platform::FileHandle file;
  if (const int code = platform::CreateForWriting(file_name, &file); code != 0) {
    RaiseFileError(code);
  }
  file_ = file;
  filled_ = 0;
}

// Every failed write of a full or final buffer is raised from this one
// place, so that the report's offset is the same whichever kind of append
// filled the buffer.
#if defined(_MSC_VER)
__declspec(noinline)
#else
__attribute__((noinline))
#endif
    void LineWriter::FlushBuffer() {
  if (holding_) {
    buffer_.Grow(2 * buffer_.capacity(), filled_);
    return;
  }
  const std::size_t size = filled_;
  // A buffer whose write failed is dropped all the same.
  filled_ = 0;
  if (const int code = platform::WriteAll(file_, buffer_.data(), size); code != 0) {
    RaiseFileError(code);
  }
}

void LineWriter::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t room = buffer_.capacity() - filled_;
    const std::size_t take = bytes.size() < room ? bytes.size() : room;
    std::memcpy(buffer_.data() + filled_, bytes.data(), take);
    filled_ += take;
    bytes.remove_prefix(take);
    if (filled_ == buffer_.capacity()) FlushBuffer();
  }
}

void LineWriter::WriteWide(std::u16string_view text) {
  while (!text.empty()) {
    const std::size_t room = (buffer_.capacity() - filled_) / 2;
    if (room == 0) {
      // One byte left in the buffer: this code unit straddles the flush.
      const char pair[2] = {static_cast<char>(text[0] & 0xFF), static_cast<char>(text[0] >> 8)};
      Write({pair, 2});
      text.remove_prefix(1);
      continue;
    }
    const std::size_t take = text.size() < room ? text.size() : room;
    CopyUtf16Le(text.substr(0, take), buffer_.data() + filled_);
    filled_ += 2 * take;
    text.remove_prefix(take);
    if (filled_ == buffer_.capacity()) FlushBuffer();
  }
}

void LineWriter::WriteBom() { Write({"\xFF\xFE", 2}); }

void LineWriter::WriteLineEnd() { Write(kLineEnd); }

void LineWriter::Close() {
  if (filled_ > 0) FlushBuffer();
  const platform::FileHandle file = file_;
  file_ = {};
  if (const int code = platform::CloseFile(file); code != 0) RaiseFileError(code);
}

void LineWriter::FlushIgnoringErrors() noexcept {
  if (!file_.IsOpen() || filled_ == 0) return;
  (void)platform::WriteAll(file_, buffer_.data(), filled_);
  filled_ = 0;
}

}  // namespace tablecore
