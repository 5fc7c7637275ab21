#pragma once
// The worker's job handlers and the step that runs one job. Each handler
// reads its payload first and returns nothing or the error text the job
// keeps (classified by the loop).

#include <stop_token>
#include <string_view>

#include "ai/client.h"
#include "core/app_handle.h"
#include "core/clock.h"
#include "core/result.h"
#include "db/database.h"
#include "worker/worker.h"

namespace velmarin::worker {

// What a job may use. `client` is the language-model provider chosen by
// the settings; `transcription` is always the service, since it is the
// only speech-to-text backend. `clock` gives the loop's pauses and the
// date triage calls today.
struct JobContext {
  db::Database& db;
  const ai::AiClient& client;
  const ai::AiClient& transcription;
  AppHandle& app;
  Clock& clock;
  const WorkerOptions& options;
};

// Takes the next eligible job, runs it and records its outcome. True when a
// job was taken (whatever became of it), false when none was eligible, an
// error when the store failed to hand out or record the job. The pauses of
// parking and network failures happen inside, on the context's clock.
Result<bool> process_next_job(const JobContext& context, std::stop_token stop);

// `queued_at`: when the job was queued (its created_at). A record made from
// the item since then is the work of an earlier run of this job that failed
// or was interrupted part-way; that run is finished instead of repeated.
Result<void> handle_triage(const JobContext& context, std::string_view payload, std::string_view queued_at);
Result<void> handle_embed(const JobContext& context, std::string_view payload);
Result<void> handle_link(const JobContext& context, std::string_view payload);
Result<void> handle_enrich(const JobContext& context, std::string_view payload);
Result<void> handle_transcribe(const JobContext& context, std::string_view payload);

}  // namespace velmarin::worker
