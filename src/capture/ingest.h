#pragma once
// How every capture source hands its capture to the rest of the system:
// one raw item, stored first, then one job naming it ("triage" for text,
// "transcribe" for a meeting recording). The two store calls are separate;
// a job always names an item that was committed before it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/database.h"

namespace velmarin::capture {

// A stored raw item and whether its job could be queued.
struct Ingested {
  std::string raw_item_id;
  Result<void> job;
};

// Stores a text capture (no content type) and queues its "triage" job.
// Fails only when the raw item could not be stored; then no job exists.
Result<Ingested> ingest_text(db::Database& db, std::string_view content, std::string_view source_type,
                             const std::optional<std::string>& metadata);

struct MeetingRecordingInfo {
  std::string recording_id;
  std::string audio_path;
  std::uint64_t duration_secs = 0;
};

// Stores a finished meeting recording ("audio", source "meeting") and
// queues its "transcribe" job.
Result<Ingested> ingest_meeting(db::Database& db, const MeetingRecordingInfo& recording);

}  // namespace velmarin::capture
