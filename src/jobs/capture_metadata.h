#pragma once
// A raw item's metadata: what the capture sources record about a capture
// and what triage and transcription read back. Stored as compact JSON with
// its keys in ascending order; members a capture does not have are left out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmarin::jobs {

// The capture_type values the capture sources write.
inline constexpr std::string_view kScreenCapture = "screen";
inline constexpr std::string_view kWritingCapture = "writing";
inline constexpr std::string_view kClipboardCapture = "clipboard";
inline constexpr std::string_view kSelectionCapture = "selection";
inline constexpr std::string_view kMeetingCapture = "meeting";

struct CaptureMetadata {
  std::optional<std::string> capture_type;
  std::optional<std::string> app_name;      // the frontmost application (passive loop)
  std::optional<std::string> source;        // how a selection was taken
  std::optional<std::string> project_id;    // the project a kept record joins
  std::optional<std::string> audio_path;    // meeting recordings
  std::optional<std::string> recording_id;  // meeting recordings
  std::optional<std::uint64_t> duration_secs;
};

std::string write_capture_metadata(const CaptureMetadata& metadata);

// Metadata comes from the capture sources but also from the web front end
// (the capture command), so anything may be stored: text that is not a JSON
// object reads as no members, and a member of the wrong type as absent.
CaptureMetadata read_capture_metadata(const std::optional<std::string>& text);

// The metadata object (empty when absent, not JSON or not an object) with
// `transcript_duration` (always with a fraction, e.g. 125.0) and
// `transcript_words` set; every other member is kept as it was.
std::string transcript_form(const std::optional<std::string>& metadata, double duration, std::size_t words);

// The content of a meeting recording's raw item until its transcript
// replaces it: "Meeting recording (N seconds)".
std::string meeting_placeholder(std::uint64_t duration_secs);
// Whether `content` is still such a placeholder.
bool is_meeting_placeholder(std::string_view content);

}  // namespace velmarin::jobs
