#include "shell/web_views.h"

#include <libsoup/soup.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/log.h"
#include "shell/bridge_protocol.h"
#include "shell/window_corners.h"

namespace velmarin::shell {
namespace {

// A page whose web process ends again this soon after a reload is left as
// it is: a page that brings its process down as it loads must not restart
// it without end.
constexpr gint64 kReloadPauseUs = 10 * G_USEC_PER_SEC;

struct ViewHandlers {
  MessageSink* on_message;
  ExternalOpener* open_external;
  std::string label;
  gint64 last_reload_us = 0;
};

std::string_view termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "was ended";
  }
  return "ended";
}

// The page's process is gone and the window would stay frozen: the page
// loads again in a new one.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  auto* handlers = static_cast<ViewHandlers*>(g_object_get_data(G_OBJECT(view), "velmarin-handlers"));
  if (!handlers) return;
  const std::string what = "The web process of window " + handlers->label + " " +
                           std::string(termination_reason(reason));
  const gint64 now = g_get_monotonic_time();
  if (handlers->last_reload_us != 0 && now - handlers->last_reload_us < kReloadPauseUs) {
    log_error("Windows", what + " again; its page stays as it is");
    return;
  }
  handlers->last_reload_us = now;
  log_error("Windows", what + "; reloading its page");
  webkit_web_view_reload(view);
}

void serve_app_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<AssetTable*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  AssetAnswer answer = serve_web_asset(path ? path : "/", assets);
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), answer.status, soup_status_get_phrase(answer.status));
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The headers replace the response's own, so the type goes in them too.
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  G_GNUC_END_IGNORE_DEPRECATIONS
  std::string text;
  if (jsc_value_is_string(value)) {
    GBytes* bytes = jsc_value_to_string_as_bytes(value);
    gsize size = 0;
    const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    text.assign(raw ? raw : "", size);
    g_bytes_unref(bytes);
  }
  auto* handlers = static_cast<ViewHandlers*>(g_object_get_data(G_OBJECT(view), "velmarin-handlers"));
  if (handlers) (*handlers->on_message)(view, std::move(text));
}

// Pages stay on the app's own addresses; outside links go to the system
// handler and everything else nowhere.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_mime_type_supported(response_decision)) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string uri = webkit_uri_request_get_uri(request);
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (!new_window && (is_app_address(uri) || starts_with_scheme(uri, "blob") || uri == "about:blank")) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  auto* handlers = static_cast<ViewHandlers*>(g_object_get_data(G_OBJECT(view), "velmarin-handlers"));
  if (handlers && is_external_link(uri)) (*handlers->open_external)(uri);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// The app's windows are no browser: a right click offers editing only
// (cut, copy, paste, select all in a field; copy on selected text), never
// Back, Forward, Stop, Reload, the links' or the inspector's entries.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer) {
  std::vector<GObjectPtr<WebKitContextMenuItem>> kept;
  for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
    auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
    if (is_editing_action(webkit_context_menu_item_get_stock_action(entry))) {
      kept.emplace_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(entry)));
    }
  }
  webkit_context_menu_remove_all(menu);
  for (const auto& entry : kept) webkit_context_menu_append(menu, entry.get());
  // WebKit shows no empty menu. Claiming the event instead would leave it
  // waiting for a menu that never closes, and no later right click would
  // open one.
  return FALSE;
}

void on_download_failed(WebKitDownload*, GError* error, gpointer) {
  log_error("Shell", std::string("Download failed: ") + (error ? error->message : "unknown error"));
}

}  // namespace

bool is_editing_action(WebKitContextMenuAction action) {
  return action == WEBKIT_CONTEXT_MENU_ACTION_CUT || action == WEBKIT_CONTEXT_MENU_ACTION_COPY ||
         action == WEBKIT_CONTEXT_MENU_ACTION_PASTE || action == WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL;
}

std::string user_download_directory() {
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (special && *special) return special;
  return std::string(g_get_home_dir()) + "/Downloads";
}

gboolean WebViews::on_decide_destination(WebKitDownload* download, const gchar* suggested, gpointer self) {
  const std::string directory = static_cast<WebViews*>(self)->download_directory_();
  g_mkdir_with_parents(directory.c_str(), 0700);
  const std::string path = unique_download_path(directory, suggested ? suggested : "");
  GCharPtr uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) {
    webkit_download_cancel(download);
    return TRUE;
  }
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri.get());
  return TRUE;
}

bool is_app_address(std::string_view uri) {
  return uri.starts_with(kAppOrigin) && (uri.size() == kAppOrigin.size() || uri[kAppOrigin.size()] == '/');
}

std::string unique_download_path(const std::string& directory, std::string_view name) {
  std::string base(std::filesystem::path(std::string(name)).filename().string());
  if (base.empty() || base == "." || base == "..") base = "download";
  const auto dot = base.rfind('.');
  const bool has_extension = dot != std::string::npos && dot > 0;
  const std::string stem = has_extension ? base.substr(0, dot) : base;
  const std::string extension = has_extension ? base.substr(dot) : "";
  std::string candidate = directory + "/" + base;
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(candidate)); ++n) {
    candidate = directory + "/" + stem + " (" + std::to_string(n) + ")" + extension;
  }
  return candidate;
}

WebViews::WebViews(AssetTable assets, MessageSink on_message, ExternalOpener open_external,
                   std::function<std::string()> download_directory)
    : assets_(std::move(assets)),
      on_message_(std::move(on_message)),
      open_external_(std::move(open_external)),
      download_directory_(std::move(download_directory)) {}

WebViews::~WebViews() {
  if (keep_warm_source_) g_source_remove(keep_warm_source_);
  drop_spare();
}

WebKitWebContext* WebViews::context() {
  if (context_) return context_.get();
  context_ = adopt(webkit_web_context_new_ephemeral());
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context_.get(), scheme.c_str(), serve_app_request, &assets_, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  g_signal_connect(context_.get(), "download-started", G_CALLBACK(on_download_started), this);
  return context_.get();
}

void WebViews::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), self);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
}

WebKitWebView* WebViews::create(std::string_view label, std::string_view url, bool takes_focus, Theme theme,
                                PanelCorners corners) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string_view colour = first_frame_colour(label, theme);
  const std::string identity = window_identity_script(label, theme_name(theme), corners_name(corners),
                                                      corners == PanelCorners::rounded ? "transparent" : colour);
  WebKitUserScript* script = webkit_user_script_new(identity.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  // A related view brings its web context along, and shares its process.
  WebKitWebView* related = open_views_.empty() ? spare_ : open_views_.front();
  auto* view = WEBKIT_WEB_VIEW(
      related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content, nullptr)
              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context(), "user-content-manager", content, nullptr));
  g_object_unref(content);
  open_views_.push_back(view);
  g_signal_connect(view, "destroy", G_CALLBACK(forget_view), this);
  g_object_set_data_full(G_OBJECT(view), "velmarin-handlers",
                         new ViewHandlers{.on_message = &on_message_, .open_external = &open_external_,
                                          .label = std::string(label)},
                         [](gpointer data) { delete static_cast<ViewHandlers*>(data); });
  g_signal_connect(content, "script-message-received::velmarin", G_CALLBACK(on_script_message), view);
  webkit_user_content_manager_register_script_message_handler(content, "velmarin");

  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  if (!takes_focus) gtk_widget_set_can_focus(GTK_WIDGET(view), FALSE);
  set_view_background(view, colour, corners);

  const std::string address = std::string(kAppOrigin) + std::string(url.empty() ? "/" : url);
  webkit_web_view_load_uri(view, address.c_str());
  // The new page holds the spare's process now.
  drop_spare();
  return view;
}

void WebViews::forget_view(GtkWidget* view, gpointer self) {
  auto* views = static_cast<WebViews*>(self);
  std::erase(views->open_views_, WEBKIT_WEB_VIEW(view));
  // From an idle callback: a view destroyed as the program ends leaves no
  // spare starting behind it.
  if (views->open_views_.empty() && !views->keep_warm_source_) {
    views->keep_warm_source_ = g_idle_add(
        [](gpointer data) -> gboolean {
          auto* owner = static_cast<WebViews*>(data);
          owner->keep_warm_source_ = 0;
          if (owner->open_views_.empty()) owner->keep_warm();
          return G_SOURCE_REMOVE;
        },
        views);
  }
}

// The spare is a view of its own, in a web process of its own: the closed
// windows' process ends with their pages, and what the spare keeps is an
// empty page's process, not the memory those pages left behind. It lives
// in a small window off the screen, so that the process has set up its
// drawing too, which a view in no window leaves for the next window to do.
void WebViews::keep_warm() {
  if (spare_) return;
  spare_window_ = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(spare_window_), 64, 64);
  spare_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context(), nullptr));
  gtk_container_add(GTK_CONTAINER(spare_window_), GTK_WIDGET(spare_));
  gtk_widget_show_all(spare_window_);
  webkit_web_view_load_uri(spare_, "about:blank");
}

void WebViews::drop_spare() {
  if (!spare_window_) return;
  gtk_widget_destroy(spare_window_);
  spare_window_ = nullptr;
  spare_ = nullptr;
}

void WebViews::run_script(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

}  // namespace velmarin::shell
