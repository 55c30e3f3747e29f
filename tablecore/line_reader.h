// Cuts a data file into lines by byte rules: a line runs to the next 0A
// byte, every 0D byte is dropped wherever it stands, and a 1A byte ends the
// data. The file is read ahead in large blocks; the block size has no effect
// on any result.
#ifndef TABLECORE_LINE_READER_H_
#define TABLECORE_LINE_READER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

  // Reads standard input, which Close and the destructor leave open for
  // the rest of the program.
  void OpenStandardInput();

  // Reads these bytes as the whole data instead of a file. Its 0D bytes are
  // squeezed out in place, so the bytes must stay writable and in place
  // while lines are read. Positions count from `offset`: the bytes stand
  // there in a larger whole.
  void ReadBytes(char* bytes, std::size_t size, std::uint64_t offset = 0);

  // The size of the open file when it was opened, for a file that has one
  // (not a pipe or a device, nor bytes given to ReadBytes).
  [[nodiscard]] std::optional<std::uint64_t> FileSize() const {
    if (!file_.IsOpen() || !opened_stamp_.known) return std::nullopt;
    return opened_stamp_.size;
  }

  // For a file that has a size: reading goes on from the byte at `offset`,
  // with nothing buffered. Raises FileError.
  void ResumeAt(std::uint64_t offset);

  // Reads up to `capacity` bytes of the open file from `offset` on, without
  // moving the reading of lines, for a file that has a size; any thread may
  // call it at any time. Returns the number read, 0 only at the end of the
  // file. Raises FileError.
  [[nodiscard]] std::size_t ReadAt(std::uint64_t offset, char* buffer, std::size_t capacity) const;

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

  // Where a line stood in the data, for a reader that must relate lines to
  // the bytes of the file: the byte skipped in front of the line, the line's
  // own bytes from `start` to `end` (0D bytes dropped from them), and
  // whether a 0A ended it (at end - 1) rather than a 1A or the end of the
  // data.
  struct LineTrace {
    std::uint64_t lead = 0;
    unsigned char lead_byte = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool ended_by_line_feed = false;
    // The byte at `end`, the next one after the line (a 1A included), or -1
    // at the end of the file.
    int next_byte = -1;
  };

  // The same loop as ForEachLine, with the first byte skipped handed to
  // on_first(int) (-1 when there is none) and each line handed to
  // on_line(std::string_view, const LineTrace&) with its place.
  template <typename OnFirst, typename OnLine>
  void ForEachTracedLine(OnFirst&& on_first, OnLine&& on_line) {
    on_first(AtEnd() ? -1 : static_cast<unsigned char>(block_[next_]));
    SkipByte();
    LineTrace trace;
    while (!AtEnd()) {
      trace.lead = Position();
      trace.lead_byte = static_cast<unsigned char>(block_[next_]);
      SkipByte();
      trace.start = Position();
      last_control_ = 0;
      std::string_view line = ReadLine();
      trace.end = Position();
      trace.ended_by_line_feed = last_control_ == 0x0A;
      if (next_ == end_ && !file_at_end_) {
        // The next byte is in the next block, which replaces this one: the
        // line is kept first.
        if (line.data() != line_.data()) line = line_.assign(line);
        static_cast<void>(FillIfEmpty());
      }
      trace.next_byte = next_ < end_ ? static_cast<unsigned char>(block_[next_]) : -1;
      if (!on_line(line, trace)) return;
    }
  }

  // True when no byte is left or the next byte is 1A. Consumes nothing, but
  // may read the next block (and so raise FileError).
  [[nodiscard]] bool AtEnd();

  // True when the file is no longer as it was opened: another program
  // truncated or rewrote it meanwhile. Always false for files that carry no
  // size or time (pipes, devices). Raises FileError.
  [[nodiscard]] bool ChangedSinceOpen() const;

  // While set, the place in the data of every 0D byte that the lines drop
  // is appended to `places`, for a reader that must tell which bytes a line
  // lost. Null stops it.
  void RecordDroppedReturns(std::vector<std::uint64_t>* places) { dropped_returns_ = places; }

  // After AtEnd() is true: whether the data ended at a 1A byte rather than at
  // the end of the file.
  [[nodiscard]] bool EndedAt1A();

  // Hands every byte not read yet, from the current position to the end of
  // the file (1A bytes included), to on_bytes(std::string_view), a block at
  // a time. Raises FileError.
  template <typename OnBytes>
  void ReadRest(OnBytes&& on_bytes) {
    while (FillIfEmpty()) {
      on_bytes(std::string_view(block_ + next_, end_ - next_));
      next_ = end_;
    }
  }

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
  // False for standard input, which is not the reader's to close.
  bool owns_file_ = true;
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
  std::vector<std::uint64_t>* dropped_returns_ = nullptr;
  // The control byte that ended the last line read: 0A, 1A, or 0 at the end.
  char last_control_ = 0;
};

}  // namespace tablecore

#endif  // TABLECORE_LINE_READER_H_
