#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/constants.h"
#include "core/paths.h"
#include "core/wav.h"
#include "jobs/capture_metadata.h"
#include "jobs/payloads.h"
#include "support/temporary_directory.h"
#include "worker/bulk_commands.h"
#include "worker/downsample.h"
#include "worker/handlers.h"
#include "worker/transcription.h"
#include "worker/worker_fixture.h"

namespace velmarin::worker::testing {
namespace {

using jobs::transcribe_payload;
using jobs::transcript_form;
using jobs::triage_payload;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class TranscriptionTest : public WorkerTest {
 protected:
  void SetUp() override {
    WorkerTest::SetUp();
    auto dir = meetings_directory();
    ASSERT_TRUE(dir) << dir.error();
    meetings = *dir;
  }

  // A 48 kHz stereo recording of `seconds`, as the recorder writes it.
  std::filesystem::path record(const std::string& name, int seconds = 2) {
    auto path = meetings / name;
    auto writer = wav::Writer::create(path, {.channels = 2, .sample_rate = 48000});
    EXPECT_TRUE(writer);
    std::vector<std::int16_t> frames;
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(48000 * seconds); ++i) {
      frames.push_back(static_cast<std::int16_t>(i * 31u));
      frames.push_back(static_cast<std::int16_t>(i * 17u));
    }
    EXPECT_TRUE(writer->write_int16(frames));
    EXPECT_TRUE(writer->finalize());
    return path;
  }

  std::string meeting_item(const std::filesystem::path& path) {
    const std::string metadata = nlohmann::json{
        {"audio_path", path.string()},
        {"capture_type", "meeting"},
        {"duration_secs", 125},
        {"recording_id", "rec-1"}}.dump();
    auto id = db->insert_raw_item("Meeting recording (125 seconds)", "meeting", std::string("audio"), metadata);
    EXPECT_TRUE(id);
    return *id;
  }

  Result<void> transcribe(const std::filesystem::path& path, const std::string& item) {
    return handle_transcribe(context(), transcribe_payload(path.string(), item, "rec-1"));
  }

  std::filesystem::path meetings;
};

TEST_F(TranscriptionTest, ARecordingBecomesATranscriptQueuedForTriage) {
  const auto path = record("rec-1.wav");
  const std::string item = meeting_item(path);
  auto expected_upload = downsample_wav(path);
  ASSERT_TRUE(expected_upload);
  log.clear();
  respond("/api/tray/proxy/transcribe",
          {{"json", {{"text", "Hello team,\u3000we agreed\n on  the plan"}, {"duration", 125}, {"language", "en"}}}});

  ASSERT_TRUE(transcribe(path, item));

  auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/tray/proxy/transcribe");
  EXPECT_EQ(requests[0].header("X-Device-Id"), "device-1");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer vlm_secret");
  EXPECT_THAT(requests[0].header("Content-Type").value_or(""), StartsWith("multipart/form-data; boundary="));
  ASSERT_EQ(requests[0].multipart.size(), 1u);
  const auto& part = requests[0].multipart[0];
  EXPECT_EQ(part.name, "audio");
  EXPECT_EQ(part.filename, "recording.wav");
  EXPECT_EQ(part.content_type, "audio/wav");
  EXPECT_EQ(part.content, *expected_upload);
  EXPECT_EQ(part.content.size(), 44u + 2 * 32000u);

  auto stored = db->get_raw_item_by_id(item);
  EXPECT_EQ(stored->content, "Hello team,\u3000we agreed\n on  the plan");
  EXPECT_EQ(stored->status, "pending");
  EXPECT_EQ(stored->triage_result, R"({"audio_path":")" + path.string() +
                                       R"(","capture_type":"meeting","duration_secs":125,"recording_id":"rec-1",)"
                                       R"("transcript_duration":125.0,"transcript_words":7})");
  auto triage_jobs = jobs_of("triage");
  ASSERT_EQ(triage_jobs.size(), 1u);
  EXPECT_EQ(triage_jobs[0].payload, triage_payload(item));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_THAT(log.lines_starting("[Worker] "),
              ElementsAre("[Worker] Downsampled WAV: 0.4 MB \u2192 0.1 MB (mono 16kHz)",
                          "[Worker] Transcribing: " + path.string() + " (0.1 MB after downsample)",
                          "[Worker] Transcribed: 7 words in 125s \u2192 queued triage"));

  // Now transcribed, the recording can be triaged by hand or in bulk.
  EXPECT_FALSE(awaits_transcript(*stored));
}

TEST_F(TranscriptionTest, RepliesWithoutTextLeaveTheRecordingAndSkipTriage) {
  struct Case {
    nlohmann::json reply;
    std::string content;  // the raw item's content afterwards
    std::string status;
    std::optional<std::string> triage_result;
    bool file_kept;
    std::size_t triage_jobs;
  } cases[] = {
      {{{"text", ""}, {"duration", 3}},
       "Meeting recording (125 seconds)",
       "ignored",
       R"({"reason": "empty_transcript"})",
       true,
       0},
      {{{"duration", 3}}, "Meeting recording (125 seconds)", "ignored", R"({"reason": "empty_transcript"})", true, 0},
      {{{"text", 42}}, "Meeting recording (125 seconds)", "ignored", R"({"reason": "empty_transcript"})", true, 0},
      {{{"text", "   "}, {"duration", 2.5}}, "   ", "pending", std::nullopt, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.dump());
    raw->exec("DELETE FROM job_queue");
    const auto path = record("rec-1.wav", 1);
    const std::string item = meeting_item(path);
    reset_script();
    respond("/api/tray/proxy/transcribe", {{"json", c.reply}});
    log.clear();
    ASSERT_TRUE(transcribe(path, item));
    auto stored = db->get_raw_item_by_id(item);
    EXPECT_EQ(stored->content, c.content);
    EXPECT_EQ(stored->status, c.status);
    if (c.triage_result) {
      EXPECT_EQ(stored->triage_result, c.triage_result);
    }
    EXPECT_EQ(std::filesystem::exists(path), c.file_kept);
    EXPECT_EQ(jobs_of("triage").size(), c.triage_jobs);
    if (c.file_kept) {
      EXPECT_EQ(log.lines_starting("[Worker] ").back(),
                "[Worker] Transcription returned empty text \u2014 skipping triage");
    } else {
      EXPECT_THAT(*stored->triage_result, ::testing::HasSubstr(R"("transcript_duration":2.5,"transcript_words":0)"));
    }
  }
}

TEST_F(TranscriptionTest, OfARepeatedKeyInTheReplyTheLastValueCounts) {
  const auto path = record("rec-1.wav", 1);
  const std::string item = meeting_item(path);
  respond("/api/tray/proxy/transcribe",
          {{"body", R"({"text":"","text":"the last words","duration":1,"duration":9.5,"usage":{"s":1,"s":2}})"}});
  ASSERT_TRUE(transcribe(path, item));
  auto stored = db->get_raw_item_by_id(item);
  EXPECT_EQ(stored->content, "the last words");
  EXPECT_THAT(*stored->triage_result, ::testing::HasSubstr(R"("transcript_duration":9.5,"transcript_words":3)"));
}

// A transcript is captured text: one past the store's bound is cut at a
// character boundary, not refused, so the meeting is not lost.
TEST_F(TranscriptionTest, ATranscriptIsStoredUpToTheSizeLimitAndCutPastIt) {
  const std::string at_limit(kMaxStoredTextBytes, 'w');
  struct Case {
    std::string name;
    std::string transcript;
    std::string stored;
    bool cut;
  } cases[] = {
      {"at the limit", at_limit, at_limit, false},
      {"one byte past", at_limit + "x", at_limit, true},
      {"a character across the limit", at_limit.substr(1) + "\u00E9", at_limit.substr(1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = record("rec-1.wav", 1);
    const std::string item = meeting_item(path);
    reset_script();
    respond("/api/tray/proxy/transcribe", {{"json", {{"text", c.transcript}, {"duration", 60}}}});
    log.clear();
    ASSERT_TRUE(transcribe(path, item));
    const auto stored = db->get_raw_item_by_id(item);
    EXPECT_EQ(stored->content.size(), c.stored.size());
    EXPECT_TRUE(stored->content == c.stored);
    EXPECT_EQ(stored->status, "pending");
    const std::vector<std::string> cut_lines = log.lines_starting("[Worker] Cut ");
    if (c.cut) {
      EXPECT_THAT(cut_lines,
                  ElementsAre("[Worker] Cut a transcript for " + item + " of " + std::to_string(c.transcript.size()) +
                              " bytes to " + std::to_string(c.stored.size()) + " bytes (the 1 MiB bound)"));
    } else {
      EXPECT_THAT(cut_lines, IsEmpty());
    }
  }
}

TEST_F(TranscriptionTest, FailuresKeepTheRecordingForTheRetry) {
  struct Case {
    const char* name;
    nlohmann::json response;
    std::string error;  // prefix
  } cases[] = {
      {"rate limit", {{"status", 429}, {"body", "too many"}}, "429: too many"},
      {"service error", {{"status", 503}, {"body", "maintenance"}}, "Transcribe API error (503): maintenance"},
      {"not JSON", {{"status", 200}, {"body", "<html>"}}, "Failed to parse transcribe response: "},
      {"nested 100,000 levels",
       {{"status", 200},
        {"body", R"({"text":"hi","usage":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}"}},
       "Failed to parse transcribe response: JSON nested deeper than 512 levels"},
      {"no answer", {{"drop", true}}, "Transcribe request failed: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = record("rec-1.wav", 1);
    const std::string item = meeting_item(path);
    reset_script();
    respond("/api/tray/proxy/transcribe", c.response);
    auto result = transcribe(path, item);
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error(), StartsWith(c.error));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(db->get_raw_item_by_id(item)->content, "Meeting recording (125 seconds)");
    EXPECT_THAT(jobs(), IsEmpty());
  }
}

TEST_F(TranscriptionTest, OnlyWavFilesInTheMeetingsFolderAreReadOrDeleted) {
  velmarin::testing::TemporaryDirectory elsewhere;
  const auto outside = elsewhere.path() / "secret.wav";
  std::filesystem::copy_file(record("source.wav", 1), outside);
  const auto not_wav = meetings / "notes.txt";
  std::filesystem::copy_file(outside, not_wav);
  const auto link = meetings / "link.wav";
  std::filesystem::create_symlink(outside, link);
  const auto sneaky = meetings / ".." / ".." / ".." / ".." / "secret.wav";

  for (const std::filesystem::path& path : std::vector{outside, not_wav, link, sneaky}) {
    SCOPED_TRACE(path.string());
    const std::string item = meeting_item(path);
    auto result = transcribe(path, item);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "Refusing to transcribe " + path.string() + ": recordings must be .wav files in " + meetings.string());
  }
  EXPECT_TRUE(std::filesystem::exists(outside));
  EXPECT_TRUE(std::filesystem::exists(not_wav));
  EXPECT_THAT(fake.requests(), IsEmpty());

  const auto missing = meetings / "missing.wav";
  EXPECT_EQ(transcribe(missing, meeting_item(missing)).error(),
            "Failed to open WAV " + missing.string() + ": No such file or directory");
  EXPECT_EQ(handle_transcribe(context(), R"({"audio_path":"/x.wav"})").error(),
            "Missing raw_item_id in transcribe payload");
}

TEST(TranscriptForm, WordsAndTheMetadataItKeeps) {
  EXPECT_EQ(count_words(""), 0u);
  EXPECT_EQ(count_words(" \t\n "), 0u);
  EXPECT_EQ(count_words("one"), 1u);
  EXPECT_EQ(count_words("  two\u00A0words\u2003and\u2028more  "), 4u);
  EXPECT_EQ(count_words("naïve café"), 2u);
  EXPECT_EQ(transcript_form(std::nullopt, 125, 3), R"({"transcript_duration":125.0,"transcript_words":3})");
  EXPECT_EQ(transcript_form("not json", 0.5, 0), R"({"transcript_duration":0.5,"transcript_words":0})");
  EXPECT_EQ(transcript_form("[1,2]", 1, 1), R"({"transcript_duration":1.0,"transcript_words":1})");
  EXPECT_EQ(transcript_form(R"({"z":1,"transcript_words":"old","a":{"b":2}})", 7, 2),
            R"({"a":{"b":2},"transcript_duration":7.0,"transcript_words":2,"z":1})");
}

}  // namespace
}  // namespace velmarin::worker::testing
