// Permissions, the settings programs and the shell's dock calls on Linux.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/log.h"
#include "platform/audio_input.h"
#include "platform/linux/spawn.h"
#include "platform/platform.h"

namespace velmarin::platform {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> find_in_path(const std::string& program) {
  const char* search = std::getenv("PATH");
  if (!search) return std::nullopt;
  std::stringstream dirs(search);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    fs::path candidate = fs::path(dir) / program;
    if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

// Starts the program with its arguments and reaps it in the background.
bool launch(const fs::path& program, const std::vector<std::string>& args) {
  auto spawned = spawn_program(program, args);
  if (!spawned) return false;
  std::thread([pid = *spawned] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }).detach();
  return true;
}

// The first settings program of the desktop that exists, with the
// arguments that open the page `page` ("sound" or "privacy").
bool open_settings_page(const std::string& page) {
  struct Choice {
    std::string program;
    std::vector<std::string> args;
  };
  const std::vector<Choice> choices =
      page == "sound" ? std::vector<Choice>{{"gnome-control-center", {"sound"}},
                                            {"systemsettings", {"kcm_pulseaudio"}},
                                            {"pavucontrol", {"--tab=4"}}}
                      : std::vector<Choice>{{"gnome-control-center", {"privacy"}}, {"systemsettings", {}}};
  for (const Choice& choice : choices) {
    if (auto program = find_in_path(choice.program)) return launch(*program, choice.args);
  }
  log_info("Platform", "No settings program found for " + page);
  return false;
}

std::mutex handle_mutex;
std::shared_ptr<AppHandle> global_app_handle;

}  // namespace

bool check_mic_permission() {
  auto device = default_input_device();
  return device && device->has_value();
}

Result<void> open_privacy_settings(const std::string& setting) {
  if (setting == "mic") {
    open_settings_page("sound");
    return ok();
  }
  if (setting == "screen") {
    request_screen_capture_permission();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    open_settings_page("privacy");
    return ok();
  }
  return fail("Unknown setting: " + setting);
}

void hide_from_dock() {}
void show_in_dock() {}
void activate_velmarin_app() {}

void platform_store_app_handle(std::shared_ptr<AppHandle> handle) {
  std::lock_guard lock(handle_mutex);
  if (!global_app_handle) global_app_handle = std::move(handle);
}

std::shared_ptr<AppHandle> stored_app_handle() {
  std::lock_guard lock(handle_mutex);
  return global_app_handle;
}

}  // namespace velmarin::platform
