// The desktop's windows showing the real web build through the app scheme,
// as velmarin-desktop carries it: the pages pick their view by the window's
// label and talk to the desktop over the WebKit bridge.

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>

#include "core/app_handle.h"
#include "core/http.h"
#include "core/web_assets.h"
#include "db/database.h"
#include "fakes/fake_provider.h"
#include "gui_fixture.h"
#include "shell/bridge.h"
#include "shell/desktop_handle.h"
#include "shell/page_calls.h"
#include "shell/web_views.h"
#include "shell/window_layouts.h"
#include "shell/windows.h"
#include "support/loopback_listener.h"
#include "support/store.h"

namespace velmarin::shell {
namespace {

using namespace std::chrono_literals;
using testing::evaluate;
using testing::pump_until;

// A window of one colour over the whole screen, below every other window and
// outside the window manager: what lies behind the windows of a test.
class Backdrop {
 public:
  Backdrop(Display* display, unsigned long colour) : display_(display) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = colour;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes screen{};
    XGetWindowAttributes(display, root, &screen);
    window_ = XCreateWindow(display, root, 0, 0, screen.width, screen.height, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapWindow(display, window_);
    XLowerWindow(display, window_);
    XSync(display, False);
  }
  ~Backdrop() {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
  }
  Backdrop(const Backdrop&) = delete;
  Backdrop& operator=(const Backdrop&) = delete;

 private:
  Display* display_;
  Window window_;
};

constexpr unsigned long kBehind = 0x00ff00;

// The backdrop's green, perhaps under a window's faint shadow.
bool shows_behind(unsigned long colour) {
  const unsigned long red = colour >> 16 & 0xFF, green = colour >> 8 & 0xFF, blue = colour & 0xFF;
  return green >= 0xa0 && red < 0x40 && blue < 0x40;
}

class WebPagesTest : public velmarin::testing::StoreTest {
 protected:
  static void SetUpTestSuite() { testing::Screen::get(); }

  void SetUp() override {
    StoreTest::SetUp();
    environment.set("HOME", sandbox().string());
    ASSERT_TRUE(db->set_config("user_name", "Ada"));
  }

  void TearDown() override {
    app_->detach();
    windows_.reset();
  }

  // Waits until the page of `window` shows `text` somewhere.
  bool shows(const OpenWindow& window, const std::string& text) {
    return pump_until(
        [&] { return evaluate(window.view, "document.body.innerText.includes(" + Json(text).dump() + ")") == "true"; },
        30s);
  }

  enum class Theme { light, dark };

  static bool is_dark(unsigned long colour) {
    const unsigned long red = colour >> 16 & 0xFF, green = colour >> 8 & 0xFF, blue = colour & 0xFF;
    return red * 299 + green * 587 + blue * 114 < 128 * 1000;
  }

  // Where the page shows `text` (its first text node holding it), in
  // the window's pixels as x, y, width, height.
  static std::vector<int> place_of_text(const OpenWindow& window, const std::string& text) {
    const auto place =
        evaluate(window.view,
                 "(() => { const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);"
                 " for (let node; (node = walker.nextNode());) {"
                 "  if (!node.textContent.includes(" +
                     Json(text).dump() +
                     ")) continue;"
                     "  const range = document.createRange(); range.selectNodeContents(node);"
                     "  const box = range.getBoundingClientRect();"
                     "  return [box.x, box.y, box.width, box.height].map(Math.round); }"
                     " return []; })()");
    return place ? Json::parse(*place).get<std::vector<int>>() : std::vector<int>{};
  }

  // Waits until the page of `window` shows `text` and has drawn its frames
  // since; answers where the text is, in the window's pixels as x, y, width,
  // height (empty when it never showed).
  std::vector<int> drawn_text(const OpenWindow& window, const std::string& text) {
    if (!shows(window, text)) return {};
    evaluate(window.view,
             "(window.framesDrawn = false, document.fonts.ready.then(() => requestAnimationFrame(() =>"
             " requestAnimationFrame(() => { window.framesDrawn = true; }))), true)");
    if (!pump_until([&] { return evaluate(window.view, "window.framesDrawn") == "true"; })) return {};
    return place_of_text(window, text);
  }

  // Waits until the screen shows `text` of the page of `window` painted, in
  // the theme's colours, and keeps that picture as shell-<name>.png in the
  // build tree. The web process paints a while after the page has its
  // content: a picture taken earlier is blank, or still shows what was
  // there before.
  void expect_painted(const OpenWindow& window, const std::string& text, Theme theme, const std::string& name) {
    const auto place = drawn_text(window, text);
    ASSERT_EQ(place.size(), 4u) << "the page shows no \"" << text << "\"";
    auto& screen = testing::Screen::get();
    const auto origin = screen.geometry(testing::Screen::xid(window.window));
    std::optional<testing::Picture> shown;
    const bool painted = pump_until([&] {
      shown.emplace(screen.capture());
      return !shown->uniform(origin.x + place[0], origin.y + place[1], place[2], place[3]) &&
             is_dark(shown->pixel(origin.x + 8, origin.y + 8)) == (theme == Theme::dark);
    });
    if (const char* build = std::getenv("VELMARIN_BUILD_DIR")) {
      shown->save(std::string(build) + "/shell-" + name + ".png");
    }
    EXPECT_TRUE(painted) << "the window shows no painted \"" << text << "\" in its theme (see shell-" << name
                         << ".png)";
  }

  // Keeps the window as `shown` has it, with a margin of what lies around
  // it, as desktop-screenshots/<name>.png in the build tree, for a person
  // to look at.
  static void keep_screenshot(const testing::Picture& shown, const OpenWindow& window, const std::string& name) {
    const char* build = std::getenv("VELMARIN_BUILD_DIR");
    if (!build) return;
    const auto folder = std::filesystem::path(build) / "desktop-screenshots";
    std::filesystem::create_directories(folder);
    const auto at = testing::Screen::get().geometry(testing::Screen::xid(window.window));
    constexpr int kMargin = 16;
    shown.save_part((folder / (name + ".png")).string(), at.x - kMargin, at.y - kMargin, at.width + 2 * kMargin,
                    at.height + 2 * kMargin);
  }

  // Events reach the pages as in the desktop; the pages here open no
  // windows and show no notifications.
  std::shared_ptr<DesktopHandle> app_ = std::make_shared<DesktopHandle>(
      MainThreadSide{.send_to_pages = [this](const std::string& event,
                                             const OrderedJson& payload) { bridge_->emit_to_pages(event, payload); },
                     .open_window = [](const WindowRequest&) {},
                     .close_window = [](const std::string&) {},
                     .notify = [](const std::string&, const std::string&) {}});
  WebViews views_{directory_assets(VELMARIN_WEB_DIST),
                  [this](WebKitWebView* view, std::string text) { bridge_->receive(view, text); },
                  [](const std::string&) {}, [this] { return (sandbox() / "Downloads").string(); }};
  std::unique_ptr<Windows> windows_ = std::make_unique<Windows>(views_);
  std::unique_ptr<Bridge> bridge_ = std::make_unique<Bridge>(
      *windows_,
      ShellServices{
          .relaunch = [] {},
          .open_external = [](const std::string&) {},
          .open_login_page = [] {},
          .answer =
              [this](std::uint64_t window_id, const std::string& text) {
                answer_page_message(text, commands::CommandContext{db, nullptr, app_}, bridge_->deliver_to(window_id));
              }});
};

TEST_F(WebPagesTest, TheMainWindowShowsItsLayoutWithTheDesktopsAnswers) {
  windows_->create_main_window();
  OpenWindow* main = windows_->find("main");
  ASSERT_TRUE(main);
  // The version is the shell's answer, the name a stored setting.
  ASSERT_TRUE(shows(*main, "v0.1.8")) << evaluate(main->view, "document.body.innerText").value_or("no page");
  EXPECT_TRUE(shows(*main, "Ada"));
  EXPECT_TRUE(pump_until([&] { return main->page_ready; })) << "the page says when it listens";
  expect_painted(*main, "How can I assist you today?", Theme::light, "main-light");

  evaluate(main->view, "document.querySelector('[aria-label=\"Toggle theme\"]').click(), true");
  ASSERT_TRUE(pump_until([&] { return db->get_config("theme") == std::string("dark"); }));
  EXPECT_EQ(evaluate(main->view, "document.documentElement.classList.contains('dark')"), "true");
  expect_painted(*main, "How can I assist you today?", Theme::dark, "main-dark");
}

// A window opened in the dark theme is dark from its first frame on: the
// window before its view paints, the view while the page loads, and the
// page's first paint. Every frame the screen shows until the page is up is
// looked at.
TEST_F(WebPagesTest, ADarkWindowIsDarkFromItsFirstFrame) {
  ASSERT_TRUE(db->set_config("theme", "dark"));
  windows_->set_theme_source([this] { return theme_named(db->get_config("theme").value_or("")); });
  auto& screen = testing::Screen::get();
  windows_->create_main_window();
  OpenWindow* main = windows_->find("main");
  ASSERT_TRUE(main);
  const Window xid = testing::Screen::xid(main->window);
  std::vector<unsigned long> light;
  int frames_after_ready = 0;
  ASSERT_TRUE(pump_until([&] {
    const auto at = screen.geometry(xid);
    for (const auto& [x, y] : {std::pair{8, 8}, {at.width / 2, at.height - 8}, {at.width - 8, at.height / 2}}) {
      const unsigned long colour = screen.pixel(at.x + x, at.y + y);
      if (!is_dark(colour)) light.push_back(colour);
    }
    if (main->page_ready) ++frames_after_ready;
    return frames_after_ready > 50;
  }));
  EXPECT_TRUE(light.empty()) << "a light frame: " << std::hex << light.front();
  EXPECT_EQ(evaluate(main->view, "window.__VELMARIN__.theme"), "\"dark\"");
  expect_painted(*main, "How can I assist you today?", Theme::dark, "main-dark-first");
}

// Every window shows its own colour from its first frame until its page is
// up, in either theme: the main window its theme's background, the views
// with a white panel white, the meeting indicator its dark pill. Nothing
// that lies behind shows meanwhile: without a compositing manager the X
// server fills a new window with its own background before GTK paints.
TEST_F(WebPagesTest, EveryWindowShowsItsOwnColourFromItsFirstFrame) {
  auto& screen = testing::Screen::get();
  const Backdrop backdrop(screen.display(), kBehind);
  windows_->set_theme_source([this] { return theme_named(db->get_config("theme").value_or("")); });
  struct Case {
    std::string label;
    std::function<void()> open;
    bool dark_in_light;
    bool dark_in_dark;
  };
  const std::vector<Case> cases = {
      {"main", [&] { windows_->create_main_window(); }, false, true},
      {"capture", [&] { windows_->create_window(quick_capture_layout()); }, false, false},
      {"ask", [&] { windows_->create_window(ask_layout()); }, false, false},
      {"settings", [&] { windows_->create_window(settings_layout()); }, false, false},
      {"ambient",
       [&] {
         windows_->create_ambient_popup("/?data=" + http::percent_encode(R"({"insight":"Related","sources":[]})"));
       },
       false, false},
      {"meeting-result",
       [&] { windows_->create_meeting_result_window(*meeting_result_url(R"({"title":"Standup"})")); }, false, false},
      {"meeting-indicator", [&] { windows_->open_meeting_indicator(); }, true, true},
  };
  for (const Theme theme : {Theme::light, Theme::dark}) {
    ASSERT_TRUE(db->set_config("theme", theme == Theme::dark ? "dark" : "light"));
    for (const auto& c : cases) {
      const std::string name = "first-frame-" + c.label + (theme == Theme::dark ? "-dark" : "-light");
      SCOPED_TRACE(name);
      const bool dark = theme == Theme::dark ? c.dark_in_dark : c.dark_in_light;
      c.open();
      OpenWindow* window = windows_->find(c.label);
      ASSERT_TRUE(window);
      const Window xid = testing::Screen::xid(window->window);
      std::vector<unsigned long> wrong;
      int frames = 0;
      int frames_shown = 0;
      ASSERT_TRUE(pump_until([&] {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(screen.display(), xid, &attributes) || attributes.map_state != IsViewable) {
          return false;
        }
        // The window's own pixels, wherever the window manager moves it.
        const int width = attributes.width, height = attributes.height;
        for (const auto& [x, y] : {std::pair{8, 8}, {width / 2, height - 8}, {width - 8, height / 2}}) {
          XImage* image = XGetImage(screen.display(), xid, x, y, 1, 1, AllPlanes, ZPixmap);
          if (!image) continue;
          const unsigned long colour = XGetPixel(image, 0, 0) & 0xffffff;
          XDestroyImage(image);
          if (is_dark(colour) != dark || shows_behind(colour)) wrong.push_back(colour);
        }
        // One early frame, for a person to look at.
        if (++frames == 2) keep_screenshot(screen.capture(), *window, name);
        // Until the page shows its content, and a while after.
        if (frames_shown > 0 || evaluate(window->view, "document.body.innerText.trim().length > 0") == "true") {
          ++frames_shown;
        }
        return frames_shown > 30;
      }));
      EXPECT_TRUE(wrong.empty()) << frames << " frames, a wrong one: " << std::hex << wrong.front();
      keep_screenshot(screen.capture(), *window, name + "-shown");
      windows_->close(c.label);
    }
  }
}

// The frameless windows' pages draw panels with rounded corners: the meeting
// indicator's pill and the small windows' panel. Where a compositing manager
// runs, the window is see-through and the corners show what lies behind it;
// where none runs, the panel is square, so its corners show no wedge of
// another colour. In both themes.
TEST_F(WebPagesTest, FramelessWindowsShowNoWedgesInTheirCorners) {
  auto& screen = testing::Screen::get();
  const Backdrop backdrop(screen.display(), kBehind);
  windows_->set_theme_source([this] { return theme_named(db->get_config("theme").value_or("")); });
  for (const bool composited : {false, true}) {
    std::optional<velmarin::testing::Child> compositor;
    if (composited) compositor.emplace(velmarin::testing::start_compositing_manager(screen.server()));
    ASSERT_TRUE(pump_until([&] { return gdk_screen_is_composited(gdk_screen_get_default()) == composited; }));
    for (const Theme theme : {Theme::light, Theme::dark}) {
      ASSERT_TRUE(db->set_config("theme", theme == Theme::dark ? "dark" : "light"));
      for (const std::string label : {"meeting-indicator", "capture"}) {
        const std::string name =
            label + (theme == Theme::dark ? "-dark" : "-light") + (composited ? "-composited" : "-opaque");
        SCOPED_TRACE(name);
        if (label == kMeetingIndicatorLabel) {
          windows_->open_meeting_indicator();
        } else {
          windows_->create_window(quick_capture_layout());
        }
        OpenWindow* window = windows_->find(label);
        ASSERT_TRUE(window);
        const std::string text = label == kMeetingIndicatorLabel ? "Stop" : "Quick Capture";
        const auto place = drawn_text(*window, text);
        ASSERT_EQ(place.size(), 4u);
        const auto at = screen.geometry(testing::Screen::xid(window->window));
        // A corner's pixel, and the panel's own colour in the middle of its
        // top edge.
        unsigned long corner = 0, panel = 0;
        std::optional<testing::Picture> shown;
        const bool clean = pump_until(
            [&] {
              shown.emplace(screen.capture());
              corner = shown->pixel(at.x + 2, at.y + 2);
              panel = shown->pixel(at.x + at.width / 2, at.y + 2);
              const bool painted =
                  !shown->uniform(at.x + place[0], at.y + place[1], place[2], place[3]) && !shows_behind(panel);
              return painted && (composited ? shows_behind(corner) : corner == panel);
            },
            20s);
        keep_screenshot(*shown, *window, "corners-" + name);
        EXPECT_TRUE(clean) << std::hex << "corner " << corner << ", panel " << panel;
        windows_->close(label);
      }
    }
  }
}

// A see-through window whose compositing manager stops would show black
// where its corners were clear: its page turns square at once.
TEST_F(WebPagesTest, ASeeThroughWindowTurnsSquareWhenCompositingStops) {
  auto& screen = testing::Screen::get();
  const Backdrop backdrop(screen.display(), kBehind);
  std::optional<velmarin::testing::Child> compositor(velmarin::testing::start_compositing_manager(screen.server()));
  ASSERT_TRUE(pump_until([&] { return gdk_screen_is_composited(gdk_screen_get_default()); }));
  windows_->open_meeting_indicator();
  OpenWindow* indicator = windows_->find(kMeetingIndicatorLabel);
  ASSERT_TRUE(indicator);
  ASSERT_EQ(drawn_text(*indicator, "Stop").size(), 4u);
  const auto at = screen.geometry(testing::Screen::xid(indicator->window));
  ASSERT_TRUE(pump_until([&] { return shows_behind(screen.pixel(at.x + 2, at.y + 2)); }));

  compositor.reset();
  unsigned long corner = 0, panel = 0;
  const bool square = pump_until(
      [&] {
        corner = screen.pixel(at.x + 2, at.y + 2);
        panel = screen.pixel(at.x + at.width / 2, at.y + 2);
        return corner == panel && !shows_behind(panel);
      },
      20s);
  keep_screenshot(screen.capture(), *indicator, "corners-meeting-indicator-after-compositing-stopped");
  EXPECT_TRUE(square) << std::hex << "corner " << corner << ", panel " << panel;
  EXPECT_EQ(evaluate(indicator->view, "document.documentElement.dataset.corners"), "\"square\"");
}

// Every window the desktop opens, in both themes, as a user with a
// compositing desktop sees it: each shows its view painted, and its picture
// is kept as desktop-screenshots/<label>-<theme>.png for a person to look at.
TEST_F(WebPagesTest, EveryWindowShowsItsViewInBothThemes) {
  auto& screen = testing::Screen::get();
  const Backdrop backdrop(screen.display(), 0x4a6d8c);
  const auto compositor = velmarin::testing::start_compositing_manager(screen.server());
  ASSERT_TRUE(pump_until([&] { return gdk_screen_is_composited(gdk_screen_get_default()); }));
  windows_->set_theme_source([this] { return theme_named(db->get_config("theme").value_or("")); });
  const std::string insight = R"({"insight":"You moved the launch to Friday in two meetings this week.",)"
                              R"("sources":[{"id":"r1","type":"decision","title":"Launch moves to Friday"}]})";
  const auto summary = meeting_result_url(
      R"({"title":"Weekly planning","summary":"The launch moves to Friday; Ada owns the release notes.",)"
      R"("action_items":["Ada writes the release notes"],"decisions":["Launch on Friday"],)"
      R"("key_points":["The printer is fixed"],"entities":[{"kind":"person","name":"Ada"}],"tags":["planning"]})");
  ASSERT_TRUE(summary);
  struct Shown {
    std::string label;
    std::string text;  // what the view shows once it is up
    std::function<void()> open;
  };
  const std::vector<Shown> every_window = {
      {"main", "How can I assist you today?", [&] { windows_->create_main_window(); }},
      {"capture", "Quick Capture", [&] { windows_->create_window(quick_capture_layout()); }},
      {"ask", "Ask Velmarin", [&] { windows_->create_window(ask_layout()); }},
      {"settings", "Settings", [&] { windows_->create_window(settings_layout()); }},
      {"ambient", "Launch moves to Friday",
       [&] { windows_->create_ambient_popup("/?data=" + http::percent_encode(insight)); }},
      {"meeting-indicator", "Stop", [&] { windows_->open_meeting_indicator(); }},
      {"meeting-result", "Weekly planning", [&] { windows_->create_meeting_result_window(*summary); }},
  };
  for (const std::string theme : {"light", "dark"}) {
    ASSERT_TRUE(db->set_config("theme", theme));
    for (const auto& shown : every_window) {
      const std::string name = shown.label + "-" + theme;
      SCOPED_TRACE(name);
      shown.open();
      OpenWindow* window = windows_->find(shown.label);
      ASSERT_TRUE(window);
      const auto place = drawn_text(*window, shown.text);
      ASSERT_EQ(place.size(), 4u) << evaluate(window->view, "document.body.innerText").value_or("no page");
      const auto at = screen.geometry(testing::Screen::xid(window->window));
      std::optional<testing::Picture> picture;
      const bool painted = pump_until([&] {
        picture.emplace(screen.capture());
        return !picture->uniform(at.x + place[0], at.y + place[1], place[2], place[3]);
      });
      keep_screenshot(*picture, *window, name);
      EXPECT_TRUE(painted) << "no painted \"" << shown.text << "\"";
      windows_->close(shown.label);
    }
  }
}

// A closed main window leaves a spare web view warm, in a web process of
// its own once the closed page's has ended. The main window reopened takes
// that process over instead of starting one, and shows its page in the
// stored theme as a first opening does.
TEST_F(WebPagesTest, TheMainWindowReopensInTheSparesProcessAndInItsTheme) {
  ASSERT_TRUE(db->set_config("theme", "dark"));
  windows_->set_theme_source([this] { return theme_named(db->get_config("theme").value_or("")); });
  EXPECT_FALSE(views_.spare()) << "no spare before the first window";
  windows_->create_main_window();
  ASSERT_TRUE(pump_until([&] { return windows_->find("main")->page_ready; }));
  EXPECT_FALSE(views_.spare());

  windows_->close("main");
  ASSERT_TRUE(pump_until([&] {
    return views_.spare() && !webkit_web_view_is_loading(views_.spare()) && testing::web_processes().size() == 1;
  })) << "processes: "
      << testing::web_processes().size();
  const auto warm = testing::web_processes();

  windows_->create_main_window();
  OpenWindow* main = windows_->find("main");
  ASSERT_TRUE(main);
  EXPECT_FALSE(views_.spare()) << "the reopened window holds the process now";
  expect_painted(*main, "How can I assist you today?", Theme::dark, "main-dark-reopened");
  EXPECT_EQ(evaluate(main->view, "window.__VELMARIN__.theme"), "\"dark\"");
  EXPECT_EQ(testing::web_processes(), warm) << "the reopened window started a web process of its own";
}

// A question typed into the chat page: the answer comes in pieces as
// events through the web view, and the page puts them together.
TEST_F(WebPagesTest, AChatAnswerStreamsIntoThePage) {
  velmarin::testing::FakeProvider provider(nlohmann::json{
      {"routes",
       {{{"path", "/api/tray/proxy/chat-stream"},
         {"response", {{"pieces", {"The printer ", "is fixed ", "on Friday."}}, {"piece_delay_ms", 50}}}}}}});
  environment.set("VELMARIN_MODEL_HUB_URL",
                  "http://127.0.0.1:" + std::to_string(velmarin::testing::closed_loopback_port()));
  ASSERT_TRUE(db->set_config("ai_provider", "server"));
  ASSERT_TRUE(db->set_config("server_url", provider.url()));
  ASSERT_TRUE(db->set_config("device_id", "7a1f0c7e-0000-4000-8000-000000000001"));
  windows_->create_main_window();
  OpenWindow* main = windows_->find("main");
  ASSERT_TRUE(main);
  ASSERT_TRUE(shows(*main, "How can I assist you today?"));
  auto& screen = testing::Screen::get();
  ASSERT_TRUE(pump_until([&] { return screen.active_window() == testing::Screen::xid(main->window); }));
  evaluate(main->view, "document.querySelector('textarea').focus(), true");

  screen.keys({"type", "--delay", "20", "When is the printer fixed?"});
  ASSERT_TRUE(pump_until([&] {
    return evaluate(main->view, "document.querySelector('textarea').value") == "\"When is the printer fixed?\"";
  }));
  screen.keys({"key", "Return"});
  EXPECT_TRUE(shows(*main, "The printer is fixed on Friday."))
      << evaluate(main->view, "document.body.innerText").value_or("no page");
  EXPECT_TRUE(shows(*main, "When is the printer fixed?"));
  expect_painted(*main, "The printer is fixed on Friday.", Theme::light, "chat-answer");
  const auto requests = provider.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_NE(requests.back().body.find("When is the printer fixed?"), std::string::npos);
}

TEST_F(WebPagesTest, ASmallWindowShowsTheViewOfItsLabel) {
  windows_->create_window(quick_capture_layout());
  OpenWindow* capture = windows_->find("capture");
  ASSERT_TRUE(capture);
  EXPECT_TRUE(shows(*capture, "Quick Capture")) << evaluate(capture->view, "document.body.innerText").value_or("");
}

// The board's "Download as PNG" through WebKit's own download handling: a
// picture drawn by the page lands in the download folder.
TEST_F(WebPagesTest, TheBoardPictureLandsInTheDownloadFolder) {
  windows_->create_main_window();
  OpenWindow* main = windows_->find("main");
  ASSERT_TRUE(main);
  ASSERT_TRUE(shows(*main, "Board"));
  evaluate(main->view,
           "[...document.querySelectorAll('a')].find((a) => a.textContent.trim() === 'Board').click(), true");
  const std::string button = "document.querySelector('[aria-label=\"Download as PNG\"]')";
  ASSERT_TRUE(pump_until([&] { return evaluate(main->view, "!!" + button) == "true"; }, 30s));
  ASSERT_TRUE(shows(*main, "Click anywhere to add nodes"));
  const auto canvas = evaluate(main->view,
                               "(() => { const flow = document.querySelector('.react-flow');"
                               " return flow.clientWidth + 'x' + flow.clientHeight; })()");
  ASSERT_TRUE(canvas);
  const auto downloads = sandbox() / "Downloads";
  std::filesystem::create_directories(downloads);
  evaluate(main->view, button + ".click(), true");

  const std::regex name(R"(velmarin-board-\d{13}\.png)");
  constexpr std::string_view kPngEnd = "IEND\xae\x42\x60\x82";
  std::string picture;
  ASSERT_TRUE(pump_until(
      [&] {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(downloads, ignored)) {
          if (!std::regex_match(entry.path().filename().string(), name)) continue;
          std::ifstream file(entry.path(), std::ios::binary);
          picture.assign(std::istreambuf_iterator<char>(file), {});
          if (picture.ends_with(kPngEnd)) return true;
        }
        return false;
      },
      30s));
  ASSERT_TRUE(picture.starts_with("\x89PNG\r\n\x1a\n"));
  const auto big_endian = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(picture[at + i]);
    return value;
  };
  EXPECT_EQ(Json(std::to_string(big_endian(16) / 2) + "x" + std::to_string(big_endian(20) / 2)).dump(), *canvas)
      << "the picture is twice the canvas";
}

}  // namespace
}  // namespace velmarin::shell
