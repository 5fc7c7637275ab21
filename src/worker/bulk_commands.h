#pragma once
// Commands that put work back into the job queue; the worker does the work
// later, one job at a time. Only the first store read fails a command;
// queuing errors inside the loops are skipped and not counted.

#include <cstdint>
#include <string_view>

#include "core/result.h"
#include "db/database.h"

namespace velmarin::worker {

inline constexpr std::int64_t kBulkLimit = 500;

// Queues a triage job for each of the 500 newest pending raw items, newest
// first, except meeting recordings still waiting for their transcript and
// items whose triage job is pending or running. Returns the number queued.
Result<std::int64_t> run_triage_all_pending(db::Database& db);

// Queues a triage job for one raw item (the model is asked again) unless
// one is pending or running for it. Fails with "This recording has not been
// transcribed yet" for a recording that has no transcript; an unknown id is
// queued and fails in the worker.
Result<void> run_triage_on_item(db::Database& db, std::string_view raw_item_id);

// Queues a link job for each of the 500 newest records.
Result<std::int64_t> run_manual_relink(db::Database& db);

// Queues an embed job for each of the 500 newest records that has no
// stored embedding.
Result<std::int64_t> run_rebuild_embeddings(db::Database& db);

// Queues, for each pending raw item that no job names, the job its capture
// queues: "transcribe" for a recording awaiting its transcript (with the
// path and id of its metadata; one without a path gets none), "triage" for
// the rest. For stores written before a capture and its job were one
// transaction; the worker runs it at start. Returns the number queued.
Result<std::int64_t> queue_jobs_of_unhandled_captures(db::Database& db);

// Queues an "embed" job for each record with neither an embedding nor an
// embed job. For stores written before a record and its embed job were one
// transaction; the worker runs it at start. Returns the number queued.
Result<std::int64_t> queue_missing_embed_jobs(db::Database& db);

// A meeting recording whose transcript has not arrived: its content is
// still the placeholder.
bool awaits_transcript(const db::RawItem& item);

}  // namespace velmarin::worker
