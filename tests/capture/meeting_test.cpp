#include "capture/meeting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "capture_fixture.h"
#include "core/wav.h"
#include "support/pulse_server.h"

namespace velmarin::capture {
namespace {

using testing::eventually;
using testing::LogCapture;
using testing::ManualClock;
using testing::RecordingAppHandle;
using testing::StoreWithDataHome;
using velmarin::testing::PulseServer;

std::size_t raw_item_count(db::Database& db) {
  auto items = db.get_all_raw_items(100, std::nullopt);
  return items ? items->size() : 0;
}

// The file a stop hands on is complete: it opens and holds samples.
void expect_finished_wav(const std::string& path) {
  auto reader = wav::Reader::open(path);
  ASSERT_TRUE(reader) << path << ": " << reader.error();
  EXPECT_GT(reader->sample_count(), 0u);
  EXPECT_EQ(std::filesystem::file_size(path), 44 + reader->sample_count() * 2);
}

void expect_meeting_item(db::Database& db, const std::string& raw_item_id, const std::string& recording_id,
                         std::uint64_t duration) {
  auto item = db.get_raw_item_by_id(raw_item_id);
  ASSERT_TRUE(item) << item.error();
  EXPECT_EQ(item->content, "Meeting recording (" + std::to_string(duration) + " seconds)");
  EXPECT_EQ(item->content_type, "audio");
  auto metadata = parse_json(item->metadata.value_or(""));
  ASSERT_TRUE(metadata);
  EXPECT_EQ((*metadata)["recording_id"], recording_id);
  EXPECT_EQ((*metadata)["duration_secs"], duration);
  const std::string path = (*metadata)["audio_path"];
  expect_finished_wav(path);
  auto jobs = db.get_recent_jobs(10, 0);
  ASSERT_TRUE(jobs);
  ASSERT_EQ(jobs->size(), 1u);
  EXPECT_EQ((*jobs)[0].job_type, "transcribe");
  EXPECT_EQ((*jobs)[0].payload, R"({"audio_path":")" + path + R"(","raw_item_id":")" + raw_item_id +
                                    R"(","recording_id":")" + recording_id + R"("})");
}

// A store in a temporary HOME, the parts a toggle shares with its monitor,
// the log, and (once started) a sound server with the microphone a test
// chooses.
class MeetingTest : public ::testing::Test {
 protected:
  ::testing::AssertionResult start_sound_server(const std::vector<std::string>& microphone) {
    server.emplace(microphone);
    if (server->ready()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << server->log();
  }
  MeetingContext context(Clock& clock = system_clock()) { return MeetingContext{app, state, store.shared(), &clock}; }

  std::optional<PulseServer> server;
  StoreWithDataHome store;
  std::shared_ptr<RecordingAppHandle> app = std::make_shared<RecordingAppHandle>();
  std::shared_ptr<MeetingState> state = std::make_shared<MeetingState>();
  LogCapture log;
};

class MeetingCommands : public MeetingTest {};
class MeetingToggle : public MeetingTest {};

TEST_F(MeetingCommands, IdleState) {
  auto status = get_meeting_status(*state);
  ASSERT_TRUE(status);
  EXPECT_EQ(to_compact(to_json(*status)), R"({"is_recording":false,"recording_id":null,"elapsed_secs":null})");
  EXPECT_FALSE(is_meeting_active(state.get()));
  EXPECT_FALSE(is_meeting_active(nullptr));

  auto stopped = stop_meeting(*app, *state, store.db());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), "Not currently recording");
  EXPECT_TRUE(app->calls().empty());
  EXPECT_EQ(raw_item_count(store.db()), 0u);
}

TEST_F(MeetingCommands, StartAndStopRoundTrip) {
  ASSERT_TRUE(start_sound_server(velmarin::testing::sine_microphone()));
  ManualClock clock(system_clock().now());

  auto started = start_meeting(std::string("{\"project\":1}"), *state, *app, clock);
  ASSERT_TRUE(started) << started.error();
  const std::string id = started->recording_id;
  EXPECT_EQ(to_compact(to_json(*started)), R"({"recording_id":")" + id + R"("})");
  auto started_events = app->events("meeting_started");
  ASSERT_EQ(started_events.size(), 1u);
  EXPECT_EQ(to_compact(started_events[0].payload), R"({"metadata":"{\"project\":1}","recording_id":")" + id + R"("})");
  EXPECT_TRUE(is_meeting_active(state.get()));
  EXPECT_TRUE(app->windows().empty());
  EXPECT_TRUE(app->notifications().empty());

  auto again = start_meeting(std::nullopt, *state, *app, clock);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "Already recording a meeting");

  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  clock.advance(std::chrono::milliseconds(2700));
  auto status = get_meeting_status(*state, clock);
  ASSERT_TRUE(status);
  EXPECT_EQ(to_compact(to_json(*status)), R"({"is_recording":true,"recording_id":")" + id + R"(","elapsed_secs":2})");

  auto stopped = stop_meeting(*app, *state, store.db(), clock);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(stopped->recording_id, id);
  EXPECT_EQ(stopped->duration_secs, 2u);
  EXPECT_FALSE(is_meeting_active(state.get()));
  expect_meeting_item(store.db(), stopped->raw_item_id, id, 2);
  auto stopped_events = app->events("meeting_stopped");
  ASSERT_EQ(stopped_events.size(), 1u);
  EXPECT_EQ(to_compact(stopped_events[0].payload),
            R"({"duration_secs":2,"raw_item_id":")" + stopped->raw_item_id + R"(","recording_id":")" + id + R"("})");
  EXPECT_EQ(to_compact(to_json(*stopped)),
            R"({"recording_id":")" + id + R"(","duration_secs":2,"raw_item_id":")" + stopped->raw_item_id + R"("})");
  EXPECT_TRUE(log.contains("[Meeting] Started recording: " + id, LogStream::out));
  EXPECT_TRUE(log.contains("[Meeting] Stopped recording: " + id + " (2s) \u2192 raw_item " + stopped->raw_item_id,
                           LogStream::out));
}

// Durations are measured on the steady clock, whatever the wall clock does.
TEST_F(MeetingCommands, DurationsIgnoreWallClockSteps) {
  ASSERT_TRUE(start_sound_server(velmarin::testing::sine_microphone()));
  ManualClock clock(system_clock().now());
  ASSERT_TRUE(start_meeting(std::nullopt, *state, *app, clock));

  clock.set_time(clock.now() - std::chrono::hours(1));
  clock.advance(std::chrono::seconds(3));
  EXPECT_EQ(get_meeting_status(*state, clock)->elapsed_secs, 3u);
  clock.set_time(clock.now() + std::chrono::hours(2));
  clock.advance(std::chrono::seconds(4));
  EXPECT_EQ(get_meeting_status(*state, clock)->elapsed_secs, 7u);

  auto stopped = stop_meeting(*app, *state, store.db(), clock);
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(stopped->duration_secs, 7u);
}

TEST_F(MeetingCommands, StopReportsStoreFailures) {
  ASSERT_TRUE(start_sound_server(velmarin::testing::sine_microphone()));
  struct Case {
    std::string trigger;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"CREATE TRIGGER t BEFORE INSERT ON raw_items BEGIN SELECT RAISE(ABORT, 'no room'); END",
       "Failed to insert raw item: no room"},
      {"CREATE TRIGGER t BEFORE INSERT ON job_queue BEGIN SELECT RAISE(ABORT, 'no queue'); END",
       "Failed to queue transcribe job: no queue"},
  };
  for (const Case& c : cases) {
    StoreWithDataHome failing_store;
    failing_store.sql(c.trigger);
    ASSERT_TRUE(start_meeting(std::nullopt, *state, *app));
    auto stopped = stop_meeting(*app, *state, failing_store.db());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), c.expected);
    EXPECT_EQ(failing_store.db().get_raw_items_count()->total, 0) << c.expected;
    EXPECT_FALSE(is_meeting_active(state.get()));
    EXPECT_TRUE(app->events("meeting_stopped").empty());
  }
}

// A state as a start leaves it, for a recorder whose end is given.
void mark_fake_recording(MeetingState& state, std::shared_ptr<RecordingOutcome> outcome) {
  state.is_recording = true;
  state.recording_id = "rec-unsaved";
  state.started_at = system_clock().steady_now();
  state.audio_path = "/nonexistent/rec-unsaved.wav";
  state.stop_flag = StopFlag();
  state.outcome = std::move(outcome);
}

// A start holds only the start lock while the microphone comes up (up to
// five seconds against a sound server that does not answer). The status
// must answer meanwhile: here the test holds the start lock itself, for as
// long as it likes, so no timing decides the outcome.
TEST_F(MeetingCommands, StatusAnswersWhileAStartWaitsForTheSoundServer) {
  std::unique_lock start_under_way(state->start_mutex);
  auto status = std::async(std::launch::async, [&] { return get_meeting_status(*state); });
  const bool answered_meanwhile = status.wait_for(velmarin::testing::kSafetyNet) == std::future_status::ready;
  start_under_way.unlock();
  ASSERT_TRUE(answered_meanwhile) << "the status waited for the start";
  auto answered = status.get();
  ASSERT_TRUE(answered);
  EXPECT_FALSE(answered->is_recording);

  // A real start against a sound server that never answers gives up and
  // leaves nothing behind.
  ASSERT_TRUE(start_sound_server(velmarin::testing::sine_microphone()));
  server->pause();
  auto outcome = start_meeting(std::nullopt, *state, *app);
  server->resume();
  EXPECT_FALSE(outcome) << "a hung sound server cannot start a recording";
  EXPECT_FALSE(is_meeting_active(state.get()));
  EXPECT_TRUE(app->events("meeting_started").empty());
}

TEST(MeetingStop, UnsavedRecordingIsReportedAndNeverQueued) {
  struct Case {
    std::string name;
    std::optional<Result<void>> recorder_end;  // none: the recorder never finishes
    std::string store_trigger;                 // makes the store refuse the raw item
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"finalising failed", fail("No space left on device"), "",
       "Could not save the recording: No space left on device"},
      {"recorder stuck", std::nullopt, "",
       "Could not save the recording: the recorder did not finish writing the file in time"},
      {"raw item refused", ok(),
       "CREATE TRIGGER t BEFORE INSERT ON raw_items BEGIN SELECT RAISE(ABORT, 'no room'); END",
       "Could not save the recording: no room"},
  };
  for (const Case& c : cases) {
    auto outcome = std::make_shared<RecordingOutcome>();
    if (c.recorder_end) outcome->finish(*c.recorder_end);

    StoreWithDataHome store;
    if (!c.store_trigger.empty()) store.sql(c.store_trigger);
    auto app = std::make_shared<RecordingAppHandle>();
    auto state = std::make_shared<MeetingState>();
    mark_fake_recording(*state, outcome);
    LogCapture log;
    toggle_meeting(MeetingContext{app, state, store.shared()});
    EXPECT_FALSE(is_meeting_active(state.get())) << c.name;
    auto notes = app->notifications();
    ASSERT_EQ(notes.size(), 1u) << c.name;
    EXPECT_EQ(notes[0].name, "Meeting failed") << c.name;
    EXPECT_EQ(notes[0].payload["body"], c.expected) << c.name;
    EXPECT_EQ(app->events("meeting_stopped").size(), 1u) << c.name;
    EXPECT_EQ(raw_item_count(store.db()), 0u) << c.name;
    EXPECT_TRUE(store.db().get_recent_jobs(10, 0)->empty()) << c.name;
    EXPECT_TRUE(log.contains("[Meeting] Failed to save recording: " +
                                 c.expected.substr(std::string_view("Could not save the recording: ").size()),
                             LogStream::err))
        << c.name;

    if (!c.recorder_end || *c.recorder_end || !c.store_trigger.empty()) continue;
    mark_fake_recording(*state, outcome);
    auto stopped = stop_meeting(*app, *state, store.db());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), c.expected);
    EXPECT_EQ(raw_item_count(store.db()), 0u);
  }
}

TEST_F(MeetingToggle, StartThenStopAtOnce) {
  ASSERT_TRUE(start_sound_server(velmarin::testing::sine_microphone()));

  toggle_meeting(context());
  ASSERT_TRUE(is_meeting_active(state.get()));
  const std::string id = *get_meeting_status(*state)->recording_id;
  toggle_meeting(context());
  EXPECT_FALSE(is_meeting_active(state.get()));

  using Kind = RecordingAppHandle::Call::Kind;
  auto calls = app->calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].kind, Kind::open_window);
  EXPECT_EQ(calls[0].name, "meeting-indicator");
  EXPECT_EQ(calls[0].payload["url"], "/");
  EXPECT_EQ(calls[1].kind, Kind::notification);
  EXPECT_EQ(calls[1].name, "Meeting started");
  EXPECT_EQ(calls[1].payload["body"], "Recording audio \u2014 press Super+Shift+M to stop");
  EXPECT_EQ(calls[2].kind, Kind::event);
  EXPECT_EQ(to_compact(calls[2].payload), R"({"recording_id":")" + id + R"("})");
  EXPECT_EQ(calls[3].kind, Kind::close_window);
  EXPECT_EQ(calls[3].name, "meeting-indicator");
  EXPECT_EQ(calls[4].name, "Meeting ended");
  EXPECT_EQ(calls[4].payload["body"], "0s recorded \u2014 transcribing...");
  EXPECT_EQ(calls[5].name, "meeting_stopped");
  EXPECT_EQ(to_compact(calls[5].payload), R"({"duration_secs":0,"recording_id":")" + id + R"("})");

  auto items = store.db().get_all_raw_items(10, std::nullopt);
  ASSERT_TRUE(items && items->size() == 1);
  expect_meeting_item(store.db(), (*items)[0].id, id, 0);
  EXPECT_TRUE(log.contains("[Meeting] Stopped: 0s \u2192 transcribe queued", LogStream::out));
}

TEST_F(MeetingToggle, TwoTogglesAtTheSameTimeLeaveNothingRunning) {
  ASSERT_TRUE(start_sound_server(velmarin::testing::sine_microphone()));

  std::thread first([&] { toggle_meeting(context()); });
  std::thread second([&] { toggle_meeting(context()); });
  first.join();
  second.join();
  EXPECT_FALSE(is_meeting_active(state.get()));
  EXPECT_EQ(app->events("meeting_started").size(), 1u);
  EXPECT_EQ(app->events("meeting_stopped").size(), 1u);
  EXPECT_EQ(raw_item_count(store.db()), 1u);
}

TEST_F(MeetingToggle, StartFailureIsNotified) {
  ASSERT_TRUE(start_sound_server(velmarin::testing::only_a_monitor()));
  toggle_meeting(context());
  EXPECT_FALSE(is_meeting_active(state.get()));
  auto notes = app->notifications();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].name, "Meeting failed");
  EXPECT_EQ(notes[0].payload["body"], "No microphone found. Please check your audio input settings.");
  EXPECT_TRUE(
      log.contains("[Meeting] Failed to start recording: No microphone found. Please check your audio input settings.",
                   LogStream::err));
  EXPECT_TRUE(app->windows().empty());
}

TEST_F(MeetingToggle, SilentMeetingStopsItself) {
  ASSERT_TRUE(start_sound_server(velmarin::testing::silent_microphone()));
  ManualClock clock(system_clock().now());
  clock.set_auto_advance(true);

  toggle_meeting(context(clock));
  ASSERT_EQ(app->events("meeting_started").size(), 1u);
  ASSERT_TRUE(eventually([&] { return app->events("meeting_stopped").size() == 1; }))
      << ::testing::PrintToString(log.lines());
  EXPECT_FALSE(is_meeting_active(state.get()));
  EXPECT_TRUE(log.contains("[Audio] Auto-stopping after 150s of silence", LogStream::out));
  EXPECT_TRUE(log.contains("[Meeting] Auto-stop detected \u2014 triggering stop", LogStream::out));
  auto notes = app->notifications();
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[1].name, "Meeting ended");
  auto items = store.db().get_all_raw_items(10, std::nullopt);
  ASSERT_TRUE(items && items->size() == 1);
  auto jobs = store.db().get_recent_jobs(10, 0);
  ASSERT_TRUE(jobs && jobs->size() == 1);
  EXPECT_EQ((*jobs)[0].job_type, "transcribe");
}

TEST(MeetingAutoStop, StopsOnlyItsOwnRecordingWhileItRuns) {
  StoreWithDataHome store;
  auto app = std::make_shared<RecordingAppHandle>();
  auto state = std::make_shared<MeetingState>();
  const MeetingContext context{app, state, store.shared()};
  LogCapture log;

  auto_stop(context, "rec-unsaved");
  EXPECT_TRUE(log.contains("[Meeting] Monitor: auto-stop flag set but already stopped, exiting", LogStream::out));
  EXPECT_TRUE(app->calls().empty());

  auto outcome = std::make_shared<RecordingOutcome>();
  outcome->finish(ok());
  mark_fake_recording(*state, outcome);
  auto_stop(context, "rec-other");
  EXPECT_TRUE(is_meeting_active(state.get()));
  EXPECT_TRUE(app->calls().empty());

  auto_stop(context, "rec-unsaved");
  EXPECT_FALSE(is_meeting_active(state.get()));
  EXPECT_TRUE(log.contains("[Meeting] Auto-stop detected \u2014 triggering stop", LogStream::out));
  EXPECT_EQ(app->events("meeting_stopped").size(), 1u);
  EXPECT_EQ(raw_item_count(store.db()), 1u);
}

TEST_F(MeetingToggle, MonitorLeavesALaterRecordingAlone) {
  ASSERT_TRUE(start_sound_server(velmarin::testing::silent_microphone()));
  ManualClock clock(system_clock().now());

  toggle_meeting(context(clock));
  ASSERT_TRUE(is_meeting_active(state.get()));
  // Stopped from the indicator, then a new recording from the interface:
  // the first monitor's flag is set, but the new recording is not its own.
  ASSERT_TRUE(stop_meeting(*app, *state, store.db(), clock));
  auto second = start_meeting(std::nullopt, *state, *app, clock);
  ASSERT_TRUE(second) << second.error();
  clock.advance(std::chrono::seconds(5));
  ASSERT_TRUE(eventually(
      [&] { return log.contains("[Meeting] Monitor: recording already stopped, exiting monitor", LogStream::out); }));
  EXPECT_TRUE(is_meeting_active(state.get()));
  EXPECT_EQ(get_meeting_status(*state)->recording_id, second->recording_id);
  ASSERT_TRUE(stop_meeting(*app, *state, store.db(), clock));
}

}  // namespace
}  // namespace velmarin::capture
