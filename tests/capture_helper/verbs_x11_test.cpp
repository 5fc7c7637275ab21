// The verbs of velmarin-capture against a private X server, run as the
// real program.
#include <X11/Xatom.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <sstream>

#include "screen.h"
#include "support/eventually.h"
#include "support/temporary_directory.h"
#include "support/velmarin_capture.h"
#include "x11/active_app.h"
#include "x11/display.h"

namespace velmarin::capture_helper {
namespace {

using testing::XServer;

const std::vector<std::string> kScreenLines{
    "The quick brown fox jumps over the lazy dog",  "Meeting notes for the quarterly planning review",
    "Remember to send the budget report on Friday", "Invoice number 4821 was paid in full",
    "Velmarin keeps what you read on screen",
};

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

std::vector<std::string> words_of(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (const auto& line : lines) {
    auto more = words_of(line);
    words.insert(words.end(), more.begin(), more.end());
  }
  return words;
}

// Share of the expected words that were recognised, each at most once.
double word_recall(const std::vector<std::string>& expected, const std::string& recognised) {
  std::vector<std::string> found = words_of(recognised);
  int hits = 0;
  for (const auto& word : expected) {
    auto at = std::find(found.begin(), found.end(), word);
    if (at != found.end()) {
      ++hits;
      found.erase(at);
    }
  }
  return expected.empty() ? 1.0 : static_cast<double>(hits) / expected.size();
}

std::vector<std::string> fixture_with_text(const std::string& wm_class) {
  std::vector<std::string> args{"--class", wm_class, "--geometry", "1000x560+0+0"};
  for (const auto& line : kScreenLines) {
    args.push_back("--line");
    args.push_back(line);
  }
  return args;
}

nlohmann::ordered_json parse_capture(const testing::Finished& run) {
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_TRUE(run.out.ends_with("}\n")) << run.out;
  EXPECT_FALSE(run.out.ends_with("\n\n"));
  auto json = nlohmann::ordered_json::parse(run.out);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"text", "appName", "timestamp", "confidence"}));
  EXPECT_TRUE(std::regex_match(json["timestamp"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  return json;
}

TEST(Screenshot, RecognisesTheTextOnScreenAndNamesTheActiveApplication) {
  XServer server;
  auto window_manager = testing::start_window_manager(server);
  auto editor = testing::start_fixture(server, fixture_with_text("TextEditor"));
  ASSERT_TRUE(testing::eventually([&] { return x11::active_application_name(server.display()) == "TextEditor"; }));

  auto json = parse_capture(testing::run_helper(server, {"screenshot", "ignored", "arguments"}));

  std::string text = json["text"];
  EXPECT_GE(word_recall(words_of(kScreenLines), text), 0.9) << text;
  EXPECT_FALSE(text.ends_with("\n"));
  EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 4) << text;
  EXPECT_EQ(json["appName"], "TextEditor");
  EXPECT_GT(json["confidence"].get<double>(), 0.5);
  EXPECT_LE(json["confidence"].get<double>(), 1.0);
}

TEST(Screenshot, ReadsA16BitScreen) {
  XServer server({.width = 1024, .height = 600, .depth = 16});
  auto editor = testing::start_fixture(server, fixture_with_text("TextEditor"));

  auto json = parse_capture(testing::run_helper(server, {"screenshot"}));

  EXPECT_GE(word_recall(words_of(kScreenLines), json["text"]), 0.9) << json["text"];
  EXPECT_EQ(json["appName"], "Unknown");
}

TEST(Screenshot, ThePictureIsTheSameThroughSharedMemoryAndThroughTheConnection) {
  XServer server({.width = 1024, .height = 600, .depth = 24});
  auto editor = testing::start_fixture(server, fixture_with_text("TextEditor"));

  auto shared = grey_main_display(server.display(), ScreenTransfer::shared_memory_when_offered);
  auto sent = grey_main_display(server.display(), ScreenTransfer::connection);

  ASSERT_TRUE(shared && sent);
  EXPECT_EQ(shared->width, 1024);
  EXPECT_EQ(shared->height, 600);
  EXPECT_TRUE(shared->pixels == sent->pixels);
  EXPECT_NE(std::count(shared->pixels.begin(), shared->pixels.end(), 0), 0) << "the text's ink is in the picture";
}

TEST(Screenshot, ReadsAServerWithoutSharedMemory) {
  XServer server({.width = 1024, .height = 600, .depth = 24}, {"-extension", "MIT-SHM"});
  auto editor = testing::start_fixture(server, fixture_with_text("TextEditor"));

  auto json = parse_capture(testing::run_helper(server, {"screenshot"}));

  EXPECT_GE(word_recall(words_of(kScreenLines), json["text"]), 0.9) << json["text"];
}

// The second run finds every band of the first in the private runtime
// folder and answers the same.
TEST(Screenshot, KeepsWhatItReadInTheRuntimeFolderForTheNextRun) {
  XServer server;
  auto editor = testing::start_fixture(server, fixture_with_text("TextEditor"));
  testing::TemporaryDirectory runtime;
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  const testing::EnvironmentChanges environment{{"XDG_RUNTIME_DIR", runtime.path().string()}};

  auto first = parse_capture(testing::run_helper(server, {"screenshot"}, environment));
  const auto file = runtime.path() / "velmarin-capture" / "band-cache";
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::filesystem::resize_file(file, std::filesystem::file_size(file) - 1);  // damaged: read afresh
  auto again = parse_capture(testing::run_helper(server, {"screenshot"}, environment));
  auto cached = parse_capture(testing::run_helper(server, {"screenshot"}, environment));

  EXPECT_GE(word_recall(words_of(kScreenLines), first["text"]), 0.9) << first["text"];
  for (const auto& later : {again, cached}) {
    EXPECT_EQ(later["text"], first["text"]);
    EXPECT_EQ(later["confidence"], first["confidence"]);
  }
}

TEST(Screenshot, BlankScreenGivesEmptyTextAndZeroConfidence) {
  XServer server;
  auto json = parse_capture(testing::run_helper(server, {"screenshot"}));
  EXPECT_EQ(json["text"], "");
  EXPECT_EQ(json["confidence"], 0);
  EXPECT_EQ(json["appName"], "Unknown");
}

TEST(Screenshot, MissingRecognitionDataIsReportedButNotAFailure) {
  XServer server;
  auto editor = testing::start_fixture(server, fixture_with_text("TextEditor"));

  auto run = testing::run_helper(server, {"screenshot"}, {{"TESSDATA_PREFIX", "/nonexistent/tessdata"}});

  EXPECT_THAT(run.err, ::testing::StartsWith("OCR error: "));
  EXPECT_THAT(run.err, ::testing::HasSubstr("/nonexistent/tessdata"));
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  auto json = parse_capture(run);
  EXPECT_EQ(json["text"], "");
  EXPECT_EQ(json["confidence"], 0);
}

TEST(ActiveApp, NamesTheWindowManagersActiveWindow) {
  XServer server;
  auto browser = testing::start_fixture(server, {"--class", "Firefox"});

  // No window manager: nothing is reported active.
  auto before = testing::run_helper(server, {"active-app"});
  EXPECT_EQ(before.out, "Unknown\n");
  EXPECT_EQ(before.err, "");
  EXPECT_EQ(before.exit_status, 0);

  auto window_manager = testing::start_window_manager(server);
  auto terminal = testing::start_fixture(server, {"--no-class", "--gtk-id", "org.gnome.Terminal"});
  EXPECT_TRUE(
      testing::eventually([&] { return testing::run_helper(server, {"active-app"}).out == "org.gnome.Terminal\n"; }));
}

// The window manager's stacking list, bottom first.
std::vector<Window> stacking(Display* display) {
  return x11::read_window_list(display, DefaultRootWindow(display),
                               x11::intern_atom(display, "_NET_CLIENT_LIST_STACKING"));
}

std::ptrdiff_t position(const std::vector<Window>& order, Window window) {
  return std::find(order.begin(), order.end(), window) - order.begin();
}

TEST(Activate, BringsEveryWindowOfTheProcessOverAnotherApplication) {
  XServer server;
  auto window_manager = testing::start_window_manager(server);
  auto app = testing::start_fixture(server, {"--class", "Notes", "--pid", "5151", "--windows", "2"});
  auto rival = testing::start_fixture(server, {"--class", "Rival", "--pid", "5252"});
  ASSERT_TRUE(testing::eventually([&] { return x11::active_application_name(server.display()) == "Rival"; }));

  auto run = testing::run_helper(server, {"activate", "5151"});
  EXPECT_EQ(run.out, "ok\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, 0);

  Display* display = server.display();
  EXPECT_TRUE(testing::eventually([&] {
    auto order = stacking(display);
    Window rival_window = rival.windows[0];
    return position(order, app.windows[0]) > position(order, rival_window) &&
           position(order, app.windows[1]) > position(order, rival_window) &&
           position(order, rival_window) < static_cast<std::ptrdiff_t>(order.size());
  }));
  EXPECT_TRUE(testing::eventually([&] { return x11::active_window(display) == app.windows[1]; }));

  auto missing = testing::run_helper(server, {"activate", "5353"});
  EXPECT_EQ(missing.out, "ok\n");
  EXPECT_EQ(missing.err, "No app with PID 5353\n");
  EXPECT_EQ(missing.exit_status, 0);
}

std::vector<Window> top_level_order(Display* display) {
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
  std::vector<Window> order(children, children + count);
  XFree(children);
  return order;
}

TEST(Activate, RaisesAndFocusesWithoutWindowManager) {
  XServer server;
  auto app = testing::start_fixture(server, {"--class", "Notes", "--pid", "5151", "--windows", "2"});
  auto rival = testing::start_fixture(server, {"--class", "Rival", "--pid", "5252"});

  auto run = testing::run_helper(server, {"activate", "5151"});
  EXPECT_EQ(run.out, "ok\n");
  EXPECT_EQ(run.err, "");

  Display* display = server.display();
  auto order = top_level_order(display);
  EXPECT_GT(position(order, app.windows[0]), position(order, rival.windows[0]));
  EXPECT_GT(position(order, app.windows[1]), position(order, app.windows[0]));
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  EXPECT_EQ(focus, app.windows[1]);
}

struct ClipboardCase {
  std::string name;
  std::vector<std::string> owner;  // empty: no owner
  std::string out;
};

void PrintTo(const ClipboardCase& c, std::ostream* os) { *os << c.name; }

class ClipboardVerb : public ::testing::TestWithParam<ClipboardCase> {};

TEST_P(ClipboardVerb, PrintsTextWithLineFeedOrNothing) {
  const ClipboardCase& c = GetParam();
  XServer server;
  std::optional<testing::FixtureWindows> owner;
  if (!c.owner.empty()) owner.emplace(testing::start_fixture(server, c.owner));

  auto run = testing::run_helper(server, {"clipboard"});
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, ClipboardVerb,
    ::testing::Values(
        ClipboardCase{
            "text", {"--windows", "0", "--own", "CLIPBOARD", "--text", "copied \xE2\x9C\x93"}, "copied \xE2\x9C\x93\n"},
        ClipboardCase{"multi_line_text", {"--windows", "0", "--own", "CLIPBOARD", "--text", "a\nb\n"}, "a\nb\n\n"},
        ClipboardCase{"latin1_only",
                      {"--windows", "0", "--own", "CLIPBOARD", "--latin1", "--text", "na\xC3\xAFve"},
                      "na\xC3\xAFve\n"},
        ClipboardCase{"image_only", {"--windows", "0", "--own", "CLIPBOARD", "--image"}, ""},
        ClipboardCase{"empty_text", {"--windows", "0", "--own", "CLIPBOARD", "--text", ""}, "\n"},
        ClipboardCase{"no_owner", {}, ""},
        ClipboardCase{"primary_only", {"--windows", "0", "--own", "PRIMARY", "--text", "x"}, ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmarin::capture_helper
