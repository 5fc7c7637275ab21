// A start's command line, what a plain start opens, and the store's lock,
// on plain values and real files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <future>

#include "shell/instance_lock.h"
#include "shell/start_options.h"
#include "support/fixtures.h"
#include "update/installation.h"

namespace velmarin::shell {
namespace {

TEST(StartOptions, ReadsTheCommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    bool minimized;
    std::optional<std::string> action;
    std::vector<std::string> links;
    bool help = false;
    bool version = false;
  };
  const Case cases[] = {
      {{}, false, std::nullopt, {}},
      {{"--minimized"}, true, std::nullopt, {}},
      {{"--action", "quick-capture"}, false, "quick-capture", {}},
      {{"--action=toggle-meeting", "--minimized"}, true, "toggle-meeting", {}},
      {{"--action", "quit"}, false, "quit", {}},
      {{"velmarin://share/a", "velmarin://auth/callback?token=t"},
       false,
       std::nullopt,
       {"velmarin://share/a", "velmarin://auth/callback?token=t"}},
      {{"--minimized", "velmarin://share/a"}, true, std::nullopt, {"velmarin://share/a"}},
      {{"velmarin://share/" + std::string(8175, 'x')}, false, std::nullopt, {"velmarin://share/" + std::string(8175, 'x')}},
      {{"--help"}, false, std::nullopt, {}, true},
      {{"--version"}, false, std::nullopt, {}, false, true},
  };
  for (const auto& c : cases) {
    const auto options = parse_start_options(c.arguments);
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->minimized, c.minimized);
    EXPECT_EQ(options->action, c.action);
    EXPECT_EQ(options->links, c.links);
    EXPECT_EQ(options->help, c.help);
    EXPECT_EQ(options->version, c.version);
  }
}

TEST(StartOptions, RefusesWhatItCannotDo) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const Case cases[] = {
      {{"--action"}, "--action needs the name of an action"},
      {{"--action", "settings"}, "Unknown action \"settings\""},
      {{"--action="}, "Unknown action \"\""},
      {{"--action", "ask-ai", "--action", "open"}, "Only one --action at a time"},
      {{"--verbose"}, "Unknown option --verbose"},
      {{"-x"}, "Unknown option -x"},
      {{"velmarin://share/a", "velmarin://share/" + std::string(8176, 'x')},
       "A link of 8193 bytes is longer than the limit of 8192"},
  };
  for (const auto& c : cases) {
    const auto options = parse_start_options(c.arguments);
    ASSERT_FALSE(options) << c.arguments.front();
    EXPECT_EQ(options.error(), c.error);
  }
  EXPECT_NE(start_usage().find("open, quick-capture, save-selection, ask-ai, toggle-meeting, quit"), std::string::npos);
}

TEST(StartOptions, EveryActionRunsATrayEntry) {
  for (const std::string tray_id : {"open_main", "capture", "save_selection", "ask", "meeting", "quit"}) {
    const auto* action = find_desktop_action_for_tray(tray_id);
    ASSERT_TRUE(action) << tray_id;
    EXPECT_EQ(find_desktop_action(action->name), action);
  }
  EXPECT_FALSE(find_desktop_action("settings"));
}

TEST(StartOptions, APlainStartOpensTheMainWindowWhereNothingElseShows) {
  struct Case {
    std::vector<std::string> arguments;
    bool first_start;
    bool tray_host;
    bool opens;
  };
  const Case cases[] = {
      {{}, true, true, false},  // the tray icon shows the way in
      {{}, true, false, true},  // nothing else would show
      {{"--minimized"}, true, false, false},
      {{}, false, true, true},  // launched again: the user wants the window
      {{}, false, false, true},
      {{"--minimized"}, false, true, false},
      {{"velmarin://share/a"}, true, false, false},
      {{"velmarin://share/a"}, false, true, false},
      {{"--action", "ask-ai"}, false, true, false},
  };
  for (const auto& c : cases) {
    const auto options = parse_start_options(c.arguments);
    ASSERT_TRUE(options);
    EXPECT_EQ(opens_main_window(*options, c.first_start, c.tray_host), c.opens)
        << ::testing::PrintToString(c.arguments) << " first " << c.first_start << " tray " << c.tray_host;
  }
}

// After an update the new version opens the main window, where the user
// asked for the update, whether or not a tray shows the icon.
TEST(StartOptions, ARelaunchOpensTheMainWindow) {
  const auto options =
      parse_start_options({std::begin(update::kRelaunchArguments), std::end(update::kRelaunchArguments)});
  ASSERT_TRUE(options) << options.error();
  ASSERT_TRUE(options->action);
  EXPECT_EQ(find_desktop_action(*options->action)->tray_id, "open_main");
}

class InstanceLockTest : public velmarin::testing::SandboxedTest {};

TEST_F(InstanceLockTest, OneHolderAtATimeWhoNotesItsBus) {
  const auto file = InstanceLock::file_in(sandbox());
  auto first = InstanceLock::take(file);
  ASSERT_TRUE(std::holds_alternative<InstanceLock>(first));
  // Before the holder has noted anything, a start learns that much.
  auto early = InstanceLock::take(file);
  ASSERT_TRUE(std::holds_alternative<LockHolder>(early));
  EXPECT_FALSE(std::get<LockHolder>(early).pid);
  EXPECT_EQ(std::get<LockHolder>(early).bus_address, "");

  ASSERT_TRUE(std::get<InstanceLock>(first).note_holder("unix:path=/run/user/1000/bus"));
  auto second = InstanceLock::take(file);
  ASSERT_TRUE(std::holds_alternative<LockHolder>(second));
  EXPECT_EQ(std::get<LockHolder>(second).pid, ::getpid());
  EXPECT_EQ(std::get<LockHolder>(second).bus_address, "unix:path=/run/user/1000/bus");

  // A shorter note replaces a longer one whole.
  ASSERT_TRUE(std::get<InstanceLock>(first).note_holder(""));
  EXPECT_EQ(read_lock_holder(file).bus_address, "");

  first = LockHolder{};  // the holder ends
  EXPECT_TRUE(std::holds_alternative<InstanceLock>(InstanceLock::take(file)));
}

// A start that finds the lock taken before its holder has noted itself (two
// starts at once) waits for the note, or takes the lock when the holder
// ends first; a half-written note or one an earlier holder left counts as
// none.
TEST_F(InstanceLockTest, AStartWaitsForTheHoldersNote) {
  const auto file = InstanceLock::file_in(sandbox());
  std::ofstream(file) << "4242\nunix:path=/gone\n";
  auto holder = InstanceLock::take(file);
  ASSERT_TRUE(std::holds_alternative<InstanceLock>(holder));
  EXPECT_FALSE(read_lock_holder(file).pid) << "the earlier holder's note is gone";
  std::ofstream(file) << std::to_string(::getpid()) + "\nunix:path=/run/us";
  EXPECT_FALSE(read_lock_holder(file).pid) << "half a note is none";

  auto waiting = std::async(std::launch::async, [&] { return InstanceLock::take_or_wait(file, std::chrono::hours(1)); });
  ASSERT_TRUE(std::get<InstanceLock>(holder).note_holder("unix:path=/run/user/1000/bus"));
  auto found = waiting.get();
  ASSERT_TRUE(std::holds_alternative<LockHolder>(found));
  EXPECT_EQ(std::get<LockHolder>(found).pid, ::getpid());
  EXPECT_EQ(std::get<LockHolder>(found).bus_address, "unix:path=/run/user/1000/bus");

  // The holder ends before it notes anything: the waiting start runs the store.
  holder = LockHolder{};
  auto next = InstanceLock::take(file);
  ASSERT_TRUE(std::holds_alternative<InstanceLock>(next));
  waiting = std::async(std::launch::async, [&] { return InstanceLock::take_or_wait(file, std::chrono::hours(1)); });
  next = LockHolder{};
  EXPECT_TRUE(std::holds_alternative<InstanceLock>(waiting.get()));

  // Nobody notes anything: the wait ends with what the file says.
  auto silent = InstanceLock::take(file);
  ASSERT_TRUE(std::holds_alternative<InstanceLock>(silent));
  auto gave_up = InstanceLock::take_or_wait(file, std::chrono::milliseconds(50));
  ASSERT_TRUE(std::holds_alternative<LockHolder>(gave_up));
  EXPECT_FALSE(std::get<LockHolder>(gave_up).pid);
}

TEST_F(InstanceLockTest, AFileThatCannotBeOpenedIsAnError) {
  auto taken = InstanceLock::take(sandbox() / "missing-folder" / "desktop.lock");
  ASSERT_TRUE(std::holds_alternative<Error>(taken));
  EXPECT_NE(std::get<Error>(taken).message.find("Could not open"), std::string::npos);
  // A link planted in the lock's place is not followed.
  std::filesystem::create_symlink(sandbox() / "elsewhere", sandbox() / "desktop.lock");
  EXPECT_TRUE(std::holds_alternative<Error>(InstanceLock::take(InstanceLock::file_in(sandbox()))));
  EXPECT_FALSE(std::filesystem::exists(sandbox() / "elsewhere"));
}

}  // namespace
}  // namespace velmarin::shell
