#include "jobs/payloads.h"

#include "core/json.h"

namespace velmarin::jobs {

std::string triage_payload(std::string_view raw_item_id) { return to_compact(Json{{"raw_item_id", raw_item_id}}); }

std::string record_payload(std::string_view record_id) { return to_compact(Json{{"record_id", record_id}}); }

std::string transcribe_payload(std::string_view audio_path, std::string_view raw_item_id,
                               std::string_view recording_id) {
  return to_compact(Json{{"audio_path", audio_path}, {"raw_item_id", raw_item_id}, {"recording_id", recording_id}});
}

namespace {

Result<Json> parse_payload(std::string_view job_type, std::string_view payload) {
  auto parsed = parse_json(payload);
  if (!parsed) return fail("Invalid " + std::string(job_type) + " payload: " + parsed.error());
  return parsed;
}

Result<std::string> string_member(const Json& object, std::string_view job_type, std::string_view key) {
  if (object.is_object()) {
    const auto member = object.find(key);
    if (member != object.end() && member->is_string()) return member->get<std::string>();
  }
  return fail("Missing " + std::string(key) + " in " + std::string(job_type) + " payload");
}

}  // namespace

Result<std::string> read_payload_member(std::string_view job_type, std::string_view payload, std::string_view key) {
  auto parsed = parse_payload(job_type, payload);
  if (!parsed) return parsed.take_error();
  return string_member(*parsed, job_type, key);
}

Result<std::string> read_triage_payload(std::string_view payload) {
  return read_payload_member(kTriageJob, payload, "raw_item_id");
}

Result<std::string> read_record_payload(std::string_view job_type, std::string_view payload) {
  return read_payload_member(job_type, payload, "record_id");
}

Result<TranscribePayload> read_transcribe_payload(std::string_view payload) {
  auto parsed = parse_payload(kTranscribeJob, payload);
  if (!parsed) return parsed.take_error();
  auto raw_item_id = string_member(*parsed, kTranscribeJob, "raw_item_id");
  if (!raw_item_id) return raw_item_id.take_error();
  auto audio_path = string_member(*parsed, kTranscribeJob, "audio_path");
  if (!audio_path) return audio_path.take_error();
  return TranscribePayload{std::move(*raw_item_id), std::move(*audio_path)};
}

}  // namespace velmarin::jobs
