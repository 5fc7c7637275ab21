// velmarin-windows with a page of its own: the first main window's page
// asks for a relaunch as soon as it runs, the way the update banner does
// after an installation; every later one (after the relaunch: a marker in
// $HOME says so) only shows. Everything else is the real windows' program.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "core/web_assets.h"
#include "shell/windows_process.h"

namespace {

constexpr std::string_view kPage =
    R"(<!doctype html><html><head><meta charset="utf-8"><script src="/relaunch.js"></script></head><body></body></html>)";

constexpr std::string_view kScript = R"(
window.__velmarinReceive = () => {};
if (window.__VELMARIN__ && window.__VELMARIN__.label === 'main') {
  window.webkit.messageHandlers.velmarin.postMessage(JSON.stringify({id: 1, cmd: 'shell:relaunch', args: {}}));
}
)";

constexpr std::string_view kQuietScript = "window.__velmarinReceive = () => {};";

// True the first time in this home folder.
bool first_run() {
  const char* home = std::getenv("HOME");
  const std::filesystem::path marker = std::filesystem::path(home ? home : ".") / "relaunch-asked";
  if (std::filesystem::exists(marker)) return false;
  std::ofstream(marker) << "asked\n";
  return true;
}

}  // namespace

int main() {
  const bool asks = first_run();
  return velmarin::shell::run_windows_process(
      velmarin::static_assets({{"/index.html", kPage}, {"/relaunch.js", asks ? kScript : kQuietScript}}));
}
