// Runs jobs on helper threads and gives them back in the order they were
// given, so that a handler can spread its work over the processors and still
// write the results one after another, as if it had done the work itself.
#ifndef TABLECORE_ORDERED_JOBS_H_
#define TABLECORE_ORDERED_JOBS_H_

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "tablecore/exhausted_memory.h"
#include "tablecore/platform.h"

namespace tablecore {

// One helper for each processor this process may use (its affinity and its
// CPU time quota, see platform::UsableProcessors) but the calling thread's,
// at most 7: the calling thread does a job itself whenever it would otherwise
// wait.
[[nodiscard]] std::size_t HelpersForProcessors();

class OrderedJobs final : public HelperThreads {
 public:
  // Does one job. It must not raise: what goes wrong is kept in the job,
  // for the thread that takes it back. An allocation that fails on a
  // helper raises std::bad_alloc there, like any other error of the job.
  using Work = void (*)(void* job, void* context);

  struct Options {
    Work work = nullptr;
    void* context = nullptr;
    std::size_t helpers = 0;
    // The most jobs pending at once; at least 1.
    std::size_t most_pending = 1;
  };

  // Starts up to `helpers` threads that call work(job, context) on the jobs
  // given, oldest first. Fewer start when the system refuses a thread; with
  // none, every job is done on the calling thread when it is taken back. At
  // most `most_pending` jobs may be pending at once: their places are taken
  // here, so that giving a job takes no memory.
  explicit OrderedJobs(const Options& options);
  // Lets every helper finish the job it is on and waits for it; jobs not
  // begun are dropped. Jobs not taken back stay their owner's.
  ~OrderedJobs();
  OrderedJobs(const OrderedJobs&) = delete;
  OrderedJobs& operator=(const OrderedJobs&) = delete;

  // Lets every helper finish the job it is on and joins it; jobs not begun
  // are dropped, and jobs taken back after it are done by the taker.
  void StopHelpers() noexcept override;

  [[nodiscard]] std::size_t helpers() const { return threads_.size(); }
  // The jobs given and not yet taken back.
  // Only the owner changes the count, so it reads it without the lock.
  [[nodiscard]] std::size_t pending() const { return count_; }

  // Requires pending() < most_pending: a ring entry would be overwritten.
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
  // Does the job with the lock released, with exhausted memory raised: its
  // errors stay in it.
  void RunJob(Entry& entry, std::unique_lock<std::mutex>& lock);
  void* PopOldest();
  Entry& EntryAt(std::size_t age) { return ring_[(oldest_ + age) % ring_.size()]; }

  Work work_;
  void* context_;

  std::mutex mutex_;
  // Signalled when a job is given or when the helpers are to stop.
  std::condition_variable job_given_;
  // Signalled when a job is done.
  std::condition_variable job_done_;
  // The jobs given and not taken back, `count_` of them from `oldest_` on,
  // in a ring whose entries stay in place; the first `started_` of them
  // are done or being done.
  std::vector<Entry> ring_;
  std::size_t oldest_ = 0;
  std::size_t count_ = 0;
  std::size_t started_ = 0;
  bool stopping_ = false;
  bool joined_ = false;
  // Helpers waiting for a job, and whether the taker waits for the oldest.
  std::size_t idle_helpers_ = 0;
  bool taker_waiting_ = false;
  std::vector<std::unique_ptr<Helper>> threads_;
  // The first of threads_ that are started; only they are joined.
  std::size_t running_helpers_ = 0;
};

}  // namespace tablecore

#endif  // TABLECORE_ORDERED_JOBS_H_
