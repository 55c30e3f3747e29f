#include "tablecore/ordered_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>
#include <vector>

namespace tablecore {
namespace {

struct Job {
  std::size_t number = 0;
  // Work of a length that varies from job to job, so that helpers finish
  // out of order.
  std::size_t rounds = 0;
  std::size_t result = 0;
  bool memory_raises = false;
};

void DoJob(void* job, void* /*context*/) {
  Job& it = *static_cast<Job*>(job);
  std::size_t value = it.number;
  for (std::size_t i = 0; i < it.rounds; ++i)
    value = value * 6364136223846793005u + 1442695040888963407u;
  it.result = value;
  it.memory_raises = ExhaustedMemoryRaises();
}

TEST(OrderedJobsTest, JobsComeBackInTheOrderGivenWhoeverDidThem) {
  for (const std::size_t helpers : {0u, 1u, 3u}) {
    SCOPED_TRACE(testing::Message() << helpers << " helpers");
    std::vector<Job> jobs(200);
    OrderedJobs ordered({DoJob, nullptr, helpers, 5});
    EXPECT_EQ(ordered.helpers(), helpers);
    std::size_t next_given = 0;
    std::size_t next_taken = 0;
    // Give a few ahead, take some back at once if done, some by waiting.
    while (next_taken < jobs.size()) {
      while (next_given < jobs.size() && ordered.pending() < 5) {
        jobs[next_given].number = next_given;
        jobs[next_given].rounds = (next_given * 7919) % 50'000;
        ordered.Give(&jobs[next_given++]);
      }
      void* taken = ordered.TakeOldestIfDone();
      if (taken == nullptr) taken = ordered.TakeOldest();
      ASSERT_EQ(taken, &jobs[next_taken]);
      Job expected = jobs[next_taken];
      DoJob(&expected, nullptr);
      EXPECT_EQ(jobs[next_taken].result, expected.result);
      // A job always raises exhausted memory, even when the taker does it.
      EXPECT_TRUE(jobs[next_taken].memory_raises);
      ++next_taken;
    }
    EXPECT_EQ(ordered.pending(), 0u);
    EXPECT_EQ(ordered.TakeOldest(), nullptr);
    EXPECT_EQ(ordered.TakeOldestIfDone(), nullptr);
  }
  EXPECT_FALSE(ExhaustedMemoryRaises());
}

// Jobs of some milliseconds each, counted as they begin and end.
std::atomic<int> jobs_begun{0};
std::atomic<int> jobs_ended{0};
void DoLongJob(void* job, void* context) {
  jobs_begun.fetch_add(1);
  DoJob(job, context);
  jobs_ended.fetch_add(1);
}

TEST(OrderedJobsTest, JobsLeftPendingDoNotHoldUpTheEnd) {
  std::vector<Job> jobs(50);
  for (Job& job : jobs) job.rounds = 20'000'000;
  jobs_begun = 0;
  jobs_ended = 0;
  {
    OrderedJobs ordered({DoLongJob, nullptr, 2, jobs.size()});
    for (Job& job : jobs) ordered.Give(&job);
    // Leaving the scope stops the helpers after the jobs they are on.
  }
  // Every job begun was finished before the end returned, and the jobs not
  // begun were dropped: at most the two helpers' first jobs and the few
  // they took before they saw the end.
  EXPECT_EQ(jobs_begun.load(), jobs_ended.load());
  EXPECT_LT(jobs_ended.load(), 10);
}

}  // namespace
}  // namespace tablecore
