// Runs jobs on helper threads and gives them back in the order they were
// given, so that a handler can spread its work over the processors and still
// write the results one after another, as if it had done the work itself.
#ifndef TABLECORE_ORDERED_JOBS_H_
#define TABLECORE_ORDERED_JOBS_H_

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "tablecore/platform.h"

namespace tablecore {

// True on a helper thread of OrderedJobs. Such a thread must never end the
// program itself, even when memory runs out: its errors go back to the
// thread that owns the files, with its job.
[[nodiscard]] bool OnHelperThread();

class OrderedJobs {
 public:
  // Does one job. It must not raise: what goes wrong is kept in the job,
  // for the thread that takes it back. An allocation that fails on a
  // helper raises std::bad_alloc there, like any other error of the job.
  using Work = void (*)(void* job, void* context);

  // Starts up to `helpers` threads that call work(job, context) on the jobs
  // given, oldest first. Fewer start when the system refuses a thread; with
  // none, every job is done on the calling thread when it is taken back.
  OrderedJobs(Work work, void* context, std::size_t helpers);
  // Lets every helper finish the job it is on and waits for it; jobs not
  // begun are dropped. Jobs not taken back stay their owner's.
  ~OrderedJobs();
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  [[nodiscard]] std::size_t helpers() const { return threads_.size(); }
  // The jobs given and not yet taken back.
  [[nodiscard]] std::size_t pending() const { return pending_; }

  void Give(void* job);
  // The oldest job not yet taken back, once it is done (waiting for it),
  // or nullptr when none is pending.
  [[nodiscard]] void* TakeOldest();
  // The same, but nullptr at once when the oldest job is not done yet.
  [[nodiscard]] void* TakeOldestIfDone();

 private:
  struct Entry {
    void* job;
    bool done;
  };
  struct Helper {
    OrderedJobs* owner;
    platform::Thread thread;
  };

  static void RunHelper(void* helper);
  void ServeJobs();
  // Does the job with the lock released, as a helper: its errors stay in it.
  void RunJob(Entry& entry, std::unique_lock<std::mutex>& lock);
  void* PopOldest();

  Work work_;
  void* context_;
  std::size_t pending_ = 0;

  std::mutex mutex_;
  // Signalled when a job is given or when the helpers are to stop.
  std::condition_variable job_given_;
  // Signalled when a job is done.
  std::condition_variable job_done_;
  // The jobs given and not taken back, oldest first; the first `started_`
  // of them are done or being done.
  std::deque<Entry> entries_;
  std::size_t started_ = 0;
  bool stopping_ = false;
  // Helpers waiting for a job, and whether the taker waits for the oldest.
  std::size_t idle_helpers_ = 0;
  bool taker_waiting_ = false;
  std::deque<std::unique_ptr<Helper>> threads_;
};

}  // namespace tablecore

#endif  // TABLECORE_ORDERED_JOBS_H_
