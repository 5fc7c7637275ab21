#pragma once
// The background job worker: one loop, for the life of the program, that
// takes queued jobs one at a time (triage, embed, link, enrich, transcribe),
// runs their handler and completes, retries, parks or gives them up.
//
// Starting it (what the desktop's setup does, and what a test server does):
//
//   auto settings = ai::read_provider_settings(*db);
//   LoopThread worker("worker", [db, &app, settings](std::stop_token stop) {
//     worker::run_worker_loop(db, app, settings, system_clock(), stop);
//   });
//
// The loop returns soon after `stop` is requested: every pause is a
// `Clock::sleep_for` that the stop cuts short, and every provider and
// transcription request is abandoned within about a second; a job cut
// short that way goes back to pending with its attempt given back. Its pauses: 5 s before the first cycle, 30 s while
// the provider is unreachable, 10 s after a store error, 2.5 s after a job, 5 s when the queue is empty, plus 15 s
// after parking an embed job for the loading embedding model, 300 s after a rate limit and 30 s after a network
// failure.

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stop_token>
#include <string>

#include "ai/client.h"
#include "ai/embed/embedder.h"
#include "core/app_handle.h"
#include "core/clock.h"
#include "core/result.h"

namespace velmarin::db {
class Database;
struct Record;
}  // namespace velmarin::db

namespace velmarin::worker {

// The embedding model as the embed handler sees it; tests substitute one.
struct EmbeddingModel {
  std::function<ai::EmbedderState()> state;
  // Starts one record's embedding on the model's own thread. Dropping the future
  // does not wait for the computation.
  std::function<std::future<Result<ai::Embedding>>(const db::Record&)> embed_record;
};

// The process-wide local model.
EmbeddingModel local_embedding_model();

struct WorkerOptions {
  EmbeddingModel embedder = local_embedding_model();
  // How long an embed job waits for its embedding.
  std::chrono::milliseconds embedding_time_limit = std::chrono::seconds(30);
};

// The provider settings are read once, at start-up: later changes reach the
// worker only at its next start.
void run_worker_loop(std::shared_ptr<db::Database> db, AppHandle& app, ai::ProviderSettings settings, Clock& clock,
                     std::stop_token stop, WorkerOptions options = {});

}  // namespace velmarin::worker
