// Chat threads older than the retention period go, with their messages.
#include <gmock/gmock.h>

#include "core/time.h"
#include "store_fixture.h"

namespace velmarin::db::testing {
namespace {

using namespace std::chrono;
using ::testing::UnorderedElementsAre;

TEST_F(ClockedStoreTest, ThreadsLastUpdatedMoreThanThirtyDaysAgoAreDeletedWithTheirMessages) {
  const SystemTime edge = ten_o_clock() - days(30);
  const struct {
    const char* title;
    SystemTime updated_at;
  } threads[] = {
      {"a year ago", ten_o_clock() - days(365)},
      {"a millisecond past the edge", edge - milliseconds(1)},
      {"exactly thirty days", edge},
      {"a millisecond inside", edge + milliseconds(1)},
      {"today", ten_o_clock()},
  };
  for (const auto& thread : threads) {
    auto created = db->create_chat_thread(thread.title);
    ASSERT_TRUE(created);
    ASSERT_TRUE(db->insert_chat_message(created->id, "user", thread.title));
    raw->exec("UPDATE chat_threads SET updated_at = ?1 WHERE id = ?2", format_rfc3339(thread.updated_at), created->id);
  }

  ASSERT_TRUE(db->delete_expired_chat_threads());

  auto kept = db->get_chat_threads();
  ASSERT_TRUE(kept);
  std::vector<std::string> titles;
  for (const auto& thread : *kept) titles.push_back(thread.title);
  EXPECT_THAT(titles, UnorderedElementsAre("exactly thirty days", "a millisecond inside", "today"));
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM chat_messages"), 3);
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM chat_messages WHERE thread_id NOT IN (SELECT id FROM chat_threads)"), 0);

  // The clock moving on a day takes the edge threads with it.
  clock.advance(hours(24));
  ASSERT_TRUE(db->delete_expired_chat_threads());
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM chat_threads"), 1);
}

}  // namespace
}  // namespace velmarin::db::testing
