#include "core/log.h"
#include "core/uuid.h"
#include "db/database.h"

namespace velmarin::db {
namespace {

constexpr const char* kJobColumns = "id, job_type, payload, status, attempts, max_attempts, last_error, created_at";
constexpr const char* kStuckNote = "reset: was stuck in running";

Result<JobQueueItem> read_job(const Statement& row) {
  ColumnReader column(row);
  JobQueueItem job;
  job.id = column.text();
  job.job_type = column.text();
  job.payload = column.text();
  job.status = column.text();
  job.attempts = column.integer();
  job.max_attempts = column.integer();
  job.last_error = column.optional_text();
  job.created_at = column.text();
  return column.finish(std::move(job));
}

}  // namespace

Result<std::string> Database::CaptureWriter::queue_job(Text job_type, Text payload) {
  const std::string id = new_uuid_v4();
  auto inserted = run(connection_,
                      "INSERT INTO job_queue (id, job_type, payload, status, attempts, max_attempts, created_at) "
                      "VALUES (?1, ?2, ?3, 'pending', 0, 3, ?4)",
                      id, job_type, payload, db_.now_text());
  if (!inserted) return inserted.take_error();
  return id;
}

Result<std::string> Database::queue_job(Text job_type, Text payload) {
  std::lock_guard lock(mutex_);
  return CaptureWriter(*this, connection_.get()).queue_job(job_type, payload);
}

Result<std::optional<std::string>> Database::queue_job_unless_waiting(Text job_type, Text payload) {
  const std::string id = new_uuid_v4();
  const std::string now = now_text();
  std::lock_guard lock(mutex_);
  // One statement, so two callers can never both find no job and both queue.
  auto inserted = execute(connection_.get(),
                          "INSERT INTO job_queue (id, job_type, payload, status, attempts, max_attempts, created_at) "
                          "SELECT ?1, ?2, ?3, 'pending', 0, 3, ?4 WHERE NOT EXISTS (SELECT 1 FROM job_queue "
                          "WHERE job_type = ?2 AND payload = ?3 AND status IN ('pending', 'running'))",
                          id, job_type, payload, now);
  if (!inserted) return inserted.take_error();
  if (*inserted == 0) return std::optional<std::string>();
  return std::optional<std::string>(id);
}

Result<std::optional<JobQueueItem>> Database::get_next_job() {
  std::lock_guard lock(mutex_);
  return query_optional<JobQueueItem>(connection_.get(),
                                      "SELECT " + std::string(kJobColumns) +
                                          " FROM job_queue WHERE status = 'pending' AND attempts < max_attempts "
                                          "ORDER BY created_at ASC LIMIT 1",
                                      read_job);
}

Result<bool> Database::has_job(Text job_type, Text payload) {
  std::lock_guard lock(mutex_);
  auto count = query_integer(connection_.get(), "SELECT COUNT(*) FROM job_queue WHERE job_type = ?1 AND payload = ?2",
                             job_type, payload);
  if (!count) return count.take_error();
  return *count > 0;
}

Result<void> Database::mark_job_running(Text id) {
  std::lock_guard lock(mutex_);
  // Only a job that is still pending is taken, so two workers on one store
  // file never both run the job they both selected.
  auto changed = execute(connection_.get(),
                         "UPDATE job_queue SET status = 'running', attempts = attempts + 1 "
                         "WHERE id = ?1 AND status = 'pending'",
                         id);
  if (!changed) return changed.take_error();
  if (*changed == 0) return fail("Job " + std::string(id) + " is not pending");
  return ok();
}

Result<void> Database::mark_job_completed(Text id) {
  const std::string now = now_text();
  std::lock_guard lock(mutex_);
  return run(connection_.get(), "UPDATE job_queue SET status = 'completed', completed_at = ?1 WHERE id = ?2", now, id);
}

Result<void> Database::mark_job_failed(Text id, Text error) {
  std::lock_guard lock(mutex_);
  return run(connection_.get(),
             "UPDATE job_queue SET attempts = attempts + 1, last_error = ?1, "
             "status = CASE WHEN attempts + 1 >= max_attempts THEN 'failed' ELSE 'pending' END WHERE id = ?2",
             error, id);
}

Result<void> Database::park_job(Text id, Text reason) {
  const std::string now = now_text();
  std::lock_guard lock(mutex_);
  // A parked run did not really try the job: its attempt is given back, so a
  // job parked again and again stays eligible, and it waits behind every job
  // already queued instead of blocking them.
  return run(connection_.get(),
             "UPDATE job_queue SET status = 'pending', last_error = ?1, created_at = ?2, "
             "attempts = CASE WHEN status = 'running' AND attempts > 0 THEN attempts - 1 ELSE attempts END "
             "WHERE id = ?3",
             reason, now, id);
}

Result<void> Database::release_job(Text id) {
  std::lock_guard lock(mutex_);
  return run(connection_.get(),
             "UPDATE job_queue SET status = 'pending', "
             "attempts = CASE WHEN attempts > 0 THEN attempts - 1 ELSE attempts END "
             "WHERE id = ?1 AND status = 'running'",
             id);
}

Result<std::int64_t> Database::reset_stuck_jobs() {
  Result<std::int64_t> put_back = [&]() -> Result<std::int64_t> {
    std::lock_guard lock(mutex_);
    sqlite3* connection = connection_.get();
    auto reset = execute(connection,
                         "UPDATE job_queue SET status = 'pending', last_error = ?1 "
                         "WHERE status = 'running' AND attempts < max_attempts",
                         kStuckNote);
    if (!reset) return reset;
    // A job whose interrupted run was its last attempt would never be taken
    // again; it ends as failed instead of waiting as pending for ever.
    auto given_up =
        run(connection, "UPDATE job_queue SET status = 'failed', last_error = ?1 WHERE status = 'running'", kStuckNote);
    if (!given_up) return given_up.take_error();
    return reset;
  }();
  if (put_back && *put_back > 0) {
    log_info("DB", "Reset " + std::to_string(*put_back) + " stuck running jobs back to pending");
  }
  return put_back;
}

Result<std::vector<JobQueueItem>> Database::get_recent_jobs(std::int64_t limit, std::int64_t offset) {
  std::lock_guard lock(mutex_);
  return query_rows<JobQueueItem>(
      connection_.get(),
      "SELECT " + std::string(kJobColumns) + " FROM job_queue ORDER BY created_at DESC LIMIT ?1 OFFSET ?2",
      UnreadableRow::skip, read_job, limit, offset);
}

Result<JobCounts> Database::get_job_counts() {
  std::lock_guard lock(mutex_);
  sqlite3* connection = connection_.get();
  auto all = query_integer(connection, "SELECT COUNT(*) FROM job_queue");
  if (!all) return all.take_error();
  auto active = query_integer(connection, "SELECT COUNT(*) FROM job_queue WHERE status IN ('pending', 'running')");
  if (!active) return active.take_error();
  auto completed = query_integer(connection, "SELECT COUNT(*) FROM job_queue WHERE status = 'completed'");
  if (!completed) return completed.take_error();
  auto failed = query_integer(connection, "SELECT COUNT(*) FROM job_queue WHERE status IN ('failed', 'parked')");
  if (!failed) return failed.take_error();
  return JobCounts{*all, *active, *completed, *failed};
}

}  // namespace velmarin::db
