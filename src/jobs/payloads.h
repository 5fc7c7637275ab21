#pragma once
// Job payloads: the compact JSON text of one object of string members, keys
// in ascending order. Every producer writes them through the builders here
// and every handler reads them through the readers, which fail with the
// texts the job keeps as its error.

#include <string>
#include <string_view>

#include "core/result.h"

namespace velmarin::jobs {

inline constexpr std::string_view kTriageJob = "triage";
inline constexpr std::string_view kEmbedJob = "embed";
inline constexpr std::string_view kLinkJob = "link";
inline constexpr std::string_view kEnrichJob = "enrich";
inline constexpr std::string_view kTranscribeJob = "transcribe";

// {"raw_item_id":…} for a triage job.
std::string triage_payload(std::string_view raw_item_id);
// {"record_id":…} for an embed, link or enrich job.
std::string record_payload(std::string_view record_id);
// {"audio_path":…,"raw_item_id":…,"recording_id":…} for a transcribe job.
std::string transcribe_payload(std::string_view audio_path, std::string_view raw_item_id,
                               std::string_view recording_id);

struct TranscribePayload {
  std::string raw_item_id;
  std::string audio_path;
};

// The string member `key` of a `job_type` payload. Fails with
// "Invalid {type} payload: {parser message}" when the text is not one JSON
// document, and with "Missing {key} in {type} payload" when it is not an
// object or the member is absent or not a string. Unknown members are
// ignored; of a repeated key the last value counts.
Result<std::string> read_payload_member(std::string_view job_type, std::string_view payload, std::string_view key);

Result<std::string> read_triage_payload(std::string_view payload);
// The `record_id` of an embed, link or enrich payload.
Result<std::string> read_record_payload(std::string_view job_type, std::string_view payload);
// Reads `raw_item_id` first, then `audio_path`.
Result<TranscribePayload> read_transcribe_payload(std::string_view payload);

}  // namespace velmarin::jobs
