// The worker loop, the taking and dispatching of one job, and what happens
// to a job whose handler failed.

#include <exception>

#include "ai/client.h"
#include "core/constants.h"
#include "core/log.h"
#include "db/database.h"
#include "worker/classification.h"
#include "worker/handlers.h"
#include "worker/payloads.h"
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

std::string setting_or(db::Database& db, std::string_view key, std::string_view fallback) {
  return db.get_config(key).value_or(std::string(fallback));
}

// The same choice as the command layer's client, on the values held.
ai::AiClient language_model_client(const WorkerSettings& settings) {
  if (settings.provider == "groq" && !settings.groq_api_key.empty()) {
    log_info("Worker", "Using Groq for LLM");
    return ai::AiClient::new_groq(settings.groq_api_key);
  }
  if (settings.provider == "server") {
    log_info("Worker", "Using server proxy for LLM at " + settings.server_url);
    return ai::AiClient::new_server(settings.server_url, settings.device_id, settings.auth_token);
  }
  log_info("Worker", "Using Ollama for LLM");
  return ai::AiClient::new_ollama(settings.ollama_url, settings.ollama_model);
}

Result<void> run_handler(const JobContext& context, const db::JobQueueItem& job) {
  const std::string& type = job.job_type;
  const std::string_view payload = job.payload;
  if (type == kTriageJob) return handle_triage(context, payload, job.attempts > 0);
  if (type == kEmbedJob) return handle_embed(context, payload);
  if (type == kLinkJob) return handle_link(context, payload);
  if (type == kEnrichJob) return handle_enrich(context, payload);
  if (type == kTranscribeJob) return handle_transcribe(context, payload);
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
                            Clock& clock, std::stop_token stop) {
  db::Database& db = context.db;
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
      log_info("Worker", "Network error on job " + job.id + ": " + message);
      clock.sleep_for(kNetworkPause, stop);
      return true;
    }
    case FailureAction::retry: {
      if (auto failed = db.mark_job_failed(job.id, message); !failed) return failed.take_error();
      log_info("Worker", "Failed job " + job.id + " (attempt " + std::to_string(job.attempts + 1) + "): " + message);
      return true;
    }
    case FailureAction::give_up: {
      if (auto failed = db.mark_job_failed(job.id, "FINAL FAIL: " + message); !failed) return failed.take_error();
      log_info("Worker", "Permanently failed job " + job.id + ": " + message);
      return true;
    }
  }
  return true;
}

}  // namespace

WorkerSettings read_worker_settings(db::Database& db) {
  WorkerSettings settings;
  settings.provider = setting_or(db, "ai_provider", "server");
  settings.server_url = setting_or(db, "server_url", kDefaultServerUrl);
  settings.device_id = setting_or(db, "device_id", "");
  settings.auth_token = setting_or(db, "auth_token", "");
  settings.groq_api_key = setting_or(db, "groq_api_key", "");
  settings.ollama_url = setting_or(db, "ollama_url", kDefaultOllamaUrl);
  settings.ollama_model = setting_or(db, "ollama_model", kDefaultOllamaModel);
  return settings;
}

Result<bool> process_next_job(const JobContext& context, Clock& clock, std::stop_token stop) {
  auto next = context.db.get_next_job();
  if (!next) return fail("Failed to get next job: " + next.error());
  if (!next->has_value()) return false;
  const db::JobQueueItem& job = **next;

  if (auto running = context.db.mark_job_running(job.id); !running) return running.take_error();

  auto outcome = run_handler_guarded(context, job);
  if (!outcome) return record_failure(context, job, outcome.error(), clock, stop);

  if (auto completed = context.db.mark_job_completed(job.id); !completed) return completed.take_error();
  log_info("Worker", "Completed job " + job.id + " (" + job.job_type + ")");
  return true;
}

void run_worker_loop(std::shared_ptr<db::Database> db, AppHandle& app, WorkerSettings settings, Clock& clock,
                     std::stop_token stop, WorkerOptions options) {
  const ai::AiClient client = language_model_client(settings);
  const ai::AiClient transcription =
      ai::AiClient::new_server(settings.server_url, settings.device_id, settings.auth_token);
  log_info("Worker", "Embeddings are computed locally with the model nomic-embed-text-v1.5");
  const JobContext context{*db, client, transcription, app, options};

  if (!clock.sleep_for(kStartDelay, stop)) return;
  if (auto reset = db->reset_stuck_jobs(); !reset) {
    log_error("Worker", "Failed to reset stuck jobs: " + reset.error());
  }

  while (!stop.stop_requested()) {
    if (!ai::is_available(client)) {
      clock.sleep_for(kUnreachablePause, stop);
      continue;
    }
    auto processed = process_next_job(context, clock, stop);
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
