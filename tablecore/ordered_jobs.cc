#include "tablecore/ordered_jobs.h"

#include <cassert>
#include <utility>

namespace tablecore {

std::size_t HelpersForProcessors() {
  const unsigned processors = platform::UsableProcessors();
  if (processors <= 1) return 0;
  return processors <= 8 ? processors - 1 : 7;
}

OrderedJobs::OrderedJobs(const Options& options)
    : work_(options.work), context_(options.context), ring_(options.most_pending) {
  assert(options.work != nullptr && options.most_pending > 0);
  // Every allocation comes before the first thread starts, so that a failed
  // one cannot leave a thread running that nothing joins.
  threads_.reserve(options.helpers);
  for (std::size_t i = 0; i < options.helpers; ++i) {
    auto helper = std::make_unique<Helper>();
    helper->owner = this;
    helper->thread.body = RunHelper;
    helper->thread.argument = helper.get();
    threads_.push_back(std::move(helper));
  }
  // Registered before any thread starts: should memory run out while they
  // start, the ones started are stopped before the program ends.
  Register();
  for (const std::unique_ptr<Helper>& helper : threads_) {
    // A thread refused leaves the work to the others, or to the caller.
    if (platform::StartThread(&helper->thread) != 0) break;
    ++running_helpers_;
  }
  threads_.resize(running_helpers_);
}

OrderedJobs::~OrderedJobs() {
  Unregister();
  StopHelpers();
}

void OrderedJobs::StopHelpers() noexcept {
  if (joined_) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  job_given_.notify_all();
  for (std::size_t i = 0; i < running_helpers_; ++i) platform::JoinThread(&threads_[i]->thread);
  joined_ = true;
}

void OrderedJobs::RunHelper(void* helper) { static_cast<Helper*>(helper)->owner->ServeJobs(); }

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
    assert(count_ < ring_.size());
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
