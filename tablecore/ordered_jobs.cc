#include "tablecore/ordered_jobs.h"

#include <utility>

namespace tablecore {
namespace {

thread_local bool exhausted_memory_raises = false;

}  // namespace

bool ExhaustedMemoryRaises() { return exhausted_memory_raises; }

RaiseOnExhaustedMemory::RaiseOnExhaustedMemory() : was_raising_(exhausted_memory_raises) {
  exhausted_memory_raises = true;
}

RaiseOnExhaustedMemory::~RaiseOnExhaustedMemory() { exhausted_memory_raises = was_raising_; }

std::size_t HelpersForProcessors() {
  const unsigned processors = platform::UsableProcessors();
  if (processors <= 1) return 0;
  return processors <= 8 ? processors - 1 : 7;
}

OrderedJobs::OrderedJobs(Work work, void* context, std::size_t helpers, std::size_t most_pending)
    : work_(work), context_(context), ring_(most_pending) {
  for (std::size_t i = 0; i < helpers; ++i) {
    auto helper = std::make_unique<Helper>();
    helper->owner = this;
    helper->thread.body = RunHelper;
    helper->thread.argument = helper.get();
    // A thread refused leaves the work to the others, or to the caller.
    if (platform::StartThread(&helper->thread) != 0) break;
    threads_.push_back(std::move(helper));
  }
}

OrderedJobs::~OrderedJobs() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  job_given_.notify_all();
  for (const std::unique_ptr<Helper>& helper : threads_) platform::JoinThread(&helper->thread);
}

void OrderedJobs::RunHelper(void* helper) {
  static_cast<Helper*>(helper)->owner->ServeJobs();
}

void OrderedJobs::ServeJobs() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!stopping_ && started_ == count_) {
      ++idle_helpers_;
      job_given_.wait(lock, [this] { return stopping_ || started_ < count_; });
      --idle_helpers_;
    }
    if (stopping_) return;
    // Entries leave only once done, so the entry stays the job's meanwhile.
    RunJob(EntryAt(started_++), lock);
  }
}

void OrderedJobs::RunJob(Entry& entry, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  {
    const RaiseOnExhaustedMemory raising;
    work_(entry.job, context_);
  }
  lock.lock();
  entry.done = true;
  // Waking a thread costs much on some systems: only when it waits.
  if (taker_waiting_ && &entry == &EntryAt(0)) job_done_.notify_one();
}

void OrderedJobs::Give(void* job) {
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    EntryAt(count_++) = {job, false};
    wake = idle_helpers_ > 0;
  }
  if (wake) job_given_.notify_one();
}

void* OrderedJobs::PopOldest() {
  void* const job = EntryAt(0).job;
  oldest_ = (oldest_ + 1) % ring_.size();
  --count_;
  --started_;
  return job;
}

void* OrderedJobs::TakeOldest() {
  if (count_ == 0) return nullptr;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!EntryAt(0).done) {
    if (started_ < count_) {
      // Rather than wait, the taker does a job not yet begun itself, as a
      // helper would (with no helpers, every job).
      RunJob(EntryAt(started_++), lock);
      continue;
    }
    taker_waiting_ = true;
    job_done_.wait(lock, [this] { return EntryAt(0).done; });
    taker_waiting_ = false;
  }
  return PopOldest();
}

void* OrderedJobs::TakeOldestIfDone() {
  if (count_ == 0) return nullptr;
  if (threads_.empty()) return TakeOldest();
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!EntryAt(0).done) return nullptr;
  return PopOldest();
}

}  // namespace tablecore
