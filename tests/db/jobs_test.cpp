#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "store_fixture.h"
#include "support/log_capture.h"

namespace velmarin::db::testing {
namespace {

using ::testing::ElementsAre;

class JobQueueTest : public StoreTest {
 protected:
  std::string queue(std::string_view type, std::string_view created_at) {
    auto id = db->queue_job(type, R"({"record_id":"r"})");
    EXPECT_TRUE(id) << id.error();
    raw->exec("UPDATE job_queue SET created_at = ?1 WHERE id = ?2", created_at, *id);
    return *id;
  }

  JobQueueItem job(const std::string& id) {
    auto jobs = db->get_recent_jobs(-1, 0);
    EXPECT_TRUE(jobs);
    for (auto& item : *jobs) {
      if (item.id == id) return item;
    }
    ADD_FAILURE() << "no job " << id;
    return {};
  }

  std::optional<std::string> next_id() {
    auto next = db->get_next_job();
    EXPECT_TRUE(next) << next.error();
    return next && *next ? std::optional<std::string>((*next)->id) : std::nullopt;
  }
};

TEST_F(JobQueueTest, AJobThatKeepsFailingRunsTwiceAndEndsFailed) {
  const std::string id = queue("embed", "2026-01-01T00:00:00+00:00");
  JobQueueItem queued = job(id);
  EXPECT_EQ(queued.status, "pending");
  EXPECT_EQ(queued.attempts, 0);
  EXPECT_EQ(queued.max_attempts, 3);
  EXPECT_EQ(queued.last_error, std::nullopt);

  struct Step {
    const char* action;
    std::int64_t attempts;
    const char* status;
  };
  const Step steps[] = {{"take", 1, "running"}, {"fail", 2, "pending"}, {"take", 3, "running"}, {"fail", 4, "failed"}};
  int failures = 0;
  for (const auto& step : steps) {
    if (std::string_view(step.action) == "take") {
      ASSERT_EQ(next_id(), id);
      ASSERT_TRUE(db->mark_job_running(id));
    } else {
      ASSERT_TRUE(db->mark_job_failed(id, "error " + std::to_string(++failures)));
    }
    const JobQueueItem now = job(id);
    EXPECT_EQ(now.attempts, step.attempts) << step.action;
    EXPECT_EQ(now.status, step.status) << step.action;
  }
  EXPECT_EQ(job(id).last_error, "error 2");
  EXPECT_EQ(next_id(), std::nullopt);
}

TEST_F(JobQueueTest, OldestEligibleJobIsTakenAndFinishedJobsAreNot) {
  EXPECT_EQ(next_id(), std::nullopt);
  const std::string done = queue("triage", "2026-01-01T00:00:00+00:00");
  const std::string older = queue("triage", "2026-01-01T00:00:01+00:00");
  const std::string newer = queue("triage", "2026-01-01T00:00:01.5+00:00");
  ASSERT_TRUE(db->mark_job_running(done));
  ASSERT_TRUE(db->mark_job_completed(done));
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM job_queue WHERE completed_at IS NOT NULL"), 1);

  EXPECT_EQ(next_id(), older);
  ASSERT_TRUE(db->mark_job_running(older));
  EXPECT_EQ(next_id(), newer);
}

TEST_F(JobQueueTest, MarkingRunningTakesOnlyAPendingJob) {
  const std::string id = queue("embed", "2026-01-01T00:00:00+00:00");
  ASSERT_TRUE(db->mark_job_running(id));
  auto again = db->mark_job_running(id);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Job " + id + " is not pending");
  EXPECT_EQ(job(id).attempts, 1);
  EXPECT_FALSE(db->mark_job_running("no-such-job"));
}

TEST_F(JobQueueTest, AParkedJobGivesBackItsAttemptAndWaitsBehindNewerJobs) {
  const std::string parked = queue("embed", "2026-01-01T00:00:00+00:00");
  const std::string newer = queue("link", "2026-01-02T00:00:00+00:00");

  // Parked more often than it has attempts, it still stays eligible.
  for (int round = 0; round < 5; ++round) {
    ASSERT_EQ(next_id(), parked) << round;
    ASSERT_TRUE(db->mark_job_running(parked));
    ASSERT_TRUE(db->park_job(parked, "model loading"));
    EXPECT_EQ(job(parked).attempts, 0);
    EXPECT_EQ(job(parked).status, "pending");
    EXPECT_EQ(job(parked).last_error, "model loading");
    if (round == 0) {
      // Behind the job queued after it.
      EXPECT_EQ(next_id(), newer);
      ASSERT_TRUE(db->mark_job_running(newer));
      ASSERT_TRUE(db->mark_job_completed(newer));
    }
  }
  EXPECT_GT(job(parked).created_at, "2026-01-02T00:00:00+00:00");
}

TEST_F(JobQueueTest, ResetPutsBackRunningJobsWithAttemptsLeftAndFailsTheRest) {
  const std::string first_run = queue("embed", "2026-01-01T00:00:00+00:00");
  const std::string last_run = queue("embed", "2026-01-01T00:00:01+00:00");
  const std::string waiting = queue("embed", "2026-01-01T00:00:02+00:00");
  raw->exec("UPDATE job_queue SET status = 'running', attempts = 1 WHERE id = ?1", first_run);
  raw->exec("UPDATE job_queue SET status = 'running', attempts = 3 WHERE id = ?1", last_run);

  const velmarin::testing::LogCapture log;
  auto reset = db->reset_stuck_jobs();
  auto second = db->reset_stuck_jobs();
  const std::vector<std::string> lines = log.lines();

  ASSERT_TRUE(reset) << reset.error();
  EXPECT_EQ(*reset, 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, 0);
  EXPECT_THAT(lines, ElementsAre("[DB] Reset 1 stuck running jobs back to pending"));

  struct Expected {
    std::string id;
    const char* status;
    std::int64_t attempts;
    std::optional<std::string> last_error;
  };
  const Expected expected[] = {
      {first_run, "pending", 1, "reset: was stuck in running"},
      {last_run, "failed", 3, "reset: was stuck in running"},
      {waiting, "pending", 0, std::nullopt},
  };
  for (const auto& row : expected) {
    const JobQueueItem item = job(row.id);
    EXPECT_EQ(item.status, row.status) << row.id;
    EXPECT_EQ(item.attempts, row.attempts) << row.id;
    EXPECT_EQ(item.last_error, row.last_error) << row.id;
  }
}

TEST_F(JobQueueTest, CountsAndRecentListFollowStatusesAndSkipUnreadableRows) {
  const std::string running = queue("a", "2026-01-01T00:00:01+00:00");
  queue("b", "2026-01-01T00:00:02+00:00");
  const std::string done = queue("c", "2026-01-01T00:00:03+00:00");
  const std::string broken = queue("d", "2026-01-01T00:00:04+00:00");
  raw->exec("UPDATE job_queue SET status = 'running' WHERE id = ?1", running);
  raw->exec("UPDATE job_queue SET status = 'completed' WHERE id = ?1", done);
  raw->exec("UPDATE job_queue SET status = 'parked', attempts = 'many' WHERE id = ?1", broken);

  auto counts = db->get_job_counts();
  ASSERT_TRUE(counts) << counts.error();
  EXPECT_EQ(to_json(*counts).dump(), "[4,2,1,1]");

  auto recent = db->get_recent_jobs(10, 0);
  ASSERT_TRUE(recent) << recent.error();
  std::vector<std::string> types;
  for (const auto& item : *recent) types.push_back(item.job_type);
  EXPECT_THAT(types, ElementsAre("c", "b", "a"));
  auto past_end = db->get_recent_jobs(10, 4);
  ASSERT_TRUE(past_end);
  EXPECT_TRUE(past_end->empty());
}

// Several producer threads and two taker threads on one store: every job
// runs exactly once and nobody sees "database is locked".
// The captures a store damaged before a capture and its job became one
// transaction still holds: pending items that no job names.
TEST_F(JobQueueTest, PendingItemsThatNoJobNamesAreFoundOldestFirst) {
  auto item = [&](std::string_view content, std::string_view created_at, std::string_view status = "pending") {
    auto id = db->insert_raw_item(content, "vode_zed", std::nullopt, std::nullopt);
    EXPECT_TRUE(id) << id.error();
    raw->exec("UPDATE raw_items SET created_at = ?1, status = ?2 WHERE id = ?3", created_at, status, *id);
    return *id;
  };
  const std::string triaged_soon = item("has a triage job", "2026-01-01T00:00:01Z");
  const std::string recording = item("has a transcribe job", "2026-01-01T00:00:02Z");
  const std::string newer_orphan = item("no job, newer", "2026-01-01T00:00:04Z");
  const std::string older_orphan = item("no job, older", "2026-01-01T00:00:03Z");
  item("no job but already triaged", "2026-01-01T00:00:05Z", "triaged");
  ASSERT_TRUE(db->queue_job("triage", R"({"raw_item_id":")" + triaged_soon + R"("})"));
  ASSERT_TRUE(db->queue_job("transcribe",
                            R"({"audio_path":"/a.wav","raw_item_id":")" + recording + R"(","recording_id":"r"})"));
  // Payloads that name no item do not stop the search.
  ASSERT_TRUE(db->queue_job("frobnicate", "not json"));
  ASSERT_TRUE(db->queue_job("embed", R"({"record_id":"r"})"));
  ASSERT_TRUE(db->queue_job("triage", R"({"raw_item_id":7})"));

  auto orphans = db->get_pending_raw_items_without_job();
  ASSERT_TRUE(orphans) << orphans.error();
  std::vector<std::string> ids;
  for (const auto& orphan : *orphans) ids.push_back(orphan.id);
  EXPECT_THAT(ids, ElementsAre(older_orphan, newer_orphan));
}

TEST(JobQueueConcurrency, ProducersAndTakersOnOneStoreRunEveryJobOnce) {
  TestStore store;
  auto db = store.shared();
  const auto give_up_at = std::chrono::steady_clock::now() + std::chrono::seconds(60);

  constexpr int kProducers = 4;
  constexpr int kJobsEach = 50;
  std::atomic<int> taken{0};
  std::mutex errors_mutex;
  std::vector<std::string> errors;
  auto note = [&](const std::string& error) {
    std::lock_guard lock(errors_mutex);
    errors.push_back(error);
  };

  std::vector<std::jthread> threads;
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < kJobsEach; ++i) {
        auto raw_id = db->insert_raw_item("text " + std::to_string(p) + "/" + std::to_string(i), "clipboard",
                                          std::nullopt, std::nullopt);
        if (!raw_id) note(raw_id.error());
        auto id = db->queue_job("triage", "{}");
        if (!id) note(id.error());
      }
    });
  }
  for (int taker = 0; taker < 2; ++taker) {
    threads.emplace_back([&, store = db] {
      while (taken < kProducers * kJobsEach && std::chrono::steady_clock::now() < give_up_at) {
        auto next = store->get_next_job();
        if (!next) {
          note(next.error());
          continue;
        }
        if (!*next) {
          std::this_thread::yield();
          continue;
        }
        // Losing the race to the other taker is the refusal this guards.
        if (!store->mark_job_running((*next)->id)) continue;
        if (auto completed = store->mark_job_completed((*next)->id); !completed) note(completed.error());
        ++taken;
      }
    });
  }
  threads.clear();

  EXPECT_THAT(errors, ::testing::IsEmpty());
  RawSql raw(store.file());
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM job_queue"), kProducers * kJobsEach);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM job_queue WHERE status = 'completed' AND attempts = 1"),
            kProducers * kJobsEach);
  EXPECT_EQ(raw.count("SELECT COUNT(*) FROM raw_items"), kProducers * kJobsEach);
}

}  // namespace
}  // namespace velmarin::db::testing
