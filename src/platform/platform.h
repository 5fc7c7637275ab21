#pragma once
// The desktop bridge the capture sources call: the frontmost application,
// the clipboard and the primary selection, permissions, the helper that
// reads the screen, and the window calls the shell makes. One Linux (X11)
// implementation lives in platform/linux; tests substitute a fake
// DesktopBridge where the capture loop takes one.
//
// Every function may be called from any thread unless it says otherwise.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.h"
#include "core/json.h"
#include "core/result.h"

namespace velmarin::platform {

// --- The frontmost application and the selections (X11) ---

// The frontmost application's name, "Unknown" when there is none or no X
// server can be reached (a Wayland-only session, say). Never fails.
std::string platform_get_active_app_name();

// The CLIPBOARD selection's text; none when nobody owns it, it holds no text
// or only empty text, its owner does not answer in time, or the owner marks
// it as a password (password managers offer "x-kde-passwordManagerHint").
// Of a longer text only the first kMaxStoredTextBytes are read, all that a
// capture keeps: the capture loop reads the clipboard every few seconds,
// and a huge text left on it must not cost a whole transfer each time.
std::optional<std::string> platform_read_clipboard();

// The PRIMARY selection (the text currently selected anywhere), with the
// same rules as the clipboard, read whole: saving a selection refuses a
// text beyond the bound rather than keep its start.
std::optional<std::string> platform_read_primary_selection();

// --- The helper programs the desktop runs ---

// Where a helper program of ours is looked for, in order: beside the
// running program and in <program dir>/../libexec/velmarin/. Every
// candidate is absolute.
std::vector<std::filesystem::path> helper_program_candidates(std::string_view name);
// Whether `candidate` is a regular file this process may run.
bool is_executable_file(const std::filesystem::path& candidate);

// --- Screen text through velmarin-capture ---

inline constexpr const char* kCaptureDirVariable = "VELMARIN_CAPTURE_DIR";
inline constexpr std::chrono::seconds kCaptureTimeLimit{60};

// Where velmarin-capture is looked for: the helper program candidates, then
// $VELMARIN_CAPTURE_DIR when that names an absolute folder.
std::vector<std::filesystem::path> capture_helper_candidates();

// Runs the helper at `helper` with the one argument "screenshot" (no shell)
// and returns the JSON value it printed, keys in the helper's order.
Result<OrderedJson> run_capture_helper(const std::filesystem::path& helper,
                                       std::chrono::milliseconds time_limit = kCaptureTimeLimit);

inline constexpr std::string_view kNoDisplayText =
    "Screen capture needs an X11 session, and none is reachable (Wayland sessions are not supported)";

// Finds the helper among the candidates and runs it; fails at once with
// kNoDisplayText when no X server is reachable.
Result<OrderedJson> platform_capture_screen_ocr();

// --- Permissions and settings ---

// Whether this is a Wayland session: XDG_SESSION_TYPE says "wayland", or a
// Wayland display is given. The one rule for everything that differs there
// (the screen, seen through XWayland, shows only X clients; key grabs see
// keys only while an X window has the focus).
bool wayland_session();

// Screen reading works on an X11 display (there is nothing to grant) and
// not on a Wayland session, also not through XWayland, which shows only the
// X clients' windows.
bool check_screen_capture_permission();
// Nothing can be requested on X11; answers like check_screen_capture_permission.
bool request_screen_capture_permission();
// True when the sound server has a default source that is a real input (a
// monitor of an output does not count). Asks nobody for permission.
bool check_mic_permission();

// "mic" opens the desktop's sound settings, "screen" asks for the screen
// permission, waits 500 ms and opens the privacy settings; anything else
// fails with "Unknown setting: " and the value. Settings programs are run
// through argv; when the desktop has none, nothing opens.
Result<void> open_privacy_settings(const std::string& setting);

// --- Window and dock calls of the shell ---
// Linux has no dock icon to hide or application to activate apart from its
// windows; these keep the shell's call order and do nothing.
void hide_from_dock();
void show_in_dock();
void activate_velmarin_app();

// The application handle for callers that arrive without one (the D-Bus
// text service). The first stored handle stays.
void platform_store_app_handle(std::shared_ptr<AppHandle> handle);
std::shared_ptr<AppHandle> stored_app_handle();

// --- The seam of the capture loop ---

// Whether anything was drawn on the screen since the last look: unknown
// where that cannot be told (no X server, a Wayland session, an X server
// without the Damage extension).
enum class ScreenChange { unknown, changed, unchanged };

class DesktopBridge {
 public:
  virtual ~DesktopBridge() = default;
  virtual std::string active_app_name() = 0;
  virtual std::optional<std::string> read_clipboard() = 0;
  virtual Result<OrderedJson> capture_screen_ocr() = 0;
  // Whether the screen changed since the previous call; the first call
  // answers changed (or unknown). The capture loop asks right before each
  // screen read it would make, so drawing during a read counts for the next.
  virtual ScreenChange take_screen_change() = 0;
};

// The real desktop: the functions above.
DesktopBridge& linux_bridge();

}  // namespace velmarin::platform
