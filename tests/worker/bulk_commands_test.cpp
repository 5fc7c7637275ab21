#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "jobs/payloads.h"
#include "worker/bulk_commands.h"
#include "worker/record_handlers.h"
#include "worker/worker_fixture.h"

namespace velmarin::worker::testing {
namespace {

using jobs::record_payload;
using jobs::triage_payload;
using ::testing::IsEmpty;

class BulkCommandsTest : public WorkerTest {
 protected:
  std::set<std::string> payloads_of(const std::string& type) {
    std::set<std::string> out;
    for (auto& job : jobs_of(type)) out.insert(job.payload);
    return out;
  }
  // Stamps a row with the `n`th second of a day, so "newest" is well defined.
  void stamp(const std::string& table, const std::string& id, int n) {
    char text[64];
    std::snprintf(text, sizeof text, "2026-12-01T%02d:%02d:%02d+00:00", n / 3600, (n / 60) % 60, n % 60);
    raw->exec("UPDATE " + table + " SET created_at = ?1 WHERE id = ?2", std::string(text), id);
  }
};

TEST_F(BulkCommandsTest, TriageAllPendingTakesTheNewest500AndSkipsRecordingsWithoutTranscript) {
  std::vector<std::string> items;
  for (int i = 0; i < 700; ++i) {
    auto id = db->insert_raw_item("item " + std::to_string(i), "clipboard", std::nullopt, std::nullopt);
    ASSERT_TRUE(id);
    stamp("raw_items", *id, i);
    items.push_back(*id);
  }
  auto done = db->insert_raw_item("done", "clipboard", std::nullopt, std::nullopt);
  ASSERT_TRUE(db->update_raw_item_status(*done, "triaged", std::nullopt));
  stamp("raw_items", *done, 800);

  auto queued = run_triage_all_pending(*db);
  ASSERT_TRUE(queued) << queued.error();
  EXPECT_EQ(*queued, 500);
  std::set<std::string> expected;
  for (int i = 200; i < 700; ++i) expected.insert(triage_payload(items[i]));
  EXPECT_EQ(payloads_of("triage"), expected);

  // A recording still waiting for its transcript is left to the transcription.
  raw->exec("DELETE FROM job_queue");
  raw->exec("UPDATE raw_items SET status = 'ignored'");
  auto waiting = db->insert_raw_item("Meeting recording (60 seconds)", "meeting", std::string("audio"), "{}");
  ASSERT_TRUE(waiting);
  auto transcribed = db->insert_raw_item("the transcript", "meeting", std::string("audio"), "{}");
  ASSERT_TRUE(db->update_raw_item_status(*transcribed, "pending",
                                         std::string(R"({"transcript_duration":60.0,"transcript_words":2})")));
  EXPECT_EQ(*run_triage_all_pending(*db), 1);
  EXPECT_EQ(payloads_of("triage"), std::set<std::string>{triage_payload(*transcribed)});

  raw->exec("UPDATE raw_items SET status = 'ignored'");
  raw->exec("DELETE FROM job_queue");
  EXPECT_EQ(*run_triage_all_pending(*db), 0);
  EXPECT_THAT(jobs(), IsEmpty());
}

TEST_F(BulkCommandsTest, TriageOneItemQueuesItUnlessItIsAnUntranscribedRecording) {
  auto text = db->insert_raw_item("text", "clipboard", std::nullopt, std::nullopt);
  ASSERT_TRUE(db->update_raw_item_status(*text, "triaged", std::string("{}")));
  ASSERT_TRUE(run_triage_on_item(*db, *text));
  ASSERT_TRUE(run_triage_on_item(*db, "unknown-id"));
  EXPECT_EQ(payloads_of("triage"), (std::set<std::string>{triage_payload(*text), triage_payload("unknown-id")}));

  auto recording = db->insert_raw_item("Meeting recording (5 seconds)", "meeting", std::string("audio"), "{}");
  auto refused = run_triage_on_item(*db, *recording);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "This recording has not been transcribed yet");
  EXPECT_EQ(jobs_of("triage").size(), 2u);

  // Once its transcript came, it may be triaged (and again after that).
  ASSERT_TRUE(db->update_raw_item_content(*recording, "what was said"));
  EXPECT_TRUE(run_triage_on_item(*db, *recording));
}

// Triage rewrites the verdict column and a restore clears it; only the
// content tells whether the transcript came.
TEST_F(BulkCommandsTest, ATranscribedRecordingIsTriagedWhateverItsVerdictColumnHolds) {
  auto restored = db->insert_raw_item("the transcript", "meeting", std::string("audio"), "{}");
  ASSERT_TRUE(db->update_raw_item_status(*restored, "pending", std::nullopt));
  auto dropped = db->insert_raw_item("another transcript", "meeting", std::string("audio"), "{}");
  ASSERT_TRUE(db->update_raw_item_status(*dropped, "ignored", std::string(R"({"should_store":false})")));
  auto waiting = db->insert_raw_item("Meeting recording (60 seconds)", "meeting", std::string("audio"), "{}");

  EXPECT_EQ(*run_triage_all_pending(*db), 1);
  EXPECT_EQ(payloads_of("triage"), std::set<std::string>{triage_payload(*restored)});
  EXPECT_TRUE(run_triage_on_item(*db, *dropped));
  EXPECT_TRUE(payloads_of("triage").contains(triage_payload(*dropped)));
  EXPECT_EQ(run_triage_on_item(*db, *waiting).error(), "This recording has not been transcribed yet");
}

TEST_F(BulkCommandsTest, RelinkAndRebuildCoverThe500NewestRecords) {
  std::vector<std::string> records;
  for (int i = 0; i < 503; ++i) {
    auto id = db->insert_record({.record_type = "note", .title = "Record " + std::to_string(i)});
    ASSERT_TRUE(id);
    stamp("records", *id, i);
    records.push_back(*id);
  }
  // Embedded: the oldest (outside the 500) and two new ones, one of them
  // with a vector text that cannot be read.
  ASSERT_TRUE(db->insert_embedding(records[0], vector_text({1, 0}), "nomic-embed-text-v1.5"));
  ASSERT_TRUE(db->insert_embedding(records[400], vector_text({1, 0}), "nomic-embed-text-v1.5"));
  ASSERT_TRUE(db->insert_embedding(records[401], "not a vector", "nomic-embed-text-v1.5"));

  auto relinked = run_manual_relink(*db);
  ASSERT_TRUE(relinked);
  EXPECT_EQ(*relinked, 500);
  EXPECT_FALSE(payloads_of("link").contains(record_payload(records[2])));
  EXPECT_TRUE(payloads_of("link").contains(record_payload(records[3])));

  auto rebuilt = run_rebuild_embeddings(*db);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(*rebuilt, 498);
  const auto embed = payloads_of("embed");
  EXPECT_FALSE(embed.contains(record_payload(records[0])));
  EXPECT_FALSE(embed.contains(record_payload(records[1])));
  EXPECT_FALSE(embed.contains(record_payload(records[400])));
  EXPECT_FALSE(embed.contains(record_payload(records[401])));
  EXPECT_TRUE(embed.contains(record_payload(records[502])));

  // Every listed record embedded: nothing to do.
  raw->exec("DELETE FROM job_queue");
  for (int i = 3; i < 503; ++i) ASSERT_TRUE(db->insert_embedding(records[i], "[1]", "m"));
  EXPECT_EQ(*run_rebuild_embeddings(*db), 0);

  // Only the first read fails a command.
  raw->exec("DROP TABLE embeddings");
  EXPECT_FALSE(run_rebuild_embeddings(*db));
}

}  // namespace
}  // namespace velmarin::worker::testing
