// The transcribe job: a meeting recording goes, shrunk to 16 kHz mono, to
// the service's speech-to-text endpoint; its transcript replaces the raw
// item's placeholder and is queued for triage, and the recording is
// deleted. A recording whose transcription fails stays on disk.

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/http.h"
#include "core/json.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/stored_text.h"
#include "core/unicode.h"
#include "jobs/capture_metadata.h"
#include "jobs/payloads.h"
#include "worker/downsample.h"
#include "worker/handlers.h"
#include "worker/transcription.h"

namespace velmarin::worker {
namespace {

constexpr std::string_view kTranscribePath = "/api/tray/proxy/transcribe";
constexpr std::string_view kEmptyTranscriptVerdict = R"({"reason": "empty_transcript"})";

// Only WAV files inside the meetings folder (symlinks resolved) are read,
// uploaded and deleted: the payload is data in the store, not a licence to
// send or remove any file of the user's.
Result<std::filesystem::path> recording_file(const std::string& audio_path) {
  auto meetings = meetings_directory();
  if (!meetings) return fail("Cannot find the meetings folder: " + meetings.error());
  const auto refuse = [&] {
    return fail("Refusing to transcribe " + audio_path + ": recordings must be .wav files in " + meetings->string());
  };
  const std::filesystem::path path(audio_path);
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  if (error) return refuse();
  bool inside = false;
  if (std::filesystem::exists(resolved, error)) {
    inside = is_inside_directory(resolved, *meetings);
  } else {
    // A missing recording is reported as such when it would be ours.
    const auto parent = resolved.parent_path();
    inside = std::filesystem::equivalent(parent, *meetings, error) || is_inside_directory(parent, *meetings);
  }
  const bool is_wav = path.filename().string().ends_with(".wav") && resolved.filename().string().ends_with(".wav");
  if (!inside || !is_wav) return refuse();
  return resolved;
}

struct Transcript {
  std::string text;
  double duration = 0;
};

Result<Transcript> read_transcript(const http::Response& response) {
  if (!response.success()) {
    if (response.status == 429) return fail("429: " + response.body);
    return fail("Transcribe API error (" + std::to_string(response.status) + "): " + response.body);
  }
  auto answer = parse_json(response.body);
  if (!answer) return fail("Failed to parse transcribe response: " + answer.error());
  Transcript transcript;
  if (answer->is_object()) {
    if (auto text = answer->find("text"); text != answer->end() && text->is_string()) {
      transcript.text = text->get<std::string>();
    }
    if (auto duration = answer->find("duration"); duration != answer->end() && duration->is_number()) {
      transcript.duration = duration->get<double>();
    }
  }
  return transcript;
}

Result<Transcript> upload(const ai::AiClient& service, std::string audio) {
  http::Request request = ai::provider_request(service, "POST", ai::server_endpoint(service, kTranscribePath));
  request.headers = ai::auth_headers(service);
  request.multipart.push_back(
      {.name = "audio", .data = std::move(audio), .filename = "recording.wav", .content_type = "audio/wav"});
  auto response = http::send(request);
  if (!response) return fail("Transcribe request failed: " + response.error());
  return read_transcript(*response);
}

std::string whole_seconds_text(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", seconds);
  return text;
}

}  // namespace

std::size_t count_words(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (const char32_t ch : unicode::decode(text)) {
    const bool space = unicode::is_white_space(ch);
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

Result<void> handle_transcribe(const JobContext& context, std::string_view payload) {
  auto job = jobs::read_transcribe_payload(payload);
  if (!job) return job.take_error();
  db::Database& db = context.db;

  auto file = recording_file(job->audio_path);
  if (!file) return file.take_error();
  auto audio = downsample_wav(*file);
  if (!audio) return audio.take_error();
  log_info("Worker",
           "Transcribing: " + job->audio_path + " (" + megabytes_text(audio->size()) + " MB after downsample)");

  auto transcript = upload(context.transcription, std::move(*audio));
  if (!transcript) return transcript.take_error();

  if (transcript->text.empty()) {
    log_info("Worker", "Transcription returned empty text \u2014 skipping triage");
    return db.update_raw_item_status(job->raw_item_id, "ignored", std::string(kEmptyTranscriptVerdict));
  }

  // A service's transcript is captured text like any other: cut to the
  // store's bound rather than lose the meeting.
  const std::string_view kept =
      cut_and_log_stored_text("Worker", "a transcript for " + job->raw_item_id, transcript->text);
  if (auto updated = db.update_raw_item_content(job->raw_item_id, kept); !updated) {
    return fail("Failed to update raw item content: " + updated.error());
  }
  auto item = db.get_raw_item_by_id(job->raw_item_id);
  if (!item) return fail("Raw item not found: " + item.error());
  const std::size_t words = count_words(kept);
  if (auto status = db.update_raw_item_status(job->raw_item_id, "pending",
                                              jobs::transcript_form(item->metadata, transcript->duration, words));
      !status) {
    return status;
  }
  if (auto queued = db.queue_job(jobs::kTriageJob, jobs::triage_payload(job->raw_item_id)); !queued)
    return queued.take_error();

  std::error_code error;
  if (!std::filesystem::remove(*file, error) || error) {
    const std::string reason = error ? error.message() : "the file was already gone";
    log_error("Worker", "Warning: failed to delete WAV file: " + reason);
  }
  log_info("Worker", "Transcribed: " + std::to_string(words) + " words in " + whole_seconds_text(transcript->duration) +
                         "s \u2192 queued triage");
  return ok();
}

}  // namespace velmarin::worker
