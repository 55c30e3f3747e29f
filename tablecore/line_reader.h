// Cuts a data file into lines by byte rules: a line runs to the next 0A
// byte, every 0D byte is dropped wherever it stands, and a 1A byte ends the
// data. The file is read ahead in large blocks; the block size has no effect
// on any result.
#ifndef TABLECORE_LINE_READER_H_
#define TABLECORE_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "tablecore/platform.h"

namespace tablecore {

class LineReader {
 public:
  static constexpr std::size_t kDefaultBlockSize = 1 << 20;

  explicit LineReader(std::size_t block_size = kDefaultBlockSize);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens an existing file; raises FileError.
  void Open(const char* file_name);

  // Reads these bytes as the whole data instead of a file. Its 0D bytes are
  // squeezed out in place, so the bytes must stay writable and in place
  // while lines are read.
  void ReadBytes(char* bytes, std::size_t size);

  // For a file that has a size: reading goes on from the byte at `offset`,
  // with nothing buffered. Raises FileError.
  void ResumeAt(std::uint64_t offset);

  // Where the next byte to consume stands in the data.
  [[nodiscard]] std::uint64_t Position() const { return block_offset_ + next_; }

  // The open file, for reading it elsewhere as well.
  [[nodiscard]] platform::FileHandle file() const { return file_; }
  // The file's size when it was opened, and whether it has one.
  [[nodiscard]] const platform::FileStamp& opened_stamp() const { return opened_stamp_; }

  // The reading loop of every converter. One byte is skipped (the first
  // byte of the byte-order mark); then, until the data ends, one more byte
  // is skipped (the mark's second byte, or the 00 behind a line's 0A) and a
  // line is read and handed to on_line(std::string_view). The view stays
  // valid until on_line returns. The loop ends early when on_line returns
  // false. Raises FileError.
  template <typename OnLine>
  void ForEachLine(OnLine&& on_line) {
    SkipByte();
    while (!AtEnd()) {
      SkipByte();
      if (!on_line(ReadLine())) return;
    }
  }

  // True when no byte is left or the next byte is 1A. Consumes nothing, but
  // may read the next block (and so raise FileError).
  [[nodiscard]] bool AtEnd();

  // True when the file is no longer as it was opened: another program
  // truncated or rewrote it meanwhile. Always false for files that carry no
  // size or time (pipes, devices). Raises FileError.
  [[nodiscard]] bool ChangedSinceOpen() const;

  // Closes the file; raises FileError.
  void Close();

 private:
  // Makes sure a byte is buffered unless the file is at its end.
  [[nodiscard]] bool FillIfEmpty();
  // Consumes and discards the next byte, unless AtEnd().
  void SkipByte();
  // Reads the next line. A line that lies within the block is handed out
  // where it stands, its 0D bytes squeezed out in place; only a line that
  // runs past the block's end is copied.
  std::string_view ReadLine();
  // Reads on from the end of the block: head is the line so far.
  std::string_view ReadLineAcrossBlocks(std::string_view head);
  // Consumes the control byte at next_: a run of 0D is dropped and the line
  // goes on (false); a 0A is taken, a 1A left, and the line ends (true).
  [[nodiscard]] bool LineEndsAtControlByte();

  platform::FileHandle file_;
  platform::FileStamp opened_stamp_;
  std::size_t block_size_;
  std::unique_ptr<char[]> own_block_;
  // The block being read: own_block_, or the bytes given to ReadBytes.
  char* block_;
  std::uint64_t block_offset_ = 0;  // where block_ starts in the data
  std::size_t next_ = 0;            // first unconsumed byte in block_
  std::size_t end_ = 0;             // end of the valid bytes in block_
  bool file_at_end_ = false;
  std::string line_;  // a line that runs past a block's end
};

}  // namespace tablecore

#endif  // TABLECORE_LINE_READER_H_
