// The start-up check: its wait, its log lines, UPDATE_INFO and the
// "update_available" event, against the feed on loopback. UPDATE_INFO is
// never cleared in a process, so the checks that find nothing come first.

#include "core/log.h"
#include "core/update_info.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"
#include "support/recording_app_handle.h"
#include "update_fixture.h"

namespace velmarin::update::testing {
namespace {

using namespace std::chrono_literals;
using velmarin::testing::LogCapture;
using velmarin::testing::ManualClock;
using velmarin::testing::RecordingAppHandle;

class CheckTest : public UpdaterTest {
 protected:
  void SetUp() override {
    UpdaterTest::SetUp();
    clock_.set_auto_advance(true);
  }

  // Runs the check to its end; the lines it logged.
  std::vector<std::string> run_check(const UpdaterSettings& checked) {
    check_for_updates(checked, app_, clock_, {});
    for (const auto& line : log_.err()) ADD_FAILURE() << "on standard error: " << line;
    return log_.lines();
  }

  ManualClock clock_;
  RecordingAppHandle app_;
  LogCapture log_;
};

// What the check logs when there is nothing to remember; nothing is stored
// and nothing emitted.
TEST_F(CheckTest, NothingFoundIsLoggedAndStoresNothing) {
  struct Case {
    std::string name;
    std::function<UpdaterSettings()> prepare;
    std::string line;  // exact, or a prefix when it ends in "..."
  };
  const std::vector<Case> cases = {
      {"204",
       [&] {
         feed_.answer(204);
         return settings();
       },
       "[Updater] App is up to date"},
      {"same version",
       [&] {
         feed_.answer(200, R"({"version":"0.1.8","url":"u","signature":"s"})");
         return settings();
       },
       "[Updater] App is up to date"},
      {"feed status",
       [&] {
         feed_.answer(500);
         return settings();
       },
       "[Updater] Check failed: update endpoint did not respond with a successful status code"},
      {"unreachable",
       [&] {
         auto closed = settings();
         closed.feed_base = "http://127.0.0.1:" + std::to_string(velmarin::testing::closed_loopback_port());
         return closed;
       },
       "[Updater] Check failed: ..."},
      {"bad key",
       [&] {
         auto bad = settings();
         bad.public_key = "";
         return bad;
       },
       "[Updater] Could not create updater: invalid public key: no minisign public-key file"},
  };
  for (const auto& item : cases) {
    log_.clear();
    const auto logged = run_check(item.prepare());
    ASSERT_EQ(logged.size(), 1u) << item.name;
    if (item.line.ends_with("...")) {
      EXPECT_TRUE(logged[0].starts_with(item.line.substr(0, item.line.size() - 3))) << item.name << ": " << logged[0];
    } else {
      EXPECT_EQ(logged[0], item.line) << item.name;
    }
    EXPECT_FALSE(pending_update()) << item.name;
    EXPECT_TRUE(app_.calls().empty()) << item.name;
  }
}

TEST_F(CheckTest, AnUpdateIsRememberedLoggedAndAnnounced) {
  offer("0.2.0", {program_entry("#!/bin/sh\n")});
  EXPECT_EQ(run_check(settings()), std::vector<std::string>{"[Updater] Update available: v0.2.0 \u2014 Fixes"});
  EXPECT_EQ(clock_.sleeps(), std::vector<Duration>{10s}) << "the first check comes 10 s after start";

  const auto update = pending_update();
  ASSERT_TRUE(update);
  EXPECT_EQ(update->version, "0.2.0");
  EXPECT_EQ(update->notes, "Fixes");
  const auto events = app_.events("update_available");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(to_compact(events[0].payload), R"({"notes":"Fixes","version":"0.2.0"})");
  EXPECT_EQ(feed_.feed_requests(), 1) << "one check per run";
  EXPECT_EQ(snapshot(root()).count("versions/0.2.0"), 0u) << "a check installs nothing";
}

TEST_F(CheckTest, AReleaseWithoutNotesEndsTheLineInTheDash) {
  feed_.answer(200, R"({"version":"v0.2.0","url":")" + feed_.package_url() + R"(","signature":"c2ln"})");
  EXPECT_EQ(run_check(settings()), std::vector<std::string>{"[Updater] Update available: v0.2.0 \u2014 "});
  ASSERT_TRUE(pending_update());
  EXPECT_EQ(pending_update()->notes, "");
  EXPECT_EQ(to_compact(app_.events("update_available").at(0).payload), R"({"notes":"","version":"0.2.0"})");
}

TEST_F(CheckTest, AStopDuringTheWaitEndsTheCheckSilently) {
  clock_.set_auto_advance(false);
  std::stop_source stop;
  std::jthread check([&] { check_for_updates(settings(), app_, clock_, stop.get_token()); });
  ASSERT_TRUE(clock_.wait_for_sleeps(1));
  stop.request_stop();
  check.join();
  EXPECT_EQ(feed_.feed_requests(), 0);
  EXPECT_TRUE(log_.lines().empty());
}

}  // namespace
}  // namespace velmarin::update::testing
