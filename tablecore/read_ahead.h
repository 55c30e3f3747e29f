// Reads a file's blocks one ahead, on a thread of its own, so that the
// operating system copies the next block while the current one is worked on.
// Only for regular files: a pipe or a device must not be read further than
// its reader asks, and a read of one may have to be cut short by an
// interruption, which only the main thread sees.
#ifndef TABLECORE_READ_AHEAD_H_
#define TABLECORE_READ_AHEAD_H_

#include <array>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "tablecore/platform.h"

namespace tablecore {

class ReadAhead {
 public:
  ReadAhead() = default;
  ~ReadAhead() { Stop(); }
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts reading the open file in blocks of block_size. False when no
  // thread or no memory for the blocks could be had; the caller then reads
  // for itself.
  [[nodiscard]] bool Start(platform::FileHandle file, std::size_t block_size);

  [[nodiscard]] bool running() const { return running_; }

  // Waits for the next block and gives its bytes, which stay the caller's
  // (to read and to change) until the next call; `*size` is 0 at the end of
  // the file. Returns the read's error code, 0 on success. The block before
  // goes back to the reading thread. After the end or an error, every
  // further call gives the same again.
  [[nodiscard]] int Next(char** data, std::size_t* size);

  // Ends the reading thread, after the read it may be in, and waits for it.
  void Stop();

 private:
  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
    int error = 0;
    bool filled = false;  // by the reading thread, not yet taken back
  };

  static void Run(void* self);
  void ReadBlocks();

  platform::FileHandle file_;
  std::size_t block_size_ = 0;
  std::array<Block, 2> blocks_;
  std::size_t next_block_ = 0;  // the block the caller takes next
  bool holding_ = false;        // the caller holds the other block
  bool finished_ = false;       // the caller has had the end or an error
  std::size_t final_size_ = 0;
  int final_error_ = 0;

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool running_ = false;
  platform::Thread thread_;
};

}  // namespace tablecore

#endif  // TABLECORE_READ_AHEAD_H_
