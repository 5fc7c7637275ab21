// velmarin-desktop with a page of its own: the main window's page asks for
// a relaunch as soon as it runs, the way the update banner does after an
// installation. Everything else is the real desktop.

#include <string_view>

#include "shell/assets.h"
#include "shell/desktop.h"

namespace {

constexpr std::string_view kPage =
    R"(<!doctype html><html><head><meta charset="utf-8"><script src="/relaunch.js"></script></head><body></body></html>)";

constexpr std::string_view kScript = R"(
window.__velmarinReceive = () => {};
if (window.__VELMARIN__ && window.__VELMARIN__.label === 'main') {
  window.webkit.messageHandlers.velmarin.postMessage(JSON.stringify({id: 1, cmd: 'shell:relaunch', args: {}}));
}
)";

}  // namespace

int main(int argc, char** argv) {
  const velmarin::shell::AssetTable table = {{"/index.html", std::string(kPage)},
                                             {"/relaunch.js", std::string(kScript)}};
  return velmarin::shell::run_desktop(
      argc, argv, [table](std::string_view path) { return velmarin::shell::lookup_asset(table, path); });
}
