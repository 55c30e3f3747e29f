#include "tablecore/ordered_jobs.h"

#include <utility>

namespace tablecore {
namespace {

thread_local bool on_helper_thread = false;

}  // namespace

bool OnHelperThread() { return on_helper_thread; }

OrderedJobs::OrderedJobs(Work work, void* context, std::size_t helpers)
    : work_(work), context_(context) {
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
  on_helper_thread = true;
  static_cast<Helper*>(helper)->owner->ServeJobs();
}

void OrderedJobs::ServeJobs() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!stopping_ && started_ == entries_.size()) {
      ++idle_helpers_;
      job_given_.wait(lock, [this] { return stopping_ || started_ < entries_.size(); });
      --idle_helpers_;
    }
    if (stopping_) return;
    // Entries leave only from the front and only once done, and a deque
    // keeps its other elements in place, so the entry stays where it is.
    RunJob(entries_[started_++], lock);
  }
}

void OrderedJobs::RunJob(Entry& entry, std::unique_lock<std::mutex>& lock) {
  const bool was_helper = on_helper_thread;
  on_helper_thread = true;
  lock.unlock();
  work_(entry.job, context_);
  lock.lock();
  on_helper_thread = was_helper;
  entry.done = true;
  // Waking a thread costs much on some systems: only when it waits.
  if (taker_waiting_ && &entry == &entries_.front()) job_done_.notify_one();
}

void OrderedJobs::Give(void* job) {
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({job, false});
    wake = idle_helpers_ > 0;
  }
  ++pending_;
  if (wake) job_given_.notify_one();
}

void* OrderedJobs::PopOldest() {
  void* const job = entries_.front().job;
  entries_.pop_front();
  --started_;
  --pending_;
  return job;
}

void* OrderedJobs::TakeOldest() {
  if (pending_ == 0) return nullptr;
  std::unique_lock<std::mutex> lock(mutex_);
  while (!entries_.front().done) {
    if (started_ < entries_.size()) {
      // Rather than wait, the taker does a job not yet begun itself, as a
      // helper would (with no helpers, every job).
      RunJob(entries_[started_++], lock);
      continue;
    }
    taker_waiting_ = true;
    job_done_.wait(lock, [this] { return entries_.front().done; });
    taker_waiting_ = false;
  }
  return PopOldest();
}

void* OrderedJobs::TakeOldestIfDone() {
  if (pending_ == 0) return nullptr;
  if (threads_.empty()) return TakeOldest();
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!entries_.front().done) return nullptr;
  return PopOldest();
}

}  // namespace tablecore
