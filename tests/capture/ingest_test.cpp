#include "capture/ingest.h"

#include <gtest/gtest.h>

#include "capture_fixture.h"
#include "jobs/capture_metadata.h"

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
    EXPECT_TRUE(ingested->job);
    auto item = store.db().get_raw_item_by_id(ingested->raw_item_id);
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
  auto item = store.db().get_raw_item_by_id(ingested->raw_item_id);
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
  EXPECT_EQ((*jobs)[0].payload, R"({"audio_path":"/data/meetings/rec-1.wav","raw_item_id":")" + ingested->raw_item_id +
                                    R"(","recording_id":"rec-1"})");
}

TEST(Ingest, StoreFailures) {
  TestStore store;
  store.sql("CREATE TRIGGER no_jobs BEFORE INSERT ON job_queue BEGIN SELECT RAISE(ABORT, 'queue is closed'); END");
  auto ingested = ingest_text(store.db(), "text", "chat", std::nullopt);
  ASSERT_TRUE(ingested);
  EXPECT_FALSE(ingested->job);
  EXPECT_EQ(ingested->job.error(), "queue is closed");
  EXPECT_TRUE(store.db().get_raw_item_by_id(ingested->raw_item_id));

  store.sql("CREATE TRIGGER no_items BEFORE INSERT ON raw_items BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
  auto refused = ingest_text(store.db(), "text", "chat", std::nullopt);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "disk is full");
}

}  // namespace
}  // namespace velmarin::capture
