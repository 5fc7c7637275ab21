#include "capture/passive_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "capture_fixture.h"
#include "loop_fakes.h"

namespace velmarin::capture {
namespace {

using testing::FakeDesktop;
using testing::LogCapture;
using testing::ManualClock;
using testing::RecordingAppHandle;
using testing::TestStore;

// Sentences that pass every filter; each call gives a text whose words
// differ from every earlier one.
std::string fresh_prose(int n) {
  std::string id = std::to_string(n);
  return "Meeting notes number" + id + " describe how the planning group" + id +
         " reviewed budgets and agreed on the hiring timeline" + id + " for the coming quarter.";
}

struct LoopHarness {
  TestStore store;
  FakeDesktop desktop;
  ManualClock clock{std::chrono::system_clock::now()};
  std::shared_ptr<RecordingAppHandle> app = std::make_shared<RecordingAppHandle>();
  std::shared_ptr<MeetingState> meeting = std::make_shared<MeetingState>();
  bool embedder_ready = false;
  std::vector<std::string> writing_tasks;
  std::vector<std::string> ambient_tasks;
  std::optional<PassiveCapture> loop;
  int screens_shown = 0;

  LoopHarness() {
    PassiveLoopContext context;
    context.app = app;
    context.db = store.shared();
    context.meeting = meeting;
    context.bridge = &desktop;
    context.clock = &clock;
    context.services = testing::inline_services(clock, {1.0, 0.0});
    context.services.embedder_ready = [this] { return embedder_ready; };
    // Record what would start instead of running it; the tasks have their own tests.
    context.services.spawn = [](PopupKind, std::function<void()>) {};
    loop.emplace(std::move(context));
  }

  void passes(int count) {
    for (int i = 0; i < count; ++i) loop->pass();
  }
  // `app` in front showing `text`, on a desktop that tells screen changes.
  void watch_screen_of(const std::string& app, const std::string& text) {
    desktop.tells_changes = true;
    desktop.app = app;
    desktop.show(text, app);
  }
  // The ticks at which the next `count` passes read the screen.
  std::vector<std::uint32_t> read_ticks(int count) {
    std::vector<std::uint32_t> ticks;
    for (int i = 0; i < count; ++i) {
      const int before = desktop.screen_reads;
      loop->pass();
      if (desktop.screen_reads != before) ticks.push_back(loop->tick());
    }
    return ticks;
  }
  // A new text in Preview at every screen read, until 30 are stored.
  void reach_the_hourly_limit() {
    desktop.app = "Preview";
    desktop.screen = [this] {
      return Result<OrderedJson>(OrderedJson{{"text", fresh_prose(++screens_shown)}, {"appName", "Preview"}});
    };
    passes(30 * 31);
  }
  std::vector<db::RawItem> items(std::string_view source) {
    std::vector<db::RawItem> found;
    auto all = store.db().get_all_raw_items(1000, std::nullopt);
    for (auto& item : *all) {
      if (item.source_type == source) found.push_back(item);
    }
    return found;
  }
};

TEST(PassiveLoop, ScreenTicksFollowTheInterval) {
  struct Case {
    std::string name;
    std::string app;
    bool meeting;
    std::vector<int> read_passes;  // within the first 60 passes
  };
  const std::vector<Case> cases = {
      {"other application", "Calculator", false, {30, 60}},
      {"productive application", "Firefox", false, {10, 20, 30, 40, 50, 60}},
      {"meeting", "Calculator", true, {4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60}},
  };
  for (const Case& c : cases) {
    LoopHarness h;
    h.desktop.app = c.app;
    h.meeting->is_recording = c.meeting;
    std::vector<int> reads;
    for (int pass = 1; pass <= 60; ++pass) {
      int before = h.desktop.screen_reads;
      h.loop->pass();
      if (h.desktop.screen_reads != before) reads.push_back(pass);
    }
    EXPECT_EQ(reads, c.read_passes) << c.name;
  }
}

TEST(PassiveLoop, ApplicationSwitchBringsTheNextReadForward) {
  struct Case {
    std::string name;
    std::string first, second;
    bool meeting;
    std::uint32_t tick_after_switch;
    int next_read_pass;
  };
  const std::vector<Case> cases = {
      {"to a productive application", "Calculator", "Firefox", false, 9, 5},
      {"to another application", "Firefox", "Calculator", false, 29, 5},
      {"during a meeting", "Calculator", "Firefox", true, 9, 7},
  };
  for (const Case& c : cases) {
    LoopHarness h;
    h.meeting->is_recording = c.meeting;
    h.desktop.app = c.first;
    h.passes(3);  // the first name (pass 2) does not reset the tick
    EXPECT_EQ(h.loop->tick(), 3u) << c.name;
    h.desktop.app = c.second;
    h.loop->pass();  // pass 4 sees the switch
    EXPECT_EQ(h.loop->tick(), c.tick_after_switch) << c.name;
    EXPECT_EQ(h.desktop.screen_reads, 0) << c.name;
    int pass = 4;
    while (h.desktop.screen_reads == 0 && pass < 20) {
      h.loop->pass();
      ++pass;
    }
    EXPECT_EQ(pass, c.next_read_pass) << c.name;
  }

  LoopHarness unknown;
  unknown.desktop.app = "Calculator";
  unknown.passes(2);
  unknown.desktop.app = "Unknown";
  unknown.passes(2);
  EXPECT_EQ(unknown.loop->current_app(), "Calculator");
  EXPECT_EQ(unknown.loop->tick(), 4u);
}

TEST(PassiveLoop, StoresScreenTextWithItsTriageJob) {
  LoopHarness h;
  LogCapture log;
  h.desktop.app = "Preview";
  const std::string text = "Window title\n" + fresh_prose(1) + "\nOK";
  h.desktop.show(text, "Preview");
  h.passes(30);
  auto stored = h.items("vode_zed");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].content, fresh_prose(1));
  EXPECT_EQ(stored[0].metadata, R"({"app_name":"Preview","capture_type":"screen"})");
  EXPECT_EQ(h.loop->captures_this_hour(), 1u);
  EXPECT_TRUE(
      log.contains("[Capture] tick=30 app=\"Preview\" text_len=" + std::to_string(text.size()), LogStream::out));
  EXPECT_TRUE(log.contains("[Capture] Quality PASSED: 20 words from Preview \u2014 processing", LogStream::out));
  EXPECT_TRUE(log.contains("[Capture] Stored screen capture #1 from Preview (20 words)", LogStream::out));
  auto jobs = h.store.db().get_recent_jobs(10, 0);
  ASSERT_EQ(jobs->size(), 1u);
  EXPECT_EQ((*jobs)[0].payload, R"({"raw_item_id":")" + stored[0].id + R"("})");
}

TEST(PassiveLoop, ScreenErrorsAreReportedInTheVerbosePeriodAndThenRarely) {
  LoopHarness h;
  LogCapture log;
  h.desktop.app = "Calculator";
  h.passes(30);
  EXPECT_TRUE(log.contains("[Capture] OCR failed (tick 30): no screen", LogStream::err));
  EXPECT_EQ(h.app->events("capture_error").size(), 1u);
  EXPECT_EQ(to_compact(h.app->events("capture_error")[0].payload), R"({"error":"no screen"})");
  h.passes(450 - 30);  // reads at 60 ... 450; only 450 is reported
  EXPECT_EQ(h.app->events("capture_error").size(), 2u);
  EXPECT_TRUE(log.contains("[Capture] OCR failed (tick 450): no screen", LogStream::err));
}

TEST(PassiveLoop, DuplicateCheckThresholds) {
  // Ten distinct words against six of them and four new: 6 / 14 ≈ 0.43;
  // ten against eight and two new: 8 / 12 ≈ 0.67.
  const std::string base = "alpha bravo charlie delta echo foxtrot golf hotel india juliet. Words follow.";
  const std::string far = "alpha bravo charlie delta echo foxtrot kilo lima mike november. Words follow.";
  const std::string near = "alpha bravo charlie delta echo foxtrot golf hotel mike november. Words follow.";
  struct Case {
    std::string name;
    std::string app;
    std::string second;
    bool stored_again;
  };
  const std::vector<Case> cases = {
      {"identical text", "Preview", base, false},
      {"two thirds alike, other application (0.75)", "Preview", near, true},
      {"two thirds alike, productive application (0.55)", "Firefox", near, false},
      {"less than half alike, productive application", "Firefox", far, true},
  };
  for (const Case& c : cases) {
    LoopHarness h;
    h.desktop.app = c.app;
    h.desktop.show(base, c.app);
    const int interval = c.app == "Firefox" ? 10 : 30;
    h.passes(interval);
    h.desktop.show(c.second, c.app);
    h.passes(interval);
    EXPECT_EQ(h.items("vode_zed").size(), c.stored_again ? 2u : 1u) << c.name;
  }

  // A new application skips the check even for identical text.
  LoopHarness h;
  h.desktop.app = "Preview";
  h.desktop.show(base, "Preview");
  h.passes(30);
  h.desktop.show(base, "Books");
  h.passes(30);
  EXPECT_EQ(h.items("vode_zed").size(), 2u);
}

TEST(PassiveLoop, AnUnchangedScreenIsReadOnce) {
  const std::string page = "Window title\n" + fresh_prose(1) + "\nOK";
  struct Case {
    std::string name;
    bool tells_changes;
    std::vector<std::uint32_t> read_ticks;  // within 120 passes
  };
  const std::vector<Case> cases = {
      {"changes told", true, {10}},
      {"changes not told (Wayland, no Damage): read at every screen tick",
       false,
       {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}},
  };
  for (const Case& c : cases) {
    LoopHarness h;
    LogCapture log;
    h.desktop.tells_changes = c.tells_changes;
    h.desktop.app = "Firefox";
    h.desktop.show(page, "Firefox");
    EXPECT_EQ(h.read_ticks(120), c.read_ticks) << c.name;
    EXPECT_EQ(h.items("vode_zed").size(), 1u) << c.name;
    EXPECT_TRUE(h.items("dode_roraror").empty()) << c.name;
    if (c.tells_changes) {
      // The early passes say why nothing was read, and how the text fared.
      EXPECT_TRUE(
          log.contains("[Capture] tick=20 app=\"Firefox\" screen unchanged since the last read, not read "
                       "again (text_len=" +
                           std::to_string(page.size()) + ")",
                       LogStream::out))
          << c.name;
      EXPECT_TRUE(log.contains("[Capture] Dedup skipped: 100% similar to last Firefox capture", LogStream::out))
          << c.name;
    }
  }
}

TEST(PassiveLoop, AChangedScreenIsReadAtItsNextScreenTick) {
  LoopHarness h;
  h.watch_screen_of("Preview", fresh_prose(1));
  EXPECT_EQ(h.read_ticks(90), (std::vector<std::uint32_t>{30}));
  // The line changes between two screen ticks.
  h.passes(5);
  h.desktop.show(fresh_prose(2), "Preview");
  EXPECT_EQ(h.read_ticks(25 + 60), (std::vector<std::uint32_t>{120}));
  EXPECT_EQ(h.items("vode_zed").size(), 2u);

  // A read that failed is made again, drawn or not.
  h.desktop.screen = [] { return Result<OrderedJson>(fail("no screen")); };
  h.desktop.drawn = true;
  EXPECT_EQ(h.read_ticks(30), (std::vector<std::uint32_t>{210}));
  h.desktop.show(fresh_prose(3), "Preview");
  h.desktop.drawn = false;
  EXPECT_EQ(h.read_ticks(60), (std::vector<std::uint32_t>{240}));
  EXPECT_EQ(h.items("vode_zed").size(), 3u);
}

TEST(PassiveLoop, AnApplicationSwitchReadsAtOnceOnAnUnchangedScreen) {
  LoopHarness h;
  h.watch_screen_of("Preview", fresh_prose(1));
  EXPECT_EQ(h.read_ticks(40), (std::vector<std::uint32_t>{30}));
  // Focus moves without a pixel drawn (the window manager draws no frame).
  h.desktop.app = "Firefox";
  h.desktop.show(fresh_prose(1), "Firefox");
  h.desktop.drawn = false;
  // Seen at tick 42, which becomes 9: the pass after it reads.
  EXPECT_EQ(h.read_ticks(3), (std::vector<std::uint32_t>{10}));
  EXPECT_EQ(h.items("vode_zed").size(), 2u);  // a new application skips the duplicate check
  EXPECT_EQ(h.read_ticks(60), (std::vector<std::uint32_t>{}));
}

// The unchanged screen's text goes the way the same text would go: one the
// hourly limit kept out is stored once the hour turns, still without a read.
TEST(PassiveLoop, AnUnchangedScreenKeptOutByTheHourlyLimitIsStoredWhenTheHourTurns) {
  LoopHarness h;
  h.reach_the_hourly_limit();
  ASSERT_EQ(h.items("vode_zed").size(), 30u);
  h.desktop.tells_changes = true;
  h.desktop.show(fresh_prose(1000), "Preview");
  EXPECT_EQ(h.read_ticks(30).size(), 1u);
  EXPECT_EQ(h.items("vode_zed").size(), 30u);

  h.clock.advance(std::chrono::hours(1));
  EXPECT_EQ(h.read_ticks(30).size(), 0u);
  auto stored = h.items("vode_zed");
  ASSERT_EQ(stored.size(), 31u);
  EXPECT_TRUE(std::ranges::any_of(stored, [](const db::RawItem& item) { return item.content == fresh_prose(1000); }));
}

TEST(PassiveLoop, WritingDeltasInProductiveApplications) {
  LoopHarness h;
  h.desktop.app = "Firefox";
  h.desktop.show(fresh_prose(1), "Firefox");
  h.passes(10);
  EXPECT_TRUE(h.items("dode_roraror").empty());  // nothing to compare with yet
  h.desktop.show(fresh_prose(2), "Firefox");
  h.passes(10);
  auto writing = h.items("dode_roraror");
  ASSERT_EQ(writing.size(), 1u);
  EXPECT_EQ(writing[0].content, fresh_prose(2));
  EXPECT_EQ(writing[0].metadata, R"({"app_name":"Firefox","capture_type":"writing"})");
  // The screen text itself is too close to the last one (about 71 %).
  EXPECT_EQ(h.items("vode_zed").size(), 1u);
  EXPECT_EQ(h.loop->captures_this_hour(), 2u);
}

TEST(PassiveLoop, HourlyLimitCoversScreenAndWritingNotClipboard) {
  LoopHarness h;
  h.reach_the_hourly_limit();
  EXPECT_EQ(h.items("vode_zed").size(), 30u);
  EXPECT_EQ(h.loop->captures_this_hour(), 30u);
  h.desktop.clipboard = "a clipboard text of more than four words";
  h.passes(3);
  EXPECT_EQ(h.items("vari_vuravoduv").size(), 1u);

  h.clock.advance(std::chrono::hours(1));
  h.passes(30);
  EXPECT_EQ(h.items("vode_zed").size(), 31u);
  EXPECT_EQ(h.loop->captures_this_hour(), 1u);
}

// The hour is measured on the steady clock: a wall clock set forward (or a
// laptop waking) does not end it early, one set back does not stretch it.
TEST(PassiveLoop, HourlyWindowIgnoresWallClockSteps) {
  LoopHarness h;
  h.reach_the_hourly_limit();
  ASSERT_EQ(h.loop->captures_this_hour(), 30u);

  h.clock.set_time(h.clock.now() + std::chrono::hours(3));
  h.passes(30);
  EXPECT_EQ(h.items("vode_zed").size(), 30u);

  h.clock.set_time(h.clock.now() - std::chrono::hours(5));
  h.clock.advance(std::chrono::hours(1));
  h.passes(30);
  EXPECT_EQ(h.items("vode_zed").size(), 31u);
  EXPECT_EQ(h.loop->captures_this_hour(), 1u);
}

TEST(PassiveLoop, SkippedApplicationsAreNeverCaptured) {
  LoopHarness h;
  LogCapture log;
  h.desktop.app = "KeePassXC";
  h.desktop.show(fresh_prose(1), "KeePassXC");
  h.desktop.clipboard = "correct horse battery staple password";
  h.passes(30);
  EXPECT_TRUE(h.items("vode_zed").empty());
  EXPECT_TRUE(log.contains("[Capture] Skipped app: KeePassXC", LogStream::out));
  // Copied inside the password manager: not stored, not even after a switch.
  EXPECT_TRUE(h.items("vari_vuravoduv").empty());
  h.desktop.app = "Firefox";
  h.passes(6);
  EXPECT_TRUE(h.items("vari_vuravoduv").empty());

  // Switched to the password manager since the loop last looked: the
  // clipboard read at tick 3 already sees it in front.
  LoopHarness fresh;
  fresh.desktop.app = "Firefox";
  fresh.passes(2);
  fresh.desktop.app = "Bitwarden";
  fresh.desktop.clipboard = "a password copied from the vault entry";
  fresh.passes(1);
  EXPECT_EQ(fresh.loop->current_app(), "Firefox");
  EXPECT_TRUE(fresh.items("vari_vuravoduv").empty());
}

TEST(PassiveLoop, ASkippedApplicationInFrontIsNotReadAndLeavesTheStateAsAReadWould) {
  LoopHarness h;
  LogCapture log;
  h.watch_screen_of("Firefox", fresh_prose(1));
  h.passes(10);
  ASSERT_EQ(h.items("vode_zed").size(), 1u);
  const int reads_before = h.desktop.screen_reads;

  h.watch_screen_of("Gnome-terminal", "ls -la build && ninja -C build velmarin-capture tests run now please");
  h.passes(120);
  EXPECT_EQ(h.desktop.screen_reads, reads_before) << "a terminal's screen is never read";
  EXPECT_EQ(h.loop->current_app(), "Gnome-terminal");
  EXPECT_TRUE(log.contains("[Capture] Skipped app: Gnome-terminal", LogStream::out));

  // Back in Firefox with the page it showed: the duplicate check and the
  // writing delta still compare with that page, and the hour's count is 1.
  h.watch_screen_of("Firefox", fresh_prose(1));
  h.passes(10);
  EXPECT_EQ(h.desktop.screen_reads, reads_before + 1);
  EXPECT_EQ(h.items("vode_zed").size(), 1u);
  EXPECT_TRUE(h.items("dode_roraror").empty()) << "nothing new was written";
  EXPECT_EQ(h.loop->captures_this_hour(), 1u);
}

TEST(PassiveLoop, ClipboardRules) {
  struct Case {
    std::string name;
    std::string text;
    bool stored;
  };
  const std::vector<Case> cases = {
      {"29 bytes", "one two three four five sixty", false},
      {"four words", "fourwords areenough hereforsure really", false},
      {"five words of 30 bytes", "one two three four five sixtyy", true},
  };
  for (const Case& c : cases) {
    LoopHarness h;
    h.desktop.app = "Calculator";
    h.desktop.clipboard = c.text;
    h.passes(3);  // already on the clipboard at start: read at tick 3
    h.passes(6);  // read again: never stored twice
    auto stored = h.items("vari_vuravoduv");
    ASSERT_EQ(stored.size(), c.stored ? 1u : 0u) << c.name;
    if (c.stored) {
      EXPECT_EQ(stored[0].content, c.text);
      EXPECT_EQ(stored[0].metadata, R"({"app_name":"Calculator","capture_type":"clipboard"})");
    }
  }
}

TEST(PassiveLoop, AmbientStartsUnlessSnoozed) {
  LoopHarness h;
  h.embedder_ready = true;
  int started = 0;
  // Rebuild with a counting spawner.
  PassiveLoopContext context;
  context.app = h.app;
  context.db = h.store.shared();
  context.meeting = h.meeting;
  context.bridge = &h.desktop;
  context.clock = &h.clock;
  context.services = testing::inline_services(h.clock, {1.0});
  context.services.spawn = [&](PopupKind, std::function<void()>) { ++started; };
  PassiveCapture loop(context);

  h.desktop.app = "Preview";
  int n = 0;
  std::string next;
  h.desktop.screen = [&] { return Result<OrderedJson>(OrderedJson{{"text", next}, {"appName", "Preview"}}); };
  auto read = [&](std::string text) {
    next = std::move(text);
    for (int i = 0; i < 30; ++i) loop.pass();
  };
  read(fresh_prose(++n));
  EXPECT_EQ(started, 1);

  snooze_ambient(30, h.clock);
  read(fresh_prose(++n));
  EXPECT_EQ(started, 1);
  read(fresh_prose(++n) + " Velmarin keeps these notes for later.");
  EXPECT_EQ(started, 2);  // the product word overrides the snooze
  h.meeting->is_recording = true;
  h.desktop.app = "Preview";
  next = fresh_prose(++n);
  for (int i = 0; i < 4; ++i) loop.pass();
  EXPECT_EQ(started, 3);  // so does a meeting
  h.meeting->is_recording = false;
  snooze_ambient(0, h.clock);
  read(fresh_prose(++n));
  EXPECT_EQ(started, 4);
}

TEST(PassiveLoop, WithoutAStorePassesOnlyCount) {
  FakeDesktop desktop;
  desktop.app = "Firefox";
  PassiveLoopContext context;
  context.app = std::make_shared<RecordingAppHandle>();
  context.bridge = &desktop;
  PassiveCapture loop(context);
  for (int i = 0; i < 30; ++i) loop.pass();
  EXPECT_EQ(loop.tick(), 30u);
  EXPECT_EQ(desktop.screen_reads, 0);
}

TEST(PassiveLoop, LoopThreadStopsOnRequest) {
  ManualClock clock;
  FakeDesktop desktop;
  LogCapture log;
  PassiveLoopContext context;
  context.app = std::make_shared<RecordingAppHandle>();
  context.bridge = &desktop;
  context.clock = &clock;
  std::jthread thread([context](std::stop_token stop) { passive_capture_loop(context, stop); });
  ASSERT_TRUE(clock.wait_for_sleeps(1));
  EXPECT_EQ(clock.sleeps().front(), std::chrono::seconds(2));
  thread.request_stop();
  thread.join();
  EXPECT_TRUE(log.contains("[Capture] Passive capture loop started", LogStream::out));
}

}  // namespace
}  // namespace velmarin::capture
