#include "tablecore/line_reader.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "tablecore/errors.h"
#include "tablecore/line_scan.h"

namespace tablecore {
namespace {

constexpr char kLineFeed = 0x0A;
constexpr char kCarriageReturn = 0x0D;
constexpr char kEndOfData = 0x1A;

// memmove for a run behind a dropped 0D; most such runs are the single 00
// byte between a line's 0D and its 0A, too short to be worth a call.
void MoveDown(char* to, const char* from, std::size_t count) {
  if (count > 16) {
    std::memmove(to, from, count);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
}

}  // namespace

LineReader::LineReader(std::size_t block_size)
    : block_size_(block_size), own_block_(new char[block_size]), block_(own_block_.get()) {
  assert(block_size > 0);
}

LineReader::~LineReader() {
  if (file_.IsOpen() && owns_file_) (void)platform::CloseFile(file_);
}

void LineReader::Open(const char* file_name) {
  platform::FileHandle file;
  if (const int code = platform::OpenForReading(file_name, &file, &opened_stamp_); code != 0) {
    RaiseFileError(code);
  }
  file_ = file;
  owns_file_ = true;
  block_ = own_block_.get();
  block_offset_ = next_ = end_ = 0;
  file_at_end_ = false;
}

void LineReader::OpenStandardInput() {
  file_ = platform::StandardInput();
  owns_file_ = false;
  opened_stamp_ = {};
  block_ = own_block_.get();
  block_offset_ = next_ = end_ = 0;
  file_at_end_ = false;
}

std::size_t LineReader::ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity) const {
  std::size_t got = 0;
  if (const int code = platform::ReadAt(file_, offset, buffer, capacity, &got); code != 0) {
    RaiseFileError(code);
  }
  return got;
}

bool LineReader::EndedAt1A() { return FillIfEmpty() && block_[next_] == kEndOfData; }

void LineReader::ReadBytes(char* bytes, std::size_t size, std::uint64_t offset) {
  block_ = bytes;
  block_offset_ = offset;
  next_ = 0;
  end_ = size;
  file_at_end_ = true;
}

void LineReader::ResumeAt(std::uint64_t offset) {
  assert(file_.IsOpen() && opened_stamp_.known);
  if (const int code = platform::SeekTo(file_, offset); code != 0) RaiseFileError(code);
  block_ = own_block_.get();
  block_offset_ = offset;
  next_ = end_ = 0;
  file_at_end_ = false;
}

bool LineReader::ChangedSinceOpen() const {
  platform::FileStamp now;
  if (const int code = platform::StampOfFile(file_, &now); code != 0) RaiseFileError(code);
  return now != opened_stamp_;
}

bool LineReader::FillIfEmpty() {
  if (next_ < end_) return true;
  if (file_at_end_) return false;
  std::size_t got = 0;
  if (const int code = platform::ReadSome(file_, block_, block_size_, &got); code != 0) {
    RaiseFileError(code);
  }
  block_offset_ += end_;
  next_ = 0;
  end_ = got;
  if (got == 0) file_at_end_ = true;
  return got > 0;
}

bool LineReader::AtEnd() { return !FillIfEmpty() || block_[next_] == kEndOfData; }

void LineReader::SkipByte() {
  if (!AtEnd()) ++next_;
}

std::string_view LineReader::ReadLine() {
  if (!FillIfEmpty()) return {};
  char* const block = block_;
  const std::size_t start = next_;
  // The line's bytes so far end at `kept`; behind a dropped 0D, the bytes
  // that follow are moved down to close the gap.
  std::size_t kept = next_;
  for (;;) {
    const std::size_t stop = next_ + FindLineControlByte({block + next_, end_ - next_});
    const std::size_t run = stop - next_;
    if (kept != next_) MoveDown(block + kept, block + next_, run);
    kept += run;
    next_ = stop;
    if (next_ == end_) return ReadLineAcrossBlocks({block + start, kept - start});
    if (LineEndsAtControlByte()) return {block + start, kept - start};
  }
}

bool LineReader::LineEndsAtControlByte() {
  const char special = block_[next_];
  if (special == kCarriageReturn) {
    // Dropped, with any 0D bytes behind it, and the line goes on.
    const std::size_t run = CountCarriageReturns({block_ + next_, end_ - next_});
    if (dropped_returns_ != nullptr) {
      for (std::size_t i = 0; i < run; ++i) dropped_returns_->push_back(Position() + i);
    }
    next_ += run;
    return false;
  }
  last_control_ = special;
  if (special == kLineFeed) ++next_;
  // A 1A stays unconsumed, so AtEnd() is true from now on.
  return true;
}

std::string_view LineReader::ReadLineAcrossBlocks(std::string_view head) {
  line_.assign(head);
  while (FillIfEmpty()) {
    const char* const block = block_;
    const std::size_t stop = next_ + FindLineControlByte({block + next_, end_ - next_});
    // Grown by half at a time rather than doubled: a line of many megabytes
    // then holds at most half as much again, and a moment of growth at most
    // two and a half times its size.
    const std::size_t needed = line_.size() + (stop - next_);
    if (needed > line_.capacity()) line_.reserve(std::max(needed, line_.capacity() / 2 * 3));
    line_.append(block + next_, stop - next_);
    next_ = stop;
    if (next_ < end_ && LineEndsAtControlByte()) break;
  }
  return line_;
}

void LineReader::Close() {
  const platform::FileHandle file = file_;
  file_ = {};
  if (!owns_file_) return;
  if (const int code = platform::CloseFile(file); code != 0) RaiseFileError(code);
}

}  // namespace tablecore
