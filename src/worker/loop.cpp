// The worker loop, the taking and dispatching of one job, and what happens
// to a job whose handler failed.

#include <exception>

#include "ai/client.h"
#include "core/log.h"
#include "db/database.h"
#include "jobs/payloads.h"
#include "worker/bulk_commands.h"
#include "worker/classification.h"
#include "worker/handlers.h"
#include "worker/worker.h"

namespace velmarin::worker {
namespace {

using namespace std::chrono_literals;

constexpr auto kStartDelay = 5s;
constexpr auto kUnreachablePause = 30s;
constexpr auto kStoreErrorPause = 10s;
constexpr auto kAfterJobPause = 2500ms;
constexpr auto kEmptyQueuePause = 5s;
constexpr auto kEmbedderPause = 15s;
constexpr auto kRateLimitPause = 300s;
constexpr auto kNetworkPause = 30s;

constexpr std::string_view kEmbedderParkReason = "Waiting for embedder to initialize";
// A failure's text may quote a model's whole answer, or the captured text
// inside it: the log shows its start, the job keeps all of it.
constexpr std::size_t kLoggedFailureBytes = 300;

// The same choice as the command layer's client, on the values held.
ai::AiClient language_model_client(const ai::ProviderSettings& settings) {
  ai::AiClient client = ai::client_for(settings, ai::KeylessGroq::use_ollama);
  switch (client.provider) {
    case ai::AiProvider::Groq: log_info("Worker", "Using Groq for LLM"); break;
    case ai::AiProvider::Server: log_info("Worker", "Using server proxy for LLM at " + settings.server_url); break;
    case ai::AiProvider::Ollama: log_info("Worker", "Using Ollama for LLM"); break;
  }
  return client;
}

Result<void> run_handler(const JobContext& context, const db::JobQueueItem& job) {
  const std::string& type = job.job_type;
  const std::string_view payload = job.payload;
  if (type == jobs::kTriageJob) return handle_triage(context, payload, job.created_at);
  if (type == jobs::kEmbedJob) return handle_embed(context, payload);
  if (type == jobs::kLinkJob) return handle_link(context, payload);
  if (type == jobs::kEnrichJob) return handle_enrich(context, payload);
  if (type == jobs::kTranscribeJob) return handle_transcribe(context, payload);
  return fail("Unknown job type: " + type);
}

// A handler that throws (a library's exception, memory exhaustion) fails
// its job like any other error instead of ending the worker.
Result<void> run_handler_guarded(const JobContext& context, const db::JobQueueItem& job) {
  try {
    return run_handler(context, job);
  } catch (const std::exception& e) {
    return fail(std::string("Job handler failed: ") + e.what());
  } catch (...) {
    return fail("Job handler failed with an unknown exception");
  }
}

Result<bool> record_failure(const JobContext& context, const db::JobQueueItem& job, const std::string& message,
                            std::stop_token stop) {
  db::Database& db = context.db;
  Clock& clock = context.clock;
  switch (classify_failure(message, job.attempts, job.max_attempts)) {
    case FailureAction::park_for_embedder:
      static_cast<void>(db.park_job(job.id, kEmbedderParkReason));
      log_info("Worker", "Embedder not ready \u2014 will retry embed job in 15s");
      clock.sleep_for(kEmbedderPause, stop);
      return true;
    case FailureAction::park_for_rate_limit:
      static_cast<void>(db.park_job(job.id, message));
      log_info("Worker", "Rate limited \u2014 pausing for 5 minutes");
      clock.sleep_for(kRateLimitPause, stop);
      return true;
    case FailureAction::network_failure: {
      if (auto failed = db.mark_job_failed(job.id, message); !failed) return failed.take_error();
      log_info("Worker", "Network error on job " + job.id + ": " + log_excerpt(message, kLoggedFailureBytes));
      clock.sleep_for(kNetworkPause, stop);
      return true;
    }
    case FailureAction::retry: {
      if (auto failed = db.mark_job_failed(job.id, message); !failed) return failed.take_error();
      log_info("Worker", "Failed job " + job.id + " (attempt " + std::to_string(job.attempts + 1) +
                             "): " + log_excerpt(message, kLoggedFailureBytes));
      return true;
    }
    case FailureAction::give_up: {
      if (auto failed = db.mark_job_failed(job.id, "FINAL FAIL: " + message); !failed) return failed.take_error();
      log_info("Worker", "Permanently failed job " + job.id + ": " + log_excerpt(message, kLoggedFailureBytes));
      return true;
    }
  }
  return true;
}

}  // namespace

Result<bool> process_next_job(const JobContext& context, std::stop_token stop) {
  auto next = context.db.get_next_job();
  if (!next) return fail("Failed to get next job: " + next.error());
  if (!next->has_value()) return false;
  const db::JobQueueItem& job = **next;

  if (auto running = context.db.mark_job_running(job.id); !running) return running.take_error();

  auto outcome = run_handler_guarded(context, job);
  if (!outcome && stop.stop_requested()) {
    // Cut short by quitting, not a failure of the job: it runs again, with
    // all its attempts, at the next start.
    if (auto released = context.db.release_job(job.id); !released) return released.take_error();
    log_info("Worker", "Stopped during job " + job.id + "; it stays pending");
    return true;
  }
  if (!outcome) return record_failure(context, job, outcome.error(), stop);

  if (auto completed = context.db.mark_job_completed(job.id); !completed) return completed.take_error();
  log_info("Worker", "Completed job " + job.id + " (" + job.job_type + ")");
  return true;
}

void run_worker_loop(std::shared_ptr<db::Database> db, AppHandle& app, ai::ProviderSettings settings, Clock& clock,
                     std::stop_token stop, WorkerOptions options) {
  // Every request of the two clients ends soon after a stop, so quitting
  // never waits for a slow provider.
  ai::AiClient client = language_model_client(settings);
  client.stop = stop;
  ai::AiClient transcription = ai::server_client(settings);
  transcription.stop = stop;
  log_info("Worker", "Embeddings are computed locally with the model nomic-embed-text-v1.5");
  const JobContext context{*db, client, transcription, app, clock, options};

  if (!clock.sleep_for(kStartDelay, stop)) return;
  if (auto reset = db->reset_stuck_jobs(); !reset) {
    log_error("Worker", "Failed to reset stuck jobs: " + reset.error());
  }
  if (auto queued = queue_jobs_of_unhandled_captures(*db); !queued) {
    log_error("Worker", "Failed to queue the jobs of pending captures: " + queued.error());
  } else if (*queued > 0) {
    log_info("Worker", "Queued the missing jobs of " + std::to_string(*queued) + " pending captures");
  }
  if (auto queued = queue_missing_embed_jobs(*db); !queued) {
    log_error("Worker", "Failed to queue the missing embed jobs: " + queued.error());
  } else if (*queued > 0) {
    log_info("Worker", "Queued the missing embed jobs of " + std::to_string(*queued) + " records");
  }

  while (!stop.stop_requested()) {
    if (!ai::is_available(client)) {
      clock.sleep_for(kUnreachablePause, stop);
      continue;
    }
    auto processed = process_next_job(context, stop);
    if (!processed) {
      log_error("Worker", "Error processing job: " + processed.error());
      clock.sleep_for(kStoreErrorPause, stop);
    } else if (*processed) {
      clock.sleep_for(kAfterJobPause, stop);
    } else {
      clock.sleep_for(kEmptyQueuePause, stop);
    }
  }
}

}  // namespace velmarin::worker
