#pragma once
// The web side of every window: one ephemeral web context serving the app
// scheme, and views that carry their window's label, post messages to the
// bridge and never leave the app's pages.
//
// Main thread only.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/web_assets.h"
#include "shell/gobject.h"
#include "shell/system_handler.h"
#include "shell/window_layouts.h"

namespace velmarin::shell {

inline constexpr std::string_view kAppScheme = "velmarin-app";
// Every window's page lives under this origin.
inline constexpr std::string_view kAppOrigin = "velmarin-app://app";

// A page's posted message: the view it came from and the text.
using MessageSink = std::function<void(WebKitWebView* view, std::string text)>;
// Opens an outside link with the system's handler.
using ExternalOpener = std::function<void(const std::string& url)>;

// Whether a context menu entry stays: cut, copy, paste and select all.
bool is_editing_action(WebKitContextMenuAction action);

// Whether a view's address is one of the app's own pages.
bool is_app_address(std::string_view uri);

// The user's download folder (XDG), ~/Downloads when none is set.
std::string user_download_directory();

class WebViews {
 public:
  WebViews(AssetTable assets, MessageSink on_message, ExternalOpener open_external,
           std::function<std::string()> download_directory = user_download_directory);
  ~WebViews();
  WebViews(const WebViews&) = delete;
  WebViews& operator=(const WebViews&) = delete;

  // A new view for the window `label`, loading `url` (a path of the app).
  // The caller owns the floating reference (it adds it to a window). While
  // another view is open the new one shares its web process: every page is
  // our own, and a second process would cost a second start-up and its
  // memory.
  // The view shows its window's first-frame colour (window_layouts.h) until
  // the page paints, or none behind rounded `corners`.
  WebKitWebView* create(std::string_view label, std::string_view url, bool takes_focus, Theme theme,
                        PanelCorners corners = PanelCorners::none);

  // The web view kept warm in no window while none is open, so that the
  // next window finds a web process started; none before the first window.
  WebKitWebView* spare() const { return spare_; }

  // Runs `script` in the view's page; its result is ignored.
  static void run_script(WebKitWebView* view, const std::string& script);

 private:
  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer self);
  static void forget_view(GtkWidget* view, gpointer self);
  // Once the last window's view is gone: a spare view.
  void keep_warm();
  void drop_spare();
  // Made with the first window.
  WebKitWebContext* context();

  AssetTable assets_;
  MessageSink on_message_;
  ExternalOpener open_external_;
  std::function<std::string()> download_directory_;
  GObjectPtr<WebKitWebContext> context_;
  // Views not yet destroyed, oldest first.
  std::vector<WebKitWebView*> open_views_;
  // The spare and the off-screen window that owns it.
  GtkWidget* spare_window_ = nullptr;
  WebKitWebView* spare_ = nullptr;
  guint keep_warm_source_ = 0;
};

// Where a download goes: `name` (its last path piece; "download" when
// empty) in `directory`, with " (2)", " (3)", ... before the extension
// when a file of that name exists.
std::string unique_download_path(const std::string& directory, std::string_view name);

}  // namespace velmarin::shell
