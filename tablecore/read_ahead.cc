/*
 * Reads a file ahead through two blocks that the reading thread and the caller pass back and forth
 * in turn, 0, 1, 0 and so on. Each block's filled flag, under mutex_ with changed_, says whose it
 * is. Next hands the previously given block back only on the following call. Stop sets stopping_,
 * wakes the thread and joins it.
 */
#include "tablecore/read_ahead.h"

#include <new>

namespace tablecore {

bool ReadAhead::Start(platform::FileHandle file, std::size_t block_size) {
  file_ = file;
  block_size_ = block_size;
  for (Block& block : blocks_) {
    block.bytes.reset(new (std::nothrow) char[block_size]);
    if (block.bytes == nullptr) {
      // Frees any block already allocated, so a failed Start holds no memory.
      for (Block& other : blocks_) other.bytes.reset();
      return false;
    }
  }
  thread_.body = Run;
  thread_.argument = this;
  // running_ decides whether Stop has a thread to join.
  running_ = platform::StartThread(&thread_) == 0;
  if (!running_) {
    for (Block& block : blocks_) block.bytes.reset();
  }
  return running_;
}

void ReadAhead::Run(void* self) { static_cast<ReadAhead*>(self)->ReadBlocks(); }

// The reading thread: fills the blocks in turn, each as soon as the caller
// has given it back, until the end of the file, an error, or Stop.
void ReadAhead::ReadBlocks() {
  for (std::size_t filling = 0;; filling ^= 1) {
    Block& block = blocks_[filling];
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Waits until the caller has given this block back.
      changed_.wait(lock, [&] { return stopping_ || !block.filled; });
      if (stopping_) return;
    }
    std::size_t got = 0;
    // The read runs outside the lock, so the caller can work on the other block meanwhile.
    const int error = platform::ReadSome(file_, block.bytes.get(), block_size_, &got);
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      block.size = got;
      block.error = error;
      block.filled = true;
    }
    changed_.notify_all();
    // An error or an empty read ends the thread. Its block stays filled, and Next remembers it as
    // the final result.
    if (error != 0 || got == 0) return;
  }
}

int ReadAhead::Next(char** data, std::size_t* size) {
  if (finished_) {
    *data = nullptr;
    *size = final_size_;
    return final_error_;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (holding_) {
    // next_block_ already points past the block given last, so that block is next_block_ ^ 1.
    blocks_[next_block_ ^ 1].filled = false;
    holding_ = false;
    changed_.notify_all();
  }
  Block& block = blocks_[next_block_];
  changed_.wait(lock, [&] { return block.filled; });
  *data = block.bytes.get();
  *size = block.size;
  holding_ = true;
  next_block_ ^= 1;
  if (block.error != 0 || block.size == 0) {
    finished_ = true;
    final_size_ = block.size;
    final_error_ = block.error;
  }
  return block.error;
}

void ReadAhead::Stop() {
  if (!running_) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  platform::JoinThread(&thread_);
  running_ = false;
}

}  // namespace tablecore
