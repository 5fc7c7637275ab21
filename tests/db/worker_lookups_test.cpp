#include <gtest/gtest.h>

#include "db/store_fixture.h"

namespace velmarin::db::testing {
namespace {

TEST_F(StoreTest, FindRecordByRawItemGivesTheFirstRecordMadeFromItSinceATime) {
  const std::string since = "2026-01-01T00:00:00+00:00";
  EXPECT_EQ(*db->find_record_by_raw_item("raw-1", since), std::nullopt);
  const auto other = db->insert_record({.record_type = "note", .title = "Other", .raw_item_id = "raw-2"});
  const auto older = db->insert_record({.record_type = "note", .title = "Older", .raw_item_id = "raw-1"});
  const auto first = db->insert_record({.record_type = "note", .title = "First", .raw_item_id = "raw-1"});
  const auto second = db->insert_record({.record_type = "note", .title = "Second", .raw_item_id = "raw-1"});
  ASSERT_TRUE(other && older && first && second);
  raw->exec("UPDATE records SET created_at = '2025-12-31T23:59:59.999+00:00' WHERE id = ?1", *older);
  raw->exec("UPDATE records SET created_at = '2026-01-01T00:00:00.5+00:00' WHERE id = ?1", *first);
  raw->exec("UPDATE records SET created_at = '2026-01-03T00:00:00+00:00' WHERE id = ?1", *second);
  EXPECT_EQ(*db->find_record_by_raw_item("raw-1", since), *first);
  EXPECT_EQ(*db->find_record_by_raw_item("raw-1", "2026-01-01T00:00:00.6+00:00"), *second);
  EXPECT_EQ(*db->find_record_by_raw_item("raw-1", "2026-01-04T00:00:00+00:00"), std::nullopt);
  EXPECT_EQ(*db->find_record_by_raw_item("raw-2", "2000-01-01T00:00:00+00:00"), *other);
  EXPECT_EQ(*db->find_record_by_raw_item("' OR 1=1 --", since), std::nullopt);
}

TEST_F(StoreTest, HasNotificationForMatchesTheObject) {
  EXPECT_FALSE(*db->has_notification_for("record", "r1"));
  ASSERT_TRUE(db->create_notification("todo", "T", std::nullopt, std::string("record"), std::string("r1")));
  EXPECT_TRUE(*db->has_notification_for("record", "r1"));
  EXPECT_FALSE(*db->has_notification_for("record", "r2"));
  EXPECT_FALSE(*db->has_notification_for("project", "r1"));
}

TEST_F(StoreTest, HasJobMatchesTypeAndExactPayloadWhateverTheStatus) {
  const auto job = db->queue_job("embed", R"({"record_id":"r1"})");
  ASSERT_TRUE(job);
  EXPECT_TRUE(*db->has_job("embed", R"({"record_id":"r1"})"));
  EXPECT_FALSE(*db->has_job("link", R"({"record_id":"r1"})"));
  EXPECT_FALSE(*db->has_job("embed", R"({"record_id":"r2"})"));
  ASSERT_TRUE(db->mark_job_running(*job));
  ASSERT_TRUE(db->mark_job_completed(*job));
  EXPECT_TRUE(*db->has_job("embed", R"({"record_id":"r1"})"));
}

}  // namespace
}  // namespace velmarin::db::testing
