// The chat retention pass: at the start, then once a day until stopped.
#include "worker/chat_retention.h"

#include <gmock/gmock.h>

#include <thread>

#include "core/time.h"
#include "db/store_fixture.h"

namespace velmarin::worker::testing {
namespace {

using namespace std::chrono;
using ::testing::ElementsAre;

class ChatRetentionLoopTest : public db::testing::ClockedStoreTest {
 protected:
  void add_thread(const std::string& title, SystemTime updated_at) {
    auto created = db->create_chat_thread(title);
    ASSERT_TRUE(created) << created.error();
    raw->exec("UPDATE chat_threads SET updated_at = ?1 WHERE id = ?2", format_rfc3339(updated_at), created->id);
  }

  std::vector<std::string> titles() {
    std::vector<std::string> out;
    if (auto threads = db->get_chat_threads()) {
      for (const auto& thread : *threads) out.push_back(thread.title);
    }
    return out;
  }
};

TEST_F(ChatRetentionLoopTest, RemovesOldThreadsAtOnceAndThenDaily) {
  add_thread("stale", ten_o_clock() - days(31));
  add_thread("recent", ten_o_clock() - days(29));

  std::jthread loop([&](std::stop_token stop) { run_chat_retention_loop(*db, clock, stop); });
  ASSERT_TRUE(clock.wait_for_sleeps(1));
  EXPECT_THAT(titles(), ElementsAre("recent"));

  clock.advance(days(2));
  ASSERT_TRUE(clock.wait_for_sleeps(2));
  EXPECT_THAT(titles(), ElementsAre());
  EXPECT_THAT(clock.sleeps(), ElementsAre(hours(24), hours(24)));

  loop.request_stop();
  loop.join();
}

}  // namespace
}  // namespace velmarin::worker::testing
