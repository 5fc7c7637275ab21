#pragma once
// How every capture source hands its capture to the rest of the system:
// one raw item and one job naming it ("triage" for text, "transcribe" for a
// meeting recording), written in one transaction: both are kept or neither
// is, so no crash and no failed write leaves an item that no job handles.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "db/database.h"

namespace velmarin::capture {

// Which of a capture's two writes failed.
enum class IngestStep { raw_item, job };

// Stores a text capture (no content type) with its "triage" job: the new
// raw item's id, or the store's error with nothing kept. A text larger than
// the store's bound is cut to it at a character boundary and the cut is
// logged; sources that refuse such text check it before.
Result<std::string> ingest_text(db::Database& db, std::string_view content, std::string_view source_type,
                                const std::optional<std::string>& metadata);

struct MeetingRecordingInfo {
  std::string recording_id;
  std::string audio_path;
  std::uint64_t duration_secs = 0;
};

// Stores a finished meeting recording ("audio", source "meeting") with its
// "transcribe" job. On failure `failed_step`, when given, tells which write
// failed.
Result<std::string> ingest_meeting(db::Database& db, const MeetingRecordingInfo& recording,
                                   IngestStep* failed_step = nullptr);

}  // namespace velmarin::capture
