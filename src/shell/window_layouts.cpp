#include "shell/window_layouts.h"

#include "core/http.h"
#include "core/json.h"

namespace velmarin::shell {
namespace {

constexpr int kPopupWidth = 340;
constexpr int kPopupHeight = 260;
constexpr int kPopupMargin = 16;
// The popup keeps clear of a bottom panel.
constexpr int kPopupPanelAllowance = 40;
constexpr Point kPopupFallback{1200, 600};

constexpr int kSummaryWidth = 420;
constexpr int kSummaryHeight = 480;
constexpr Point kSummaryFallback{400, 200};

constexpr int kIndicatorWidth = 220;
constexpr int kIndicatorHeight = 48;
// From the monitor's right edge to the indicator's left edge; leaves 20
// points of margin.
constexpr int kIndicatorRightOffset = 240;
constexpr int kIndicatorTop = 32;

double logical_width(const Monitor& monitor) { return monitor.width / monitor.scale; }
double logical_height(const Monitor& monitor) { return monitor.height / monitor.scale; }

}  // namespace

Theme theme_named(std::string_view stored) { return stored == "dark" ? Theme::dark : Theme::light; }

std::string_view theme_name(Theme theme) { return theme == Theme::dark ? "dark" : "light"; }

std::string_view page_background(Theme theme) { return theme == Theme::dark ? "#030712" : "#ffffff"; }

std::string_view first_frame_colour(std::string_view label, Theme theme) {
  if (label == kMeetingIndicatorLabel) return "#111827";
  constexpr std::string_view kWhitePanels[] = {"capture", "ask", "settings", kAmbientLabel, kMeetingResultLabel};
  for (const std::string_view white_panel : kWhitePanels) {
    if (label == white_panel) return "#ffffff";
  }
  return page_background(theme);
}

std::string_view corners_name(PanelCorners corners) {
  switch (corners) {
    case PanelCorners::rounded: return "rounded";
    case PanelCorners::square: return "square";
    case PanelCorners::none: break;
  }
  return "";
}

WindowLayout main_window_layout() {
  return {.label = std::string(kMainLabel),
          .title = "Velmarin",
          .url = "/",
          .width = 1200,
          .height = 800,
          .min_width = 800,
          .min_height = 500,
          .resizable = true,
          .decorated = true,
          .in_taskbar = true};
}

WindowLayout small_window_layout(std::string label, std::string title, std::string url, int width, int height) {
  return {.label = std::move(label),
          .title = std::move(title),
          .url = std::move(url),
          .width = width,
          .height = height,
          .keep_above = true};
}

WindowLayout quick_capture_layout() { return small_window_layout("capture", "Quick Capture", "/", 480, 320); }
WindowLayout ask_layout() { return small_window_layout("ask", "Ask AI", "/", 480, 400); }
WindowLayout settings_layout() { return small_window_layout("settings", "Settings", "/", 400, 360); }

WindowLayout ambient_popup_layout(std::string url) {
  return {.label = std::string(kAmbientLabel),
          .title = "Velmarin",
          .url = std::move(url),
          .width = kPopupWidth,
          .height = kPopupHeight,
          .keep_above = true,
          .takes_focus = false,
          .placement = Placement::placed};
}

WindowLayout meeting_result_layout(std::string url) {
  return {.label = std::string(kMeetingResultLabel),
          .title = "Meeting Summary \u2014 Velmarin",
          .url = std::move(url),
          .width = kSummaryWidth,
          .height = kSummaryHeight,
          .resizable = true,
          .decorated = true,
          .keep_above = true,
          .placement = Placement::placed};
}

WindowLayout meeting_indicator_layout() {
  return {.label = std::string(kMeetingIndicatorLabel),
          .title = "Meeting",
          .url = "/",
          .width = kIndicatorWidth,
          .height = kIndicatorHeight,
          .keep_above = true,
          .placement = Placement::top_right_of_monitor};
}

Point ambient_popup_position(const std::optional<Monitor>& primary) {
  if (!primary || primary->scale <= 0) return kPopupFallback;
  return {primary->x + static_cast<int>(logical_width(*primary) - kPopupWidth - kPopupMargin),
          primary->y + static_cast<int>(logical_height(*primary) - kPopupHeight - kPopupMargin - kPopupPanelAllowance)};
}

Point meeting_result_position(const std::optional<Monitor>& primary) {
  if (!primary || primary->scale <= 0) return kSummaryFallback;
  return {primary->x + static_cast<int>((logical_width(*primary) - kSummaryWidth) / 2),
          primary->y + static_cast<int>((logical_height(*primary) - kSummaryHeight) / 2)};
}

Point meeting_indicator_position(const Monitor& monitor) {
  return {monitor.x + static_cast<int>(logical_width(monitor) - kIndicatorRightOffset), monitor.y + kIndicatorTop};
}

std::optional<std::string> meeting_result_url(std::string_view payload) {
  if (!parse_json(payload)) return std::nullopt;
  return "/?data=" + http::percent_encode(payload);
}

}  // namespace velmarin::shell
