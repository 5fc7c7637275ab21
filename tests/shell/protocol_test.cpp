// The bridge's wire form, the window rules and the serving table, without
// a display.

#include <gtest/gtest.h>

#include "shell/bridge_protocol.h"
#include "shell/shortcuts.h"
#include "shell/tray.h"
#include "shell/window_host.h"
#include "shell/window_layouts.h"

namespace velmarin::shell {
namespace {

TEST(BridgeMessage, ReadsCallsAndRefusesTheRest) {
  auto call = read_bridge_message(R"({"id":7,"cmd":"get_records","args":{"limit":5}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->id, 7);
  EXPECT_EQ(call->command, "get_records");
  EXPECT_EQ(call->args, Json({{"limit", 5}}));

  auto without_args = read_bridge_message(R"({"id":"a","cmd":"shell:page_ready"})");
  ASSERT_TRUE(without_args);
  EXPECT_EQ(without_args->args, Json::object());

  for (const std::string text :
       {"", "[]", "{", R"({"cmd":"x"})", R"({"id":1})", R"({"id":1,"cmd":5})", "null", "\"text\""}) {
    auto refused = read_bridge_message(text);
    ASSERT_FALSE(refused) << text;
    EXPECT_EQ(refused.error(), "Malformed message");
  }
}

TEST(BridgeMessage, OverTheLimitIsRefusedUnread) {
  std::string text = R"({"id":3,"cmd":"save_board","args":{"nodes":")";
  text.append(kMaxMessageBytes, 'x');
  text += "\"}}";
  auto refused = read_bridge_message(text);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Malformed message");
  EXPECT_EQ(leading_message_id(text), Json(3));
}

// A board at the store's limit, written by the page in the worst way (every
// byte of its nodes' text a quote, each of which gains a backslash in the
// message), is still taken.
TEST(BridgeMessage, ABoardAtTheStoresLimitFits) {
  const Json message{{"id", 4},
                     {"cmd", "save_board"},
                     {"args", {{"params", {{"board_id", "b"}, {"nodes", std::string(kMaxBoardStateBytes, '"')}}}}}};
  const std::string text = message.dump();
  ASSERT_GT(text.size(), 2 * kMaxBoardStateBytes);
  auto call = read_bridge_message(text);
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->args["params"]["nodes"].get<std::string>().size(), kMaxBoardStateBytes);
}

// A page's message crosses to the desktop as it was posted, on one line:
// the line breaks between its tokens become blanks, those inside its texts
// stay escaped.
TEST(BridgeMessage, ACallLineCarriesTheMessageAsPosted) {
  const std::string posted = "{\n  \"id\": 9,\n  \"cmd\": \"create_record\",\r\n  \"args\": {\"text\": \"two\\nlines\"}\n}";
  const std::string line = call_line(posted, 12);
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  auto parsed = parse_json(line);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(*parsed, Json({{"call", {{"id", 9}, {"cmd", "create_record"}, {"args", {{"text", "two\nlines"}}}}},
                           {"window", 12}}));
  auto call = read_bridge_call((*parsed)["call"]);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "create_record");
}

// A reply crosses to the windows on one line; one longer than they take
// becomes an error the page can show.
TEST(BridgeReply, ALineLongerThanTheWindowsTakeBecomesAnError) {
  const OrderedJson reply = success_reply(Json("k7"), OrderedJson{{"text", std::string(200, 'r')}});
  const std::string whole = reply_line(3, reply, 1000);
  EXPECT_EQ(whole, "{\"reply\":3,\"message\":" + to_compact(reply) + "}");
  EXPECT_EQ(reply_line(3, reply, whole.size()), whole);
  EXPECT_EQ(reply_line(3, reply, whole.size() - 1),
            R"({"reply":3,"message":{"id":"k7","ok":false,"error":"The answer is too large to show"}})");
}

TEST(BridgeMessage, LeadingIdOfAnUnreadableMessage) {
  EXPECT_EQ(leading_message_id(R"({"id":42,"cmd":)"), Json(42));
  EXPECT_EQ(leading_message_id(R"({"id":"k1","cm)"), Json("k1"));
  EXPECT_FALSE(leading_message_id(R"({"cmd":"x","id":1})"));
  EXPECT_FALSE(leading_message_id("garbage"));
}

TEST(BridgeReply, ScriptEscapesEverythingThatCouldEndIt) {
  OrderedJson value = OrderedJson::object();
  value["quote"] = "\"'`";
  value["tag"] = "</script><script>alert(1)</script>";
  value["separator"] = "a\u2028b\u2029c";
  value["invalid"] = std::string("x\xff\xfey");
  value["accent"] = "caf\u00e9 \U0001F600";
  const std::string script = receive_script(success_reply(Json(1), value));
  EXPECT_TRUE(script.starts_with("window.__velmarinReceive({\"id\":1,\"ok\":true,\"value\":{")) << script;
  EXPECT_TRUE(script.ends_with(");"));
  for (unsigned char c : script) EXPECT_LT(c, 0x80) << "non-ASCII byte in " << script;
  EXPECT_NE(script.find("\\u2028"), std::string::npos);
  EXPECT_NE(script.find("\\ufffd"), std::string::npos);
  EXPECT_NE(script.find("\\ud83d\\ude00"), std::string::npos);
}

TEST(BridgeReply, Forms) {
  EXPECT_EQ(receive_script(error_reply(Json("a"), "Command x not found")),
            R"(window.__velmarinReceive({"id":"a","ok":false,"error":"Command x not found"});)");
  EXPECT_EQ(receive_script(event_message("navigate", OrderedJson{{"path", "/transcripts"}})),
            R"(window.__velmarinReceive({"event":"navigate","payload":{"path":"/transcripts"}});)");
  EXPECT_EQ(window_identity_script("meeting-result", "dark"),
            R"(window.__VELMARIN__ = {"label":"meeting-result","theme":"dark"};)");
  EXPECT_EQ(window_identity_script("capture", "light", corners_name(PanelCorners::square)),
            R"(window.__VELMARIN__ = {"label":"capture","theme":"light","corners":"square"};)");
}

TEST(WindowPlaces, PrimaryMonitorTable) {
  struct Case {
    std::optional<Monitor> monitor;
    Point popup;
    Point summary;
  };
  const Case cases[] = {
      {Monitor{2880, 1800, 2}, {1084, 584}, {510, 210}},
      {Monitor{1920, 1080, 1}, {1564, 764}, {750, 300}},
      {Monitor{1024, 768, 1}, {668, 452}, {302, 144}},
      // A primary monitor right of another one, and one whose work area
      // begins below a top panel.
      {Monitor{1920, 1080, 1, 1280, 0}, {2844, 764}, {2030, 300}},
      {Monitor{2880, 1728, 2, 1440, 36}, {2524, 584}, {1950, 228}},
      {std::nullopt, {1200, 600}, {400, 200}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ambient_popup_position(c.monitor), c.popup);
    EXPECT_EQ(meeting_result_position(c.monitor), c.summary);
  }
  EXPECT_EQ(meeting_indicator_position({2880, 1800, 2}), (Point{1200, 32}));
  EXPECT_EQ(meeting_indicator_position({1024, 768, 1}), (Point{784, 32}));
  EXPECT_EQ(meeting_indicator_position({1920, 1048, 1, 1280, 32}), (Point{2960, 64}));
}

TEST(WindowLayouts, SizesAndProperties) {
  const auto main = main_window_layout();
  EXPECT_EQ(main.title, "Velmarin");
  EXPECT_EQ(main.width, 1200);
  EXPECT_EQ(main.height, 800);
  EXPECT_EQ(main.min_width, 800);
  EXPECT_EQ(main.min_height, 500);
  EXPECT_TRUE(main.resizable && main.decorated && main.in_taskbar && !main.keep_above);

  for (const auto& [layout, title, width, height] :
       {std::tuple{quick_capture_layout(), "Quick Capture", 480, 320}, std::tuple{ask_layout(), "Ask AI", 480, 400},
        std::tuple{settings_layout(), "Settings", 400, 360}}) {
    EXPECT_EQ(layout.title, title);
    EXPECT_EQ(layout.width, width);
    EXPECT_EQ(layout.height, height);
    EXPECT_TRUE(!layout.resizable && !layout.decorated && layout.keep_above && !layout.in_taskbar) << title;
  }
  const auto popup = ambient_popup_layout("/?data=x");
  EXPECT_FALSE(popup.takes_focus);
  EXPECT_EQ(popup.url, "/?data=x");
  EXPECT_EQ(meeting_result_layout("/").title, "Meeting Summary \u2014 Velmarin");
  const auto indicator = meeting_indicator_layout();
  EXPECT_EQ(indicator.title, "Meeting");
  EXPECT_EQ(indicator.width, 220);
  EXPECT_EQ(indicator.height, 48);
  EXPECT_TRUE(indicator.keep_above && indicator.takes_focus && !indicator.resizable && !indicator.decorated);
}

TEST(MeetingResultUrl, PayloadTextEncodedByteByByte) {
  EXPECT_EQ(meeting_result_url(R"({"title":"Plan"})"), "/?data=%7B%22title%22%3A%22Plan%22%7D");
  EXPECT_EQ(meeting_result_url("{\"title\":\"caf\u00e9 grew 20%\"}"),
            "/?data=%7B%22title%22%3A%22caf%C3%A9%20grew%2020%25%22%7D");
  EXPECT_EQ(meeting_result_url("42"), "/?data=42");
  EXPECT_EQ(meeting_result_url("[1]"), "/?data=%5B1%5D");
  EXPECT_FALSE(meeting_result_url("{not json"));
  EXPECT_FALSE(meeting_result_url(""));
}

TEST(TrayAndShortcuts, EntriesInOrder) {
  std::vector<std::string> lines;
  for (const auto& entry : tray_menu()) lines.push_back(entry.id.empty() ? "---" : entry.id + "=" + entry.label);
  EXPECT_EQ(lines, (std::vector<std::string>{"open_main=Open Velmarin  Super+Shift+O", "---", "capture=Quick Capture",
                                             "save_selection=Save Selection  Super+Shift+S", "ask=Ask AI",
                                             "meeting=Start Meeting  Super+Shift+M", "meeting_notes=Transcripts", "---",
                                             "settings=Settings", "---", "quit=Quit Velmarin"}));
  std::vector<std::string> keys;
  for (const auto& shortcut : global_shortcuts())
    keys.push_back(shortcut.key_name + " " + shortcut.label + " " + shortcut.action);
  EXPECT_EQ(keys, (std::vector<std::string>{"AD04 Super+Shift+R capture", "AC02 Super+Shift+S save_selection",
                                            "AC01 Super+Shift+A ask", "AD09 Super+Shift+O open_main",
                                            "AB07 Super+Shift+M meeting"}));
}

}  // namespace
}  // namespace velmarin::shell
