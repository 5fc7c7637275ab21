#include "shell/desktop.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "ai/client.h"
#include "ai/embed/embedder.h"
#include "capture/meeting.h"
#include "capture/passive_loop.h"
#include "capture/selection.h"
#include "commands/dispatcher.h"
#include "commands/shutdown.h"
#include "core/constants.h"
#include "core/log.h"
#include "core/paths.h"
#include "core/task_pool.h"
#include "db/database.h"
#include "platform/platform.h"
#include "shell/bridge_protocol.h"
#include "shell/config_defaults.h"
#include "shell/deep_links.h"
#include "shell/desktop_handle.h"
#include "shell/display.h"
#include "shell/gobject.h"
#include "shell/handover.h"
#include "shell/instance_lock.h"
#include "shell/links.h"
#include "shell/notifications.h"
#include "shell/page_calls.h"
#include "shell/portal_shortcuts.h"
#include "shell/shortcuts.h"
#include "shell/start_options.h"
#include "shell/startup_notification.h"
#include "shell/system_handler.h"
#include "shell/text_service.h"
#include "shell/tray.h"
#include "shell/window_host.h"
#include "update/updater.h"
#include "worker/chat_retention.h"
#include "worker/worker.h"

namespace velmarin::shell {
namespace {

using namespace std::chrono_literals;

constexpr int kFatalStatus = 101;
constexpr int kUsageStatus = 2;
constexpr const char* kTrayHostName = "org.kde.StatusNotifierWatcher";
constexpr guint kTranscriptsDelayMs = 500;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // Nothing has been started that an orderly exit would have to stop.
  std::_Exit(kFatalStatus);
}

std::vector<std::string> arguments_after_program(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

// Whether a tray host (a StatusNotifierWatcher) would show the tray icon.
bool tray_host_present(GDBusConnection* bus) {
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kTrayHostName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// The session bus this process serves, as another process can reach it;
// empty when there is none.
std::string session_bus_address() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  std::string text = address ? address : "";
  g_free(address);
  return text;
}

// The startup id of the launch whose request GtkApplication is about to
// hand over: it puts the id the request carries on the display. Taken off
// it, so that no later window of this process takes it.
std::string take_startup_id() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return "";
  const char* id = gdk_x11_display_get_startup_notification_id(display);
  std::string taken = id ? id : "";
  if (!taken.empty()) gdk_x11_display_set_startup_notification_id(display, nullptr);
  return taken;
}

// How long the windows' process outlives its last window:
// VELMARIN_WINDOWS_LINGER_MS in tests, which watch it end.
std::chrono::milliseconds windows_linger() {
  const char* set = g_getenv("VELMARIN_WINDOWS_LINGER_MS");
  if (!set || !*set) return kWindowsLinger;
  char* end = nullptr;
  const long long value = std::strtoll(set, &end, 10);
  return *end == '\0' && value >= 0 ? std::chrono::milliseconds(value) : kWindowsLinger;
}

// Another process runs this store: it gets this start's request, or the
// user learns why nothing happens. A launch that asks nothing of it, or
// cannot reach it, ends its launcher's feedback here.
int hand_over_or_explain(const LockHolder& holder, const StartOptions& options, const LaunchIds& launch) {
  auto handed = hand_over(holder, options, launch);
  if (!handed || !asks_running_app(options)) end_startup_sequence(launch.startup_id);
  if (handed) return 0;
  const std::string process = holder.pid ? " (process " + std::to_string(*holder.pid) + ")" : "";
  std::fprintf(stderr, "Velmarin is already running for this store%s, and this start cannot reach it: %s\n",
               process.c_str(), handed.error().c_str());
  return kFatalStatus;
}

class Desktop {
 public:
  explicit Desktop(Result<std::filesystem::path> windows_program)
      : app_(adopt(gtk_application_new(std::string(kAppIdentifier).c_str(), G_APPLICATION_HANDLES_COMMAND_LINE))),
        handle_(std::make_shared<DesktopHandle>(main_thread_side())),
        windows_(std::move(windows_program), window_host_services(), {.linger = windows_linger()}) {}

  int run(int argc, char** argv, const StartOptions& options, LaunchIds launch);

 private:
  MainThreadSide main_thread_side();
  WindowHostServices window_host_services();
  commands::CommandContext command_context() const { return {db_, meeting_, handle_}; }

  static void on_startup(GApplication*, gpointer self);
  static int on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self);
  static void on_activate(GApplication*, gpointer self);
  void add_actions();
  static void on_desktop_action(GSimpleAction* action, GVariant*, gpointer self);
  static void on_open_links(GSimpleAction*, GVariant* parameter, gpointer self);
  void handle_launch(std::string startup_id, const std::function<void()>& request);
  void start(const StartOptions& options, bool first_start);
  static gboolean on_stop_signal(gpointer self);

  Result<void> setup_app();
  void check_screen_permission();
  Result<void> build_tray();
  void register_shortcuts();
  void grab_shortcut_keys();
  ShortcutHandler shortcut_handler();
  void start_background_tasks();

  void on_tray_menu_event(const std::string& id);
  void quit();
  void relaunch();
  commands::RunningApplication running_application();
  commands::ShutdownReport orderly_exit();

  void open_window(const WindowRequest& request);
  void window_failed(const std::string& reason);
  void open_requested_window(const WindowRequest& request);
  void handle_meeting_result(const OrderedJson& payload);
  void open_login_page();

  GObjectPtr<GtkApplication> app_;
  std::shared_ptr<DesktopHandle> handle_;
  WindowHost windows_;
  // The time of the user's key press or click that asks for the next
  // window, once.
  guint32 user_time_ = GDK_CURRENT_TIME;
  // This process's own launch, until its request is handled; then the
  // launch whose request is being handled, until a window takes its id.
  std::string first_launch_id_;
  std::string launch_id_;
  Notifier notifier_;
  std::optional<Tray> tray_;
  std::unique_ptr<Shortcuts> shortcuts_;
  std::unique_ptr<PortalShortcuts> portal_shortcuts_;
  std::optional<TextService> text_service_;
  std::shared_ptr<SignInGuard> sign_in_ = std::make_shared<SignInGuard>();

  std::shared_ptr<db::Database> db_;
  std::shared_ptr<capture::MeetingState> meeting_;
  LoopThread capture_loop_;
  LoopThread worker_loop_;
  LoopThread update_check_;
  LoopThread chat_retention_loop_;
  ShareImports share_imports_;
  std::optional<InstanceLock> instance_lock_;
  bool relaunch_requested_ = false;
};

MainThreadSide Desktop::main_thread_side() {
  return {
      .send_to_pages = [this](const std::string& event, const OrderedJson& payload) { windows_.emit(event, payload); },
      .open_window = [this](const WindowRequest& request) { open_requested_window(request); },
      .close_window = [this](const std::string& label) { windows_.close(label); },
      .notify = [this](const std::string& title, const std::string& body) { notifier_.show(title, body); },
  };
}

WindowHostServices Desktop::window_host_services() {
  return {
      .answer =
          [this](Json message, std::function<void(OrderedJson)> deliver) {
            answer_page_call(std::move(message), command_context(), std::move(deliver));
          },
      .relaunch = [this] { relaunch(); },
      .open_login_page = [this] { open_login_page(); },
      .failed = [this](const std::string& reason) { window_failed(reason); },
  };
}

int Desktop::run(int argc, char** argv, const StartOptions& options, LaunchIds launch) {
  g_signal_connect(app_.get(), "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(app_.get(), "command-line", G_CALLBACK(on_command_line), this);
  g_signal_connect(app_.get(), "activate", G_CALLBACK(on_activate), this);
  add_actions();
  // Registered with the session manager, GTK quits the application when
  // the session ends (not when it is merely asked whether it may end: the
  // user can still cancel the logout then).
  g_object_set(app_.get(), "register-session", TRUE, nullptr);

  // One process per store, whichever session bus each start was given
  // (without one, GLib may start a private bus of its own).
  auto store = store_directory();
  if (!store) fatal("Failed to open local database: " + store.error());
  if (auto made = ensure_private_directory(*store); !made) fatal("Failed to open local database: " + made.error());
  auto lock = InstanceLock::take_or_wait(InstanceLock::file_in(*store), kHandoverWait);
  if (auto* error = std::get_if<Error>(&lock)) fatal("Failed to open local database: " + error->message);
  if (auto* holder = std::get_if<LockHolder>(&lock)) return hand_over_or_explain(*holder, options, launch);
  // Nothing runs that a quit could end.
  if (options.action == "quit") {
    end_startup_sequence(launch.startup_id);
    return 0;
  }
  first_launch_id_ = std::move(launch.startup_id);
  instance_lock_.emplace(std::move(std::get<InstanceLock>(lock)));

  // Setup runs inside registration (the first instance's start-up), so the
  // bus is checked first: without it GLib would carry on as a second,
  // non-unique instance.
  GError* raw_error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error);
  if (!bus) {
    GErrorPtr error(raw_error);
    fatal(std::string("No session bus: ") + (error ? error->message : ""));
  }
  g_object_unref(bus);
  if (auto noted = instance_lock_->note_holder(session_bus_address()); !noted) log_error("Init", noted.error());
  if (!g_application_register(G_APPLICATION(app_.get()), nullptr, &raw_error)) {
    GErrorPtr error(raw_error);
    fatal(std::string("Could not register the app on the session bus: ") + (error ? error->message : ""));
  }
  const bool primary = !g_application_get_is_remote(G_APPLICATION(app_.get()));
  if (primary) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(signal, on_stop_signal, this);
  } else {
    // Another store's app owns the name on this bus: the arguments go to it.
    instance_lock_.reset();
  }
  const int status = g_application_run(G_APPLICATION(app_.get()), argc, argv);
  if (!primary) return status;
  const commands::ShutdownReport report = orderly_exit();
  if (relaunch_requested_) {
    // The links of this start were handled; the new one starts plain, as
    // the installed copy's current version when there is one.
    const Error error = update::exec_relaunch_target();
    log_error("Shell", "Could not restart the app: " + error.message);
  }
  // The windows and the web engine are left to the end of the process:
  // tearing them down would only delay it.
  commands::leave_process(0, report);
}

void Desktop::on_startup(GApplication* application, gpointer self) {
  // The app lives in the tray: closing its last window must not end it.
  g_application_hold(application);
  if (auto setup = static_cast<Desktop*>(self)->setup_app(); !setup) fatal("Failed to setup app: " + setup.error());
}

int Desktop::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer self) {
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  auto options = parse_start_options(arguments_after_program(argc, argv));
  g_strfreev(argv);
  if (!options) {
    g_application_command_line_printerr(command_line, "%s\n%s\n", options.error().c_str(), start_usage().c_str());
    return kUsageStatus;
  }
  auto* desktop = static_cast<Desktop*>(self);
  const bool first_start = !g_application_command_line_get_is_remote(command_line);
  desktop->handle_launch(first_start ? std::exchange(desktop->first_launch_id_, "") : take_startup_id(),
                         [&] { desktop->start(*options, first_start); });
  return 0;
}

void Desktop::on_activate(GApplication*, gpointer self) {
  auto* desktop = static_cast<Desktop*>(self);
  desktop->handle_launch(take_startup_id(), [desktop] { desktop->start({}, false); });
}

// The desktop actions, as the entry's actions, the command line's --action
// and a start handed over from another session bus ask for them.
void Desktop::add_actions() {
  for (const auto& action : desktop_actions()) {
    GSimpleAction* simple = g_simple_action_new(action.name.c_str(), nullptr);
    g_object_set_data_full(G_OBJECT(simple), "velmarin-tray-id", g_strdup(action.tray_id.c_str()), g_free);
    g_signal_connect(simple, "activate", G_CALLBACK(on_desktop_action), this);
    g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(simple));
    g_object_unref(simple);
  }
  GSimpleAction* open_links = g_simple_action_new(kOpenLinksAction, G_VARIANT_TYPE_STRING_ARRAY);
  g_signal_connect(open_links, "activate", G_CALLBACK(on_open_links), this);
  g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(open_links));
  g_object_unref(open_links);
}

void Desktop::on_desktop_action(GSimpleAction* action, GVariant*, gpointer self) {
  const std::string tray_id = static_cast<const char*>(g_object_get_data(G_OBJECT(action), "velmarin-tray-id"));
  auto* desktop = static_cast<Desktop*>(self);
  desktop->handle_launch(take_startup_id(), [&] { desktop->on_tray_menu_event(tray_id); });
}

void Desktop::on_open_links(GSimpleAction*, GVariant* parameter, gpointer self) {
  StartOptions options;
  const gchar** links = g_variant_get_strv(parameter, nullptr);
  for (const gchar** link = links; link && *link; ++link) options.links.emplace_back(*link);
  g_free(links);
  auto* desktop = static_cast<Desktop*>(self);
  desktop->handle_launch(take_startup_id(), [&] { desktop->start(options, false); });
}

// A window the request opens takes the launch's id; otherwise the
// launcher's feedback ends here. No later request gets the id.
void Desktop::handle_launch(std::string startup_id, const std::function<void()>& request) {
  launch_id_ = std::move(startup_id);
  request();
  end_startup_sequence(std::exchange(launch_id_, ""));
}

void Desktop::start(const StartOptions& options, bool first_start) {
  if (options.action) {
    if (const auto* action = find_desktop_action(*options.action)) on_tray_menu_event(action->tray_id);
    return;
  }
  if (!options.links.empty()) {
    OrderedJson urls = OrderedJson::array();
    for (const auto& link : options.links) urls.push_back(link);
    handle_->emit(std::string(kDeepLinkEvent), urls);
    return;
  }
  const bool tray_host = first_start && tray_host_present(g_application_get_dbus_connection(G_APPLICATION(app_.get())));
  if (opens_main_window(options, first_start, tray_host)) open_window({std::string(kMainLabel), ""});
}

gboolean Desktop::on_stop_signal(gpointer self) {
  static_cast<Desktop*>(self)->quit();
  return G_SOURCE_CONTINUE;
}

Result<void> Desktop::setup_app() {
  auto store = db::Database::open();
  if (!store) fatal("Failed to open local database: " + store.error());
  db_ = *store;
  apply_config_defaults(*db_);

  if (auto models = models_directory()) {
    ai::start_local_embedder_loading(*models);
  } else {
    log_error("Init", "Failed to init embedding model: " + models.error());
  }
  meeting_ = std::make_shared<capture::MeetingState>();

  DeepLinkContext links{.db = db_, .app = handle_, .sign_in = sign_in_, .start_import = [this](ShareImport import) {
                          return share_imports_.start(std::move(import));
                        }};
  handle_->listen(std::string(kDeepLinkEvent),
                  [links](const OrderedJson& payload) { handle_deep_link(links, payload); });

  platform::hide_from_dock();
  platform::platform_store_app_handle(handle_);
  auto service = offer_text_service(g_application_get_dbus_connection(G_APPLICATION(app_.get())), db_);
  if (service) {
    text_service_.emplace(std::move(*service));
  } else {
    log_error("Init", "Could not offer the text service: " + service.error());
  }

  check_screen_permission();
  if (auto tray = build_tray(); !tray) return tray;
  register_shortcuts();
  start_background_tasks();
  handle_->listen("meeting_result", [this](const OrderedJson& payload) { handle_meeting_result(payload); });
  return {};
}

void Desktop::check_screen_permission() {
  if (platform::check_screen_capture_permission()) {
    log_info("Init", "Screen Recording permission granted");
    return;
  }
  log_error("Init", "Screen Recording permission not granted \u2014 requesting access");
  (void)platform::request_screen_capture_permission();
  const OrderedJson reason{{"reason", "Screen Recording permission is not granted."}};
  // Emitted before any window exists, so each new main window gets it too.
  windows_.keep_for_main_windows("screen_permission_needed", reason);
  handle_->emit("screen_permission_needed", reason);
}

Result<void> Desktop::build_tray() {
  auto icons = app_data_directory();
  const std::string directory = icons ? (*icons / "icons").string() : std::string("icons");
  auto tray = Tray::build(directory, [this](const std::string& id) {
    user_time_ = gtk_get_current_event_time();
    on_tray_menu_event(id);
  });
  if (!tray) {
    if (tray.error().starts_with("failed to load tray icon")) fatal(tray.error());
    return tray.take_error();
  }
  tray_.emplace(std::move(*tray));
  return {};
}

ShortcutHandler Desktop::shortcut_handler() {
  return [this](const std::string& action, guint32 time) {
    user_time_ = time;
    on_tray_menu_event(action);
  };
}

// On Wayland the X grabs see keys only while an X window has the focus, so
// the desktop portal binds the shortcuts where it offers that; the grabs
// stay the way everywhere else, and where the portal refuses.
void Desktop::register_shortcuts() {
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_.get()));
  if (platform::wayland_session() && portal_offers_global_shortcuts(bus)) {
    portal_shortcuts_ = std::make_unique<PortalShortcuts>(
        bus, global_shortcuts(), shortcut_handler(),
        [](const std::vector<std::string>& triggers) {
          std::string list;
          for (const auto& trigger : triggers) list += (list.empty() ? "" : ", ") + trigger;
          log_info("Init", "Shortcuts bound through the desktop portal: " + list);
        },
        [this](const std::string& reason) {
          log_error("Init", "The desktop portal did not bind the shortcuts (" + reason + "); using key grabs");
          // Not from inside the portal's own callback, which this ends.
          g_idle_add_once(
              [](gpointer self) {
                auto* desktop = static_cast<Desktop*>(self);
                desktop->portal_shortcuts_.reset();
                desktop->grab_shortcut_keys();
              },
              this);
        });
    return;
  }
  grab_shortcut_keys();
}

void Desktop::grab_shortcut_keys() {
  std::vector<ShortcutFailure> failures;
  shortcuts_ = std::make_unique<Shortcuts>(global_shortcuts(), shortcut_handler(), failures);
  for (const auto& failure : failures) {
    log_error("Init", "Could not register shortcut " + failure.label + ": " + failure.error);
    notifier_.show("Shortcut unavailable", failure.label + " is used by another program.");
  }
}

void Desktop::start_background_tasks() {
  capture::PassiveLoopContext loop{.app = handle_, .db = db_, .meeting = meeting_};
  capture_loop_ =
      LoopThread("capture loop", [loop](std::stop_token stop) { capture::passive_capture_loop(loop, stop); });
  const auto settings = ai::read_provider_settings(*db_);
  worker_loop_ = LoopThread("worker", [db = db_, app = handle_, settings](std::stop_token stop) {
    worker::run_worker_loop(db, *app, settings, system_clock(), stop);
  });
  update_check_ = LoopThread("update check", [app = handle_](std::stop_token stop) {
    update::check_for_updates(update::program_updater_settings(), *app, system_clock(), stop);
  });
  chat_retention_loop_ = LoopThread("chat retention", [db = db_](std::stop_token stop) {
    worker::run_chat_retention_loop(*db, system_clock(), stop);
  });
}

void Desktop::on_tray_menu_event(const std::string& id) {
  if (id == "open_main") {
    open_window({std::string(kMainLabel), ""});
  } else if (id == "capture") {
    open_window({quick_capture_layout().label, ""});
  } else if (id == "save_selection") {
    shared_pool().post([app = handle_, db = db_] { capture::save_selection(*app, db.get()); });
  } else if (id == "ask") {
    open_window({ask_layout().label, ""});
  } else if (id == "meeting") {
    shared_pool().post(
        [context = capture::MeetingContext{handle_, meeting_, db_}] { capture::toggle_meeting(context); });
  } else if (id == "meeting_notes") {
    open_window({std::string(kMainLabel), ""});
    g_timeout_add_once(
        kTranscriptsDelayMs,
        [](gpointer data) {
          static_cast<DesktopHandle*>(data)->emit("navigate", OrderedJson{{"path", "/transcripts"}});
        },
        handle_.get());
  } else if (id == "settings") {
    open_window({settings_layout().label, ""});
  } else if (id == "quit") {
    quit();
  }
}

void Desktop::quit() { g_application_quit(G_APPLICATION(app_.get())); }

void Desktop::relaunch() {
  relaunch_requested_ = true;
  quit();
}

commands::RunningApplication Desktop::running_application() {
  return {.loops = {{"capture loop", &capture_loop_},
                    {"worker", &worker_loop_},
                    {"update check", &update_check_},
                    {"chat retention", &chat_retention_loop_}},
          .db = db_,
          .meeting_state = meeting_,
          .app = handle_,
          .tasks = {{.name = "share imports",
                     .close = [this] { share_imports_.close(); },
                     .wait_until = [this](Deadline deadline) { return share_imports_.wait_until(deadline); }},
                    {.name = "windows' process",
                     .close = [] {},
                     .wait_until = [this](Deadline deadline) { return windows_.wait_for_ended(deadline); }}}};
}

// The ways in go first, so that nothing new starts while the back end stops.
commands::ShutdownReport Desktop::orderly_exit() {
  handle_->detach();
  shortcuts_.reset();
  portal_shortcuts_.reset();
  tray_.reset();
  text_service_.reset();
  windows_.end();
  return commands::shut_down(running_application());
}

void Desktop::open_window(const WindowRequest& request) {
  const WindowContext context{.theme = theme_named(db_ ? db_->get_config("theme").value_or("") : ""),
                              .user_time = std::exchange(user_time_, GDK_CURRENT_TIME),
                              .startup_id = std::exchange(launch_id_, "")};
  if (auto opened = windows_.open(request, context); !opened) {
    end_startup_sequence(context.startup_id);
    window_failed(opened.error());
  }
}

void Desktop::window_failed(const std::string& reason) {
  log_error("Shell", reason);
  notifier_.show("Velmarin could not open its window", reason);
}

void Desktop::open_requested_window(const WindowRequest& request) {
  for (const std::string_view label : {kAmbientLabel, kMeetingIndicatorLabel, kMeetingResultLabel, kMainLabel}) {
    if (request.label == label) open_window(request);
  }
}

void Desktop::handle_meeting_result(const OrderedJson& payload) {
  // The worker's payload text, exactly as it would be sent.
  if (auto url = meeting_result_url(to_compact(payload))) {
    handle_->open_window({std::string(kMeetingResultLabel), *url});
  }
}

void Desktop::open_login_page() {
  const std::string state = sign_in_->begin(std::chrono::steady_clock::now());
  open_with_system_handler(login_page_url(state));
}

}  // namespace

int run_desktop(int argc, char** argv) {
  // Before GTK opens the display, which would take the startup id for its
  // first window.
  LaunchIds launch = take_launch_ids();
  auto options = parse_start_options(arguments_after_program(argc, argv));
  if (!options) {
    std::fprintf(stderr, "%s\n%s\n", options.error().c_str(), start_usage().c_str());
    return kUsageStatus;
  }
  if (options->help || options->version) {
    std::printf("%s\n", (options->help ? start_usage() : version_text()).c_str());
    return 0;
  }
  // Without a display a second start still hands its links over; GTK
  // reports the missing display in the start-up of a first one.
  open_display_without_gl();
  // Without its windows' program the desktop still runs, hands a start
  // over and follows its links; only a window asked for fails, with why.
  auto windows_program = find_windows_program();
  if (!windows_program) log_error("Init", windows_program.error());
  Desktop desktop(std::move(windows_program));
  return desktop.run(argc, argv, *options, std::move(launch));
}

}  // namespace velmarin::shell
