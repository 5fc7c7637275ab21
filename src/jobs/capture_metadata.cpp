#include "jobs/capture_metadata.h"

#include <algorithm>

#include "core/json.h"

namespace velmarin::jobs {
namespace {

Json metadata_object(const std::optional<std::string>& text) {
  if (!text) return Json::object();
  auto parsed = parse_json(*text);
  if (!parsed || !parsed->is_object()) return Json::object();
  return std::move(*parsed);
}

template <typename T>
void put(Json& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

std::optional<std::string> string_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::optional<std::uint64_t> count_member(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_unsigned()) return std::nullopt;
  return found->get<std::uint64_t>();
}

}  // namespace

std::string write_capture_metadata(const CaptureMetadata& metadata) {
  Json object = Json::object();
  put(object, "capture_type", metadata.capture_type);
  put(object, "app_name", metadata.app_name);
  put(object, "source", metadata.source);
  put(object, "project_id", metadata.project_id);
  put(object, "audio_path", metadata.audio_path);
  put(object, "recording_id", metadata.recording_id);
  put(object, "duration_secs", metadata.duration_secs);
  return to_compact(object);
}

CaptureMetadata read_capture_metadata(const std::optional<std::string>& text) {
  const Json object = metadata_object(text);
  return CaptureMetadata{.capture_type = string_member(object, "capture_type"),
                         .app_name = string_member(object, "app_name"),
                         .source = string_member(object, "source"),
                         .project_id = string_member(object, "project_id"),
                         .audio_path = string_member(object, "audio_path"),
                         .recording_id = string_member(object, "recording_id"),
                         .duration_secs = count_member(object, "duration_secs")};
}

std::string transcript_form(const std::optional<std::string>& metadata, double duration, std::size_t words) {
  Json form = metadata_object(metadata);
  form["transcript_duration"] = duration;
  form["transcript_words"] = words;
  return to_compact(form);
}

namespace {
constexpr std::string_view kPlaceholderStart = "Meeting recording (";
constexpr std::string_view kPlaceholderEnd = " seconds)";
}  // namespace

std::string meeting_placeholder(std::uint64_t duration_secs) {
  return std::string(kPlaceholderStart) + std::to_string(duration_secs) + std::string(kPlaceholderEnd);
}

bool is_meeting_placeholder(std::string_view content) {
  if (!content.starts_with(kPlaceholderStart) || !content.ends_with(kPlaceholderEnd)) return false;
  content.remove_prefix(kPlaceholderStart.size());
  content.remove_suffix(kPlaceholderEnd.size());
  return !content.empty() && std::ranges::all_of(content, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace velmarin::jobs
