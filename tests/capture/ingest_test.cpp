#include "capture/ingest.h"

#include <gtest/gtest.h>

#include "capture_fixture.h"
#include "core/constants.h"
#include "jobs/capture_metadata.h"
#include "support/log_capture.h"

namespace velmarin::capture {
namespace {

using testing::TestStore;

TEST(Ingest, TextCapturesStoreTheirItemThenTheirTriageJob) {
  struct Case {
    std::string content;
    std::string source;
    std::optional<std::string> metadata;
  };
  const std::vector<Case> cases = {
      {"screen text", "vode_zed", jobs::write_capture_metadata({.capture_type = "screen", .app_name = "Mail"})},
      {"typed", "diru-zuridu", std::nullopt},
      {"", "selection", std::string("not json {")},
  };
  EXPECT_EQ(jobs::write_capture_metadata({.capture_type = "screen", .app_name = "Mail"}),
            R"({"app_name":"Mail","capture_type":"screen"})");
  EXPECT_EQ(jobs::write_capture_metadata({.capture_type = "selection", .source = "services_menu"}),
            R"({"capture_type":"selection","source":"services_menu"})");

  TestStore store;
  for (const Case& c : cases) {
    auto ingested = ingest_text(store.db(), c.content, c.source, c.metadata);
    ASSERT_TRUE(ingested) << ingested.error();
    auto item = store.db().get_raw_item_by_id(*ingested);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->content, c.content);
    EXPECT_EQ(item->source_type, c.source);
    EXPECT_EQ(item->content_type, std::nullopt);
    EXPECT_EQ(item->metadata, c.metadata);
    EXPECT_EQ(item->status, "pending");
  }
  auto jobs = store.db().get_recent_jobs(10, 0);
  ASSERT_TRUE(jobs);
  ASSERT_EQ(jobs->size(), cases.size());
  for (const auto& job : *jobs) {
    EXPECT_EQ(job.job_type, "triage");
    EXPECT_TRUE(job.payload.starts_with(R"({"raw_item_id":")")) << job.payload;
  }
}

TEST(Ingest, MeetingOfZeroSecondsKeepsNumbersAsNumbers) {
  TestStore store;
  auto ingested = ingest_meeting(store.db(), {"rec-1", "/data/meetings/rec-1.wav", 0});
  ASSERT_TRUE(ingested) << ingested.error();
  auto item = store.db().get_raw_item_by_id(*ingested);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->content, "Meeting recording (0 seconds)");
  EXPECT_EQ(item->source_type, "meeting");
  EXPECT_EQ(item->content_type, "audio");
  EXPECT_EQ(
      item->metadata,
      R"({"audio_path":"/data/meetings/rec-1.wav","capture_type":"meeting","duration_secs":0,"recording_id":"rec-1"})");
  auto jobs = store.db().get_recent_jobs(10, 0);
  ASSERT_TRUE(jobs && jobs->size() == 1);
  EXPECT_EQ((*jobs)[0].job_type, "transcribe");
  EXPECT_EQ((*jobs)[0].payload,
            R"({"audio_path":"/data/meetings/rec-1.wav","raw_item_id":")" + *ingested + R"(","recording_id":"rec-1"})");
}

// A capture and its job are one transaction: whichever write fails, and
// wherever a crash falls between them, neither is kept.
TEST(Ingest, AFailedWriteKeepsNeitherTheItemNorItsJob) {
  struct Case {
    std::string name;
    std::string trigger;
    IngestStep step;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"item refused", "CREATE TRIGGER t BEFORE INSERT ON raw_items BEGIN SELECT RAISE(ABORT, 'disk is full'); END",
       IngestStep::raw_item, "disk is full"},
      {"job refused", "CREATE TRIGGER t BEFORE INSERT ON job_queue BEGIN SELECT RAISE(ABORT, 'queue is closed'); END",
       IngestStep::job, "queue is closed"},
  };
  for (const Case& c : cases) {
    TestStore store;
    store.sql(c.trigger);
    auto text = ingest_text(store.db(), "text", "chat", std::nullopt);
    ASSERT_FALSE(text) << c.name;
    EXPECT_EQ(text.error(), c.error) << c.name;

    IngestStep failed_step = c.step == IngestStep::job ? IngestStep::raw_item : IngestStep::job;
    auto meeting = ingest_meeting(store.db(), {"rec-1", "/data/meetings/rec-1.wav", 3}, &failed_step);
    ASSERT_FALSE(meeting) << c.name;
    EXPECT_EQ(meeting.error(), c.error) << c.name;
    EXPECT_EQ(failed_step, c.step) << c.name;

    EXPECT_EQ(store.db().get_raw_items_count()->total, 0) << c.name;
    EXPECT_EQ(store.db().get_job_counts()->all, 0) << c.name;
  }
}

// What the program captures by itself is never refused for its size: it
// is cut to the store's bound at a character boundary, and the cut is
// logged with the sizes, never with the text.
TEST(Ingest, PassiveTextIsCutToTheBoundAtACharacter) {
  const std::string at_bound(kMaxStoredTextBytes, 'a');
  // "é" (two bytes) straddles the bound: it is left out whole.
  const std::string straddling = std::string(kMaxStoredTextBytes - 1, 'b') + "\u00E9";
  struct Case {
    std::string name;
    std::string content;
    std::string stored;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"at the bound", at_bound, at_bound, ""},
      {"one byte past", at_bound + "z", at_bound,
       "[Capture] Cut a vari_vuravoduv capture of 1048577 bytes to 1048576 bytes (the 1 MiB bound)"},
      {"a character across the bound", straddling, straddling.substr(0, kMaxStoredTextBytes - 1),
       "[Capture] Cut a vari_vuravoduv capture of 1048577 bytes to 1048575 bytes (the 1 MiB bound)"},
  };
  for (const Case& c : cases) {
    TestStore store;
    velmarin::testing::LogCapture log;
    auto ingested = ingest_text(store.db(), c.content, "vari_vuravoduv", std::nullopt);
    ASSERT_TRUE(ingested) << c.name << ": " << ingested.error();
    EXPECT_EQ(store.db().get_raw_item_by_id(*ingested)->content, c.stored) << c.name;
    EXPECT_EQ(store.db().get_job_counts()->all, 1) << c.name;
    const auto lines = log.lines_starting("[Capture] ");
    if (c.logged.empty()) {
      EXPECT_TRUE(lines.empty()) << c.name;
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{c.logged}) << c.name;
    }
  }
}

}  // namespace
}  // namespace velmarin::capture
