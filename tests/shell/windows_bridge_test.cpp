// Real WebKit windows on Xvfb serving a fixture page through the app
// scheme: the bridge both ways, the content policy, links, downloads, and
// the windows as the X server and window manager see them.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/log.h"
#include "db/database.h"
#include "fakes/fake_provider.h"
#include "gui_fixture.h"
// After the fixture, which brings X11 in after the test framework.
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include "shell/bridge.h"
#include "shell/bridge_protocol.h"
#include "shell/page_calls.h"
#include "shell/web_views.h"
#include "shell/windows.h"
#include "support/log_capture.h"
#include "support/recording_app_handle.h"
#include "support/store.h"

namespace velmarin::shell {
namespace {

using namespace std::chrono_literals;
using testing::evaluate;
using testing::pump_for;
using testing::pump_until;
using testing::Screen;
using testing::web_processes;
using velmarin::testing::LogCapture;
using velmarin::testing::RecordingAppHandle;

// The screen's one output shown as a monitor of its own, the primary one,
// at `area` (x, y, width, height) inside the screen; the whole screen again
// once this ends. GTK sees every change before either returns.
class PrimaryMonitorAt {
 public:
  PrimaryMonitorAt(Display* display, GdkRectangle area)
      : display_(display), name_(XInternAtom(display, "VELMARIN-PRIMARY", False)) {
    const Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources || resources->noutput < 1) throw std::runtime_error("the X server has no RandR output");
    RROutput output = resources->outputs[0];
    XRRFreeScreenResources(resources);
    XRRMonitorInfo monitor{};
    monitor.name = name_;
    monitor.primary = True;
    monitor.x = area.x;
    monitor.y = area.y;
    monitor.width = area.width;
    monitor.height = area.height;
    monitor.mwidth = area.width / 4;
    monitor.mheight = area.height / 4;
    monitor.noutput = 1;
    monitor.outputs = &output;
    XRRSetMonitor(display, root, &monitor);
    XSync(display, False);
    if (!pump_until([&] { return shows(area); })) throw std::runtime_error("GTK did not see the monitor");
  }
  ~PrimaryMonitorAt() {
    XRRDeleteMonitor(display_, DefaultRootWindow(display_), name_);
    XSync(display_, False);
    pump_until([] { return primary_monitor() && primary_monitor()->x == 0; });
  }
  PrimaryMonitorAt(const PrimaryMonitorAt&) = delete;
  PrimaryMonitorAt& operator=(const PrimaryMonitorAt&) = delete;

 private:
  static bool shows(const GdkRectangle& area) {
    const auto primary = primary_monitor();
    return primary && primary->x == area.x && primary->y == area.y && primary->width == area.width &&
           primary->height == area.height;
  }

  Display* display_;
  Atom name_;
};

constexpr std::string_view kFixturePage = R"(<!doctype html>
<html><head><meta charset="utf-8"><script src="/fixture.js"></script></head>
<body style="margin:0;background:#ff0000">
<script>window.inlineRan = true;</script>
<a id="https" href="https://example.invalid/page">web</a>
<a id="mail" href="mailto:someone@example.invalid">mail</a>
<a id="file" href="file:///etc/passwd">file</a>
<a id="js" href="javascript:window.jsRan=true">js</a>
<a id="popup" href="https://example.invalid/new" target="_blank">new window</a>
<p id="words" style="font-size:40px">Some words to select</p>
<input id="field" style="font-size:30px" value="typed">
</body></html>)";

constexpr std::string_view kFixtureScript = R"(
window.received = [];
window.__velmarinReceive = (message) => { window.received.push(message); };
window.call = (id, cmd, args) =>
  window.webkit.messageHandlers.velmarin.postMessage(JSON.stringify({id, cmd, args}));
window.post = (text) => window.webkit.messageHandlers.velmarin.postMessage(text);
window.reply = (id) => window.received.find((m) => m.id === id);
window.fixtureReady = true;
)";

class WindowsBridgeTest : public velmarin::testing::StoreTest {
 protected:
  static void SetUpTestSuite() { Screen::get(); }

  void SetUp() override {
    StoreTest::SetUp();
    environment.set("HOME", sandbox().string());
    environment.set("XDG_CONFIG_HOME", (sandbox() / ".config").string());
  }
  void TearDown() override { windows_.reset(); }

  WebViews views_{static_assets({{"/index.html", kFixturePage}, {"/fixture.js", kFixtureScript}}),
                  [this](WebKitWebView* view, std::string text) { bridge_->receive(view, text); },
                  [this](const std::string& url) { opened_.push_back(url); },
                  [this] { return (sandbox() / "Downloads").string(); }};
  std::unique_ptr<Windows> windows_ = std::make_unique<Windows>(views_);
  std::unique_ptr<Bridge> bridge_ = std::make_unique<Bridge>(
      *windows_,
      ShellServices{
          .relaunch = [this] { ++relaunches_; },
          .open_external = [this](const std::string& url) { opened_.push_back(url); },
          .open_login_page = [] {},
          .answer =
              [this](std::uint64_t window_id, const std::string& text) {
                answer_page_message(text, commands::CommandContext{db, nullptr, app_}, bridge_->deliver_to(window_id));
              }});

  // Opens Quick Capture (or another window) and waits for the fixture page
  // to run.
  OpenWindow& open_fixture(const WindowLayout& layout = quick_capture_layout()) {
    windows_->create_window(layout);
    OpenWindow* window = windows_->find(layout.label);
    EXPECT_TRUE(window);
    EXPECT_TRUE(pump_until([&] { return evaluate(window->view, "window.fixtureReady === true") == "true"; }, 20s))
        << evaluate(window->view, "location.href + ' ' + document.readyState").value_or("no page");
    return *window;
  }

  // The reply to call `id`, once it has arrived.
  std::optional<Json> reply(WebKitWebView* view, int id) {
    std::optional<std::string> text;
    const bool arrived = pump_until([&] {
      text = evaluate(view, "window.reply(" + std::to_string(id) + ") || null");
      return text && *text != "null";
    });
    if (!arrived) return std::nullopt;
    return Json::parse(*text);
  }

  std::shared_ptr<RecordingAppHandle> app_ = std::make_shared<RecordingAppHandle>();
  std::vector<std::string> opened_;
  LogCapture log_;
  int relaunches_ = 0;
};

// Every window's page runs in one web process; each page still gets only
// its own replies, and closing the window whose view started the process
// leaves the others working.
TEST_F(WindowsBridgeTest, WindowsShareOneWebProcessAndStayApart) {
  ASSERT_TRUE(db->set_config("capture_key", "of capture"));
  ASSERT_TRUE(db->set_config("ask_key", "of ask"));
  OpenWindow* capture = &open_fixture();
  OpenWindow* ask = &open_fixture(ask_layout());
  EXPECT_EQ(web_processes().size(), 1u);

  const auto ask_for = [&](OpenWindow& window, int id, const std::string& key) {
    evaluate(window.view, "window.call(" + std::to_string(id) + ", 'get_config_value', {key: '" + key + "'}), true");
  };
  ask_for(*capture, 1, "capture_key");
  ask_for(*ask, 1, "ask_key");
  EXPECT_EQ(reply(capture->view, 1), Json({{"id", 1}, {"ok", true}, {"value", "of capture"}}));
  EXPECT_EQ(reply(ask->view, 1), Json({{"id", 1}, {"ok", true}, {"value", "of ask"}}));
  EXPECT_EQ(evaluate(capture->view, "window.received.length"), "1");

  windows_->close("capture");
  ask_for(*ask, 2, "ask_key");
  EXPECT_EQ(reply(ask->view, 2), Json({{"id", 2}, {"ok", true}, {"value", "of ask"}}));
  capture = &open_fixture();
  ask_for(*capture, 3, "capture_key");
  EXPECT_EQ(reply(capture->view, 3), Json({{"id", 3}, {"ok", true}, {"value", "of capture"}}));
  EXPECT_EQ(web_processes().size(), 1u);
}

// A window whose web process dies loads its page again in a new one, and
// its page answers as before.
TEST_F(WindowsBridgeTest, AWindowWhoseWebProcessDiesLoadsItsPageAgain) {
  ASSERT_TRUE(db->set_config("capture_key", "after the crash"));
  OpenWindow& window = open_fixture();
  evaluate(window.view, "window.before = true");
  const auto processes = web_processes();
  ASSERT_EQ(processes.size(), 1u);
  ASSERT_EQ(::kill(processes[0], SIGKILL), 0);
  ASSERT_TRUE(pump_until(
      [&] { return log_.count_starting("[Windows] The web process of window capture crashed; reloading its page"); }));
  ASSERT_TRUE(pump_until([&] {
    return evaluate(window.view, "window.fixtureReady === true && window.before === undefined") == "true";
  }));
  evaluate(window.view, "window.call(1, 'get_config_value', {key: 'capture_key'}), true");
  EXPECT_EQ(reply(window.view, 1), Json({{"id", 1}, {"ok", true}, {"value", "after the crash"}}));
}

TEST_F(WindowsBridgeTest, CommandsAnswerTheAskingPageWithTextIntact) {
  auto& window = open_fixture();
  EXPECT_EQ(evaluate(window.view, "window.__VELMARIN__.label"), "\"capture\"");
  const std::vector<std::pair<std::string, std::string>> values = {
      {"quotes", R"("'`\"\\)"},
      {"tag", "</script><script>window.injected = 1</script>"},
      {"separators", "a\u2028b\u2029c"},
      {"emoji", "caf\u00e9 \U0001F600"},
  };
  int id = 1;
  for (const auto& [key, value] : values) {
    const std::string args = Json{{"key", key}, {"value", value}}.dump();
    evaluate(window.view, "window.call(" + std::to_string(id) + ", 'set_config_value', " + args + "), true");
    ASSERT_TRUE(reply(window.view, id)) << key;
    evaluate(window.view,
             "window.call(" + std::to_string(id + 1) + ", 'get_config_value', {key: '" + key + "'}), true");
    auto answer = reply(window.view, id + 1);
    ASSERT_TRUE(answer) << key;
    EXPECT_EQ((*answer)["ok"], true) << key;
    EXPECT_EQ((*answer)["value"], value) << key;
    id += 2;
  }
  EXPECT_EQ(evaluate(window.view, "window.injected === undefined"), "true");

  // Five megabytes each way: the store refuses a setting that large with
  // its reason, and one it holds already comes back whole.
  evaluate(window.view, "window.call(60, 'set_config_value', {key: 'big', value: 'z'.repeat(5000000)}), true");
  const auto refused = reply(window.view, 60);
  ASSERT_TRUE(refused);
  EXPECT_EQ((*refused)["ok"], false);
  EXPECT_EQ((*refused)["error"].get<std::string>().rfind("The value is too large to store: 5000000 bytes", 0), 0u)
      << (*refused)["error"];
  ASSERT_TRUE(db->set_config("big", std::string(5000000, 'z')));
  evaluate(window.view, "window.call(61, 'get_config_value', {key: 'big'}), true");
  ASSERT_TRUE(
      pump_until([&] { return evaluate(window.view, "(window.reply(61) || {value: ''}).value.length") == "5000000"; }));
}

TEST_F(WindowsBridgeTest, RefusalsAndTheShellsOwnCalls) {
  auto& window = open_fixture();
  evaluate(window.view, "window.call(1, 'no_such_command', {}), true");
  EXPECT_EQ(reply(window.view, 1), Json({{"id", 1}, {"ok", false}, {"error", "Command no_such_command not found"}}));
  evaluate(window.view, "window.call(2, 'shell:nope', {}), true");
  EXPECT_EQ((*reply(window.view, 2))["error"], "Command shell:nope not found");
  evaluate(window.view, "window.post('{\"id\":3,\"cmd\":'), true");
  EXPECT_EQ(reply(window.view, 3), Json({{"id", 3}, {"ok", false}, {"error", "Malformed message"}}));
  evaluate(window.view, "window.call(4, 'shell:app_version', {}), true");
  EXPECT_EQ((*reply(window.view, 4))["value"], "0.1.8");
  evaluate(window.view, "window.call(5, 'shell:copy_text', {text: 'copied \u00e9'}), true");
  ASSERT_TRUE(reply(window.view, 5));
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gchar* copied = gtk_clipboard_wait_for_text(clipboard);
  ASSERT_TRUE(copied);
  EXPECT_STREQ(copied, "copied \u00e9");
  g_free(copied);
  evaluate(window.view,
           "window.call(6, 'shell:open_url', {url: 'https://example.invalid/a'}),"
           "window.call(7, 'shell:open_url', {url: 'file:///etc/passwd'}),"
           "window.call(8, 'shell:open_url', {url: 'javascript:alert(1)'}), true");
  ASSERT_TRUE(reply(window.view, 8));
  EXPECT_EQ(opened_, std::vector<std::string>{"https://example.invalid/a"});
  evaluate(window.view, "window.call(9, 'shell:page_ready', {}), true");
  ASSERT_TRUE(reply(window.view, 9));
  EXPECT_TRUE(window.page_ready);
  evaluate(window.view, "window.call(10, 'shell:relaunch', {}), true");
  ASSERT_TRUE(reply(window.view, 10));
  EXPECT_EQ(relaunches_, 1);
  evaluate(window.view, "window.call(11, 'shell:close', {}), true");
  EXPECT_TRUE(pump_until([&] { return windows_->find("capture") == nullptr; }));
}

TEST_F(WindowsBridgeTest, TheShareCallsAskTheServiceWithoutHoldingTheWindows) {
  velmarin::testing::FakeProvider service;
  ASSERT_TRUE(db->set_config("server_url", service.url()));
  ASSERT_TRUE(db->set_config("device_id", "device-1"));
  auto& window = open_fixture();
  const std::string note = R"({payload: {title: 'Weekly sync', tags: ['team']}})";
  const std::string email = R"({payload: {to: 'a@b.invalid', title: 'Weekly sync', shareUrl: 'http://127.0.0.1/s/1'}})";

  evaluate(window.view, "window.call(1, 'shell:share_create', " + note + "), true");
  EXPECT_EQ(reply(window.view, 1),
            Json({{"id", 1}, {"ok", true}, {"value", {{"shareUrl", service.url() + "/s/fake"}}}}));
  evaluate(window.view, "window.call(2, 'shell:share_email', " + email + "), true");
  EXPECT_EQ(reply(window.view, 2), Json({{"id", 2}, {"ok", true}, {"value", nullptr}}));
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/api/tray/proxy/share");
  EXPECT_EQ(Json::parse(requests[0].body), Json({{"title", "Weekly sync"}, {"tags", {"team"}}}));
  EXPECT_EQ(requests[1].path, "/api/tray/proxy/share/email");
  EXPECT_EQ(requests[1].header("X-Device-Id"), "device-1");

  // Refusals reach the page as the call's error.
  service.set_script({{"routes",
                       {{{"path", "/api/tray/proxy/share*"},
                         {"response", {{"status", 403}, {"json", {{"error", "Quota reached"}}}}}}}}});
  evaluate(window.view, "window.call(3, 'shell:share_create', " + note + "), window.call(4, 'shell:share_email', " +
                            email + "), window.call(5, 'shell:share_create', {}), true");
  EXPECT_EQ(reply(window.view, 3), Json({{"id", 3}, {"ok", false}, {"error", "Quota reached"}}));
  EXPECT_EQ(reply(window.view, 4), Json({{"id", 4}, {"ok", false}, {"error", "Quota reached"}}));
  EXPECT_EQ(reply(window.view, 5), Json({{"id", 5}, {"ok", false}, {"error", "Missing object argument payload"}}));

  // A service that takes its time holds only its own call: the windows keep
  // answering meanwhile. (The held request ends with the fake service.)
  service.set_script({{"routes", {{{"path", "/api/tray/proxy/share"}, {"response", {{"delay_ms", 600000}}}}}}});
  evaluate(window.view, "window.call(6, 'shell:share_create', " + note + "), true");
  ASSERT_TRUE(pump_until([&] { return service.requests().size() == 5; })) << "the held request arrived";
  evaluate(window.view, "window.call(7, 'shell:app_version', {}), true");
  EXPECT_EQ((*reply(window.view, 7))["value"], "0.1.8");
  EXPECT_EQ(evaluate(window.view, "window.reply(6) || null"), "null");
}

TEST_F(WindowsBridgeTest, EventsReachEveryPage) {
  auto& window = open_fixture();
  // Invalid UTF-8 arrives replaced, the rest intact.
  const OrderedJson payload{{"text", "</script>\u2028"}, {"bytes", std::string("x\xff\xfey")}, {"n", 1}};
  for (OpenWindow* open : windows_->all()) bridge_->send(open->id, event_message("meeting_started", payload));
  ASSERT_TRUE(pump_until([&] { return evaluate(window.view, "window.received.length") == "1"; }));
  EXPECT_EQ(Json::parse(*evaluate(window.view, "window.received[0]")),
            Json({{"event", "meeting_started"},
                  {"payload", {{"text", "</script>\u2028"}, {"bytes", "x\uFFFD\uFFFDy"}, {"n", 1}}}}));
}

TEST_F(WindowsBridgeTest, TheMainPageGetsItsNavigateOnceReady) {
  auto& capture = open_fixture();
  bridge_->keep_for_main_windows("screen_permission_needed", OrderedJson{{"reason", "r"}});
  windows_->create_main_window();
  OpenWindow* main = windows_->find("main");
  ASSERT_TRUE(pump_until([&] { return evaluate(main->view, "window.fixtureReady === true") == "true"; }));
  bridge_->emit_to_pages("navigate", OrderedJson{{"path", "/transcripts"}});
  bridge_->emit_to_pages("navigate", OrderedJson{{"path", "/memories/m1"}});
  bridge_->emit_to_pages("meeting_started", OrderedJson::object());
  ASSERT_TRUE(pump_until([&] { return evaluate(main->view, "window.received.length") == "1"; }));
  EXPECT_EQ(evaluate(main->view, "window.received[0].event"), "\"meeting_started\"");
  ASSERT_TRUE(pump_until([&] { return evaluate(capture.view, "window.received.length") == "3"; }))
      << "other windows get every event at once";

  evaluate(main->view, "window.call(1, 'shell:page_ready', {}), true");
  ASSERT_TRUE(pump_until([&] { return evaluate(main->view, "window.received.length") == "4"; }));
  pump_for(300ms);
  EXPECT_EQ(Json::parse(*evaluate(main->view, "window.received.slice(1)")),
            Json::parse(R"([{"id":1,"ok":true,"value":null},
                            {"event":"screen_permission_needed","payload":{"reason":"r"}},
                            {"event":"navigate","payload":{"path":"/memories/m1"}}])"));
  bridge_->emit_to_pages("navigate", OrderedJson{{"path", "/search"}});
  ASSERT_TRUE(pump_until([&] { return evaluate(main->view, "window.received.length") == "5"; }))
      << "once ready, navigate is sent at once";
}

TEST_F(WindowsBridgeTest, PolicyServingAndLinks) {
  auto& window = open_fixture();
  EXPECT_EQ(evaluate(window.view, "window.inlineRan === undefined"), "true") << "inline scripts stay dead";
  evaluate(window.view,
           "fetch('/assets/missing.js').then(r => window.missing = r.status),"
           "fetch('/index.html').then(r => window.policy = r.headers.get('content-security-policy')), true");
  ASSERT_TRUE(pump_until([&] { return evaluate(window.view, "window.policy !== undefined") == "true"; }));
  EXPECT_EQ(evaluate(window.view, "window.missing"), "404");
  EXPECT_EQ(evaluate(window.view, "window.policy"), Json(std::string(kContentSecurityPolicy)).dump());

  evaluate(window.view,
           "['https', 'mail', 'file', 'js', 'popup'].forEach(id => document.getElementById(id).click()), true");
  ASSERT_TRUE(pump_until([&] { return opened_.size() >= 3; }));
  pump_for(500ms);
  EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.invalid/page", "mailto:someone@example.invalid",
                                               "https://example.invalid/new"}));
  EXPECT_EQ(evaluate(window.view, "window.jsRan === undefined"), "true");
  EXPECT_EQ(evaluate(window.view, "location.href"), "\"velmarin-app://app/\"") << "the page never left";
}

// The app's windows are no browser: a right click offers only editing, and
// the reload keys reload nothing (WebKit binds none; this keeps it so). The
// menus are read as WebKit would show them.
TEST_F(WindowsBridgeTest, NoBrowserMenusOrReloadKeys) {
  auto& window = open_fixture();
  auto& screen = Screen::get();
  struct Menus {
    std::vector<std::vector<std::string>> shown;
  } menus;
  g_signal_connect(window.view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer data) -> gboolean {
                     std::vector<std::string> labels;
                     for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
                       auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
                       G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                       GtkAction* action = webkit_context_menu_item_get_action(entry);
                       labels.emplace_back(action ? gtk_action_get_label(action) : "---");
                       G_GNUC_END_IGNORE_DEPRECATIONS
                     }
                     static_cast<Menus*>(data)->shown.push_back(labels);
                     // Looked at, not shown; an empty one goes on to WebKit,
                     // which shows none.
                     return !labels.empty();
                   }),
                   &menus);
  int loads = 0;
  g_signal_connect(window.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     if (event == WEBKIT_LOAD_STARTED) ++*static_cast<int*>(data);
                   }),
                   &loads);
  const Window xid = Screen::xid(window.window);
  ASSERT_TRUE(pump_until([&] { return screen.active_window() == xid; }));
  const auto origin = screen.geometry(xid);
  const auto centre_of = [&](const std::string& id) {
    const auto box =
        Json::parse(*evaluate(window.view, "(() => { const b = document.getElementById('" + id +
                                               "').getBoundingClientRect();"
                                               " return [Math.round(b.x + 20), Math.round(b.y + b.height / 2)]; })()"));
    return std::pair{origin.x + box[0].get<int>(), origin.y + box[1].get<int>()};
  };
  const auto right_click = [&](std::pair<int, int> at) {
    screen.keys({"mousemove", std::to_string(at.first), std::to_string(at.second), "click", "3"});
  };
  // Clicks apart in time are not read as double clicks.
  g_object_set(gtk_settings_get_default(), "gtk-double-click-time", 1, nullptr);
  const auto menu_for = [&](std::pair<int, int> at) {
    const std::size_t before = menus.shown.size();
    right_click(at);
    return pump_until([&] { return menus.shown.size() > before; }, 20s) ? menus.shown.back()
                                                                        : std::vector<std::string>{"no menu"};
  };
  evaluate(window.view, "getSelection().selectAllChildren(document.getElementById('words')), true");
  EXPECT_EQ(menu_for(centre_of("words")), std::vector<std::string>{"_Copy"});
  EXPECT_EQ(menu_for(centre_of("field")), (std::vector<std::string>{"Cu_t", "_Copy", "_Paste", "Select _All"}));
  // The plain page offers nothing (WebKit shows no empty menu), and a later
  // right click still opens the field's menu.
  EXPECT_EQ(menu_for({origin.x + origin.width - 10, origin.y + origin.height - 10}), std::vector<std::string>{});
  EXPECT_EQ(menu_for(centre_of("field")), (std::vector<std::string>{"Cu_t", "_Copy", "_Paste", "Select _All"}));

  evaluate(window.view, "(window.stillHere = true)");
  for (const char* key : {"F5", "ctrl+r", "ctrl+shift+r", "ctrl+F5"}) screen.keys({"key", key});
  // Typed after the keys, so they have been handled once it shows.
  evaluate(window.view, "document.getElementById('field').focus(), true");
  screen.keys({"type", "x"});
  ASSERT_TRUE(pump_until([&] {
    return loads > 0 ||
           evaluate(window.view, "document.getElementById('field').value").value_or("").find('x') != std::string::npos;
  }));
  EXPECT_EQ(loads, 0);
  EXPECT_EQ(evaluate(window.view, "window.stillHere === true"), "true");
}

// One CARDINAL or WINDOW property of an X window; none when unset.
std::optional<unsigned long> number_property(Window window, const char* name, Atom type) {
  Display* x = Screen::get().display();
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<unsigned long> value;
  if (XGetWindowProperty(x, window, XInternAtom(x, name, False), 0, 1, False, type, &actual, &format, &count, &after,
                         &data) == Success &&
      data) {
    if (count == 1) value = *reinterpret_cast<unsigned long*>(data);
    XFree(data);
  }
  return value;
}

// The time a window was last used by its user, as the window manager reads
// it: on the window, or on the one it names for it where the window
// manager supports that.
std::optional<unsigned long> user_time(GtkWindow* window) {
  const Window xid = Screen::xid(window);
  if (const auto holder = number_property(xid, "_NET_WM_USER_TIME_WINDOW", XA_WINDOW)) {
    if (auto time = number_property(*holder, "_NET_WM_USER_TIME", XA_CARDINAL)) return time;
  }
  return number_property(xid, "_NET_WM_USER_TIME", XA_CARDINAL);
}

// A window asked for without an event time of its own (a tray menu's
// choice arrives over D-Bus) is presented with the X server's time now: a
// window manager that prevents focus stealing weighs it as the user's
// latest act, not as an old one. A launch's startup id brings its launch
// time to the window it opens, once.
TEST_F(WindowsBridgeTest, WindowsAskedForWithoutAnEventTimeTakeTheServersTimeNow) {
  GtkWidget* clock = gtk_invisible_new();
  gtk_widget_realize(clock);
  GdkWindow* clock_window = gtk_widget_get_window(clock);
  gdk_window_set_events(clock_window,
                        static_cast<GdkEventMask>(gdk_window_get_events(clock_window) | GDK_PROPERTY_CHANGE_MASK));
  const guint32 before = gdk_x11_get_server_time(clock_window);
  gtk_widget_destroy(clock);

  windows_->set_user_time(GDK_CURRENT_TIME);
  windows_->create_window(quick_capture_layout());
  std::optional<unsigned long> capture;
  ASSERT_TRUE(pump_until([&] { return (capture = user_time(windows_->find("capture")->window)).has_value(); }));
  EXPECT_GE(*capture, before);

  windows_->set_startup_id("launcher-1_TIME4242");
  windows_->create_window(ask_layout());
  GtkWindow* ask = windows_->find("ask")->window;
  EXPECT_TRUE(pump_until([&] { return user_time(ask) == 4242u; })) << user_time(ask).value_or(0);

  windows_->create_window(settings_layout());
  std::optional<unsigned long> settings;
  ASSERT_TRUE(pump_until([&] { return (settings = user_time(windows_->find("settings")->window)).has_value(); }));
  EXPECT_GE(*settings, before) << "the launch's time went with its own window";
}

TEST_F(WindowsBridgeTest, OutsideLinksReachTheSystemBrowser) {
  const auto opened = sandbox() / "opened";
  const auto browser = sandbox() / "browser";
  std::ofstream(browser) << "#!/bin/sh\necho \"$1\" >> '" << opened.string() << "'\n";
  std::filesystem::permissions(browser, std::filesystem::perms::owner_all);
  std::filesystem::create_directories(sandbox() / "data-dirs");
  // No desktop's handler registered: xdg-open falls back to $BROWSER.
  environment.set("BROWSER", browser.string());
  environment.set("XDG_DATA_DIRS", (sandbox() / "data-dirs").string());
  environment.set("XDG_DATA_HOME", (sandbox() / "data").string());
  open_with_system_handler("https://example.invalid/from-app?a=1&b=2");
  std::string text;
  EXPECT_TRUE(pump_until([&] {
    std::ifstream in(opened);
    text.assign(std::istreambuf_iterator<char>(in), {});
    return !text.empty();
  }));
  EXPECT_EQ(text, "https://example.invalid/from-app?a=1&b=2\n");
}

TEST_F(WindowsBridgeTest, BlobDownloadsLandUnderANewName) {
  auto& window = open_fixture();
  const auto downloads = sandbox() / "Downloads";
  std::filesystem::create_directories(downloads);
  std::ofstream(downloads / "board.txt") << "older";
  evaluate(window.view,
           "(() => { const a = document.createElement('a');"
           " a.href = URL.createObjectURL(new Blob(['board contents'], {type: 'text/plain'}));"
           " a.download = 'board.txt'; document.body.appendChild(a); a.click(); })(), true");
  const auto landed = downloads / "board (2).txt";
  ASSERT_TRUE(pump_until([&] {
    std::error_code ignored;
    return std::filesystem::file_size(landed, ignored) == 14;
  }));
  std::ifstream older(downloads / "board.txt");
  std::string kept((std::istreambuf_iterator<char>(older)), {});
  EXPECT_EQ(kept, "older");
}

TEST_F(WindowsBridgeTest, MessagesFromOffTheAppAreDropped) {
  auto& window = open_fixture();
  webkit_web_view_load_uri(window.view, "about:blank");
  ASSERT_TRUE(pump_until([&] { return evaluate(window.view, "location.href") == "\"about:blank\""; }));
  evaluate(window.view,
           "window.webkit.messageHandlers.velmarin.postMessage(JSON.stringify({id: 1, cmd: 'shell:close'})), true");
  ASSERT_TRUE(pump_until([&] { return log_.contains("[Bridge] Dropped message from about:blank"); }));
  EXPECT_TRUE(windows_->find("capture")) << "the call was not run";
}

TEST_F(WindowsBridgeTest, WindowsAsTheWindowManagerSeesThem) {
  auto& screen = Screen::get();
  windows_->create_main_window();
  OpenWindow* main = windows_->find("main");
  ASSERT_TRUE(main);
  ASSERT_TRUE(pump_until(
      [&] { return screen.active_window() != 0 && screen.geometry(Screen::xid(main->window)).width == 1200; }));
  const auto main_geometry = screen.geometry(Screen::xid(main->window));
  EXPECT_EQ(main_geometry.height, 800);
  auto main_state = screen.net_wm_state(Screen::xid(main->window));
  EXPECT_EQ(std::count(main_state.begin(), main_state.end(), "_NET_WM_STATE_SKIP_TASKBAR"), 0);

  windows_->create_window(quick_capture_layout());
  windows_->create_window(quick_capture_layout());
  EXPECT_EQ(windows_->all().size(), 2u) << "Quick Capture twice is one window";
  OpenWindow* capture = windows_->find("capture");
  const Window capture_xid = Screen::xid(capture->window);
  ASSERT_TRUE(pump_until([&] { return screen.active_window() == capture_xid; }));
  const auto capture_geometry = screen.geometry(capture_xid);
  EXPECT_EQ(capture_geometry.width, 480);
  EXPECT_EQ(capture_geometry.height, 320);
  ASSERT_TRUE(pump_until([&] {
    const auto state = screen.net_wm_state(capture_xid);
    return std::count(state.begin(), state.end(), "_NET_WM_STATE_ABOVE") == 1 &&
           std::count(state.begin(), state.end(), "_NET_WM_STATE_SKIP_TASKBAR") == 1;
  }));
  // The page's red background, where the window is.
  ASSERT_TRUE(pump_until([&] { return evaluate(capture->view, "window.fixtureReady === true") == "true"; }));
  ASSERT_TRUE(pump_until([&] { return screen.pixel(capture_geometry.x + 240, capture_geometry.y + 300) == 0xFF0000; }))
      << std::hex << screen.pixel(capture_geometry.x + 240, capture_geometry.y + 300);

  // The popup leaves the focus where it was.
  windows_->create_ambient_popup("/?data=%7B%7D");
  OpenWindow* popup = windows_->find("ambient");
  ASSERT_TRUE(popup);
  const Window popup_xid = Screen::xid(popup->window);
  ASSERT_TRUE(pump_until([&] { return screen.geometry(popup_xid).width == 340; }));
  pump_for(300ms);
  EXPECT_EQ(screen.active_window(), capture_xid);
  const auto popup_geometry = screen.geometry(popup_xid);
  EXPECT_EQ(std::tie(popup_geometry.x, popup_geometry.y, popup_geometry.height),
            std::make_tuple(1600 - 356, 1000 - 316, 260));
  ASSERT_TRUE(pump_until([&] { return evaluate(popup->view, "window.fixtureReady === true") == "true"; }));
  EXPECT_EQ(evaluate(popup->view, "window.__VELMARIN__.label"), "\"ambient\"");
  EXPECT_EQ(evaluate(popup->view, "location.search"), "\"?data=%7B%7D\"");

  // A new popup replaces the open one.
  windows_->create_ambient_popup("/?data=2");
  EXPECT_NE(windows_->find("ambient")->id, 0u);
  EXPECT_EQ(windows_->all().size(), 3u);

  windows_->open_meeting_indicator();
  OpenWindow* indicator = windows_->find("meeting-indicator");
  ASSERT_TRUE(indicator);
  const Window indicator_xid = Screen::xid(indicator->window);
  ASSERT_TRUE(pump_until([&] {
    const auto geometry = screen.geometry(indicator_xid);
    return geometry.x == 1600 - 240 && geometry.y == 32 && geometry.width == 220 && geometry.height == 48;
  }));
  ASSERT_TRUE(pump_until([&] { return screen.active_window() == indicator_xid; }));
  if (const char* build = std::getenv("VELMARIN_BUILD_DIR")) {
    pump_for(500ms);
    screen.save_screenshot(std::string(build) + "/shell-windows.png");
  }
}

// A primary monitor that does not start at the screen's top-left corner
// (one to its left or above it): the popup, the meeting summary and the
// indicator are placed on it, not on the screen's corner.
TEST_F(WindowsBridgeTest, PlacedWindowsGoOnThePrimaryMonitorWhereverItLies) {
  auto& screen = Screen::get();
  const PrimaryMonitorAt primary(screen.display(), {400, 100, 800, 800});
  // Where the window's frame (the window manager's decorations and all)
  // has its top-left corner.
  const auto placed_at = [&](std::string_view label, int x, int y) {
    OpenWindow* window = windows_->find(label);
    if (!window) return false;
    GdkRectangle frame{};
    const bool placed = pump_until([&] {
      gdk_window_get_frame_extents(gtk_widget_get_window(GTK_WIDGET(window->window)), &frame);
      return frame.x == x && frame.y == y;
    });
    EXPECT_TRUE(placed) << label << " at " << frame.x << ", " << frame.y;
    return placed;
  };

  windows_->create_ambient_popup("/?data=%7B%7D");
  EXPECT_TRUE(placed_at(kAmbientLabel, 400 + 800 - 340 - 16, 100 + 800 - 260 - 16 - 40));
  windows_->create_meeting_result_window("/?data=%7B%7D");
  EXPECT_TRUE(placed_at(kMeetingResultLabel, 400 + (800 - 420) / 2, 100 + (800 - 480) / 2));
  windows_->open_meeting_indicator();
  EXPECT_TRUE(placed_at(kMeetingIndicatorLabel, 400 + 800 - 240, 100 + 32));
  if (const char* build = std::getenv("VELMARIN_BUILD_DIR")) {
    const auto folder = std::filesystem::path(build) / "desktop-screenshots";
    std::filesystem::create_directories(folder);
    for (const auto label : {kAmbientLabel, kMeetingResultLabel, kMeetingIndicatorLabel}) {
      OpenWindow* window = windows_->find(label);
      ASSERT_TRUE(window);
      ASSERT_TRUE(pump_until([&] { return evaluate(window->view, "window.fixtureReady === true") == "true"; }));
    }
    pump_for(300ms);
    screen.save_screenshot((folder / "placed-on-a-primary-monitor-at-400-100.png").string());
  }
}

}  // namespace
}  // namespace velmarin::shell
