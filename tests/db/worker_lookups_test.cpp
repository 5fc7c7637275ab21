#include <gtest/gtest.h>

#include "db/store_fixture.h"

namespace velmarin::db::testing {
namespace {

TEST_F(StoreTest, FindRecordByRawItemGivesTheFirstRecordMadeFromIt) {
  EXPECT_EQ(*db->find_record_by_raw_item("raw-1"), std::nullopt);
  const auto other = db->insert_record({.record_type = "note", .title = "Other", .raw_item_id = "raw-2"});
  const auto first = db->insert_record({.record_type = "note", .title = "First", .raw_item_id = "raw-1"});
  const auto second = db->insert_record({.record_type = "note", .title = "Second", .raw_item_id = "raw-1"});
  ASSERT_TRUE(other && first && second);
  raw->exec("UPDATE records SET created_at = '2026-01-02T00:00:00+00:00' WHERE id = ?1", *first);
  raw->exec("UPDATE records SET created_at = '2026-01-03T00:00:00+00:00' WHERE id = ?1", *second);
  EXPECT_EQ(*db->find_record_by_raw_item("raw-1"), *first);
  EXPECT_EQ(*db->find_record_by_raw_item("raw-2"), *other);
  EXPECT_EQ(*db->find_record_by_raw_item("' OR 1=1 --"), std::nullopt);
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
