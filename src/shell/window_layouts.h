#pragma once
// Every window the desktop opens, as data: label, title, address, size and
// properties, and where the placed ones go on the primary monitor. The GTK
// side (windows.h) builds windows from these; the rules are tested here
// without a display.

#include <optional>
#include <string>
#include <string_view>

namespace velmarin::shell {

inline constexpr std::string_view kMainLabel = "main";
inline constexpr std::string_view kAmbientLabel = "ambient";
inline constexpr std::string_view kMeetingResultLabel = "meeting-result";
inline constexpr std::string_view kMeetingIndicatorLabel = "meeting-indicator";

enum class Placement { centred, placed, top_right_of_monitor };

// The colour theme of the pages (the store's "theme": "dark", else light).
// A window opens in it: its first frame is the page's background colour,
// before the page has loaded.
enum class Theme { light, dark };
Theme theme_named(std::string_view stored);
std::string_view theme_name(Theme theme);
// The pages' background colour as #rrggbb (hsl(224 71% 4%) in the dark).
std::string_view page_background(Theme theme);
// The colour of a window's first frames, before its page paints, as
// #rrggbb: what its view shows first. The main window follows the theme;
// the small windows, the popup and the meeting summary show a white panel
// in either theme, and the meeting indicator its dark pill.
std::string_view first_frame_colour(std::string_view label, Theme theme);

// How a frameless window's page draws the corners of its panel: rounded
// where the window is see-through, so they show what lies behind it; square
// where it is opaque, so no wedge of the page's background shows in them.
// Framed windows draw no panel of their own (none).
enum class PanelCorners { none, rounded, square };
// "rounded", "square", or empty for none.
std::string_view corners_name(PanelCorners corners);

struct WindowLayout {
  std::string label;
  std::string title;
  std::string url;
  int width = 0;  // inner size in logical points
  int height = 0;
  int min_width = 0;  // 0: no minimum
  int min_height = 0;
  bool resizable = false;
  bool decorated = false;
  bool keep_above = false;
  bool takes_focus = true;  // false: neither the window nor its view takes focus
  bool in_taskbar = false;
  Placement placement = Placement::centred;
};

WindowLayout main_window_layout();
// The small single-purpose windows: Quick Capture, Ask AI, Settings.
WindowLayout small_window_layout(std::string label, std::string title, std::string url, int width, int height);
WindowLayout ambient_popup_layout(std::string url);
WindowLayout meeting_result_layout(std::string url);
WindowLayout meeting_indicator_layout();

// The small windows the tray and the shortcuts open.
WindowLayout quick_capture_layout();
WindowLayout ask_layout();
WindowLayout settings_layout();

// The area of a monitor that windows are placed in (its work area, without
// the desktop's panels): its size in physical pixels, its scale factor and
// its top-left corner in logical points on the whole screen.
struct Monitor {
  int width = 0;
  int height = 0;
  double scale = 1;
  int x = 0;
  int y = 0;
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// Positions in logical points on the whole screen: on the monitor's area,
// wherever that lies.
Point ambient_popup_position(const std::optional<Monitor>& primary);
Point meeting_result_position(const std::optional<Monitor>& primary);
Point meeting_indicator_position(const Monitor& monitor);

// The meeting summary's address for a "meeting_result" payload: "/?data="
// and the payload text percent-encoded byte by byte, exactly as received.
// None when the text is not JSON.
std::optional<std::string> meeting_result_url(std::string_view payload);

}  // namespace velmarin::shell
