// velmarin-desktop with a page of its own: the main window's page asks for
// a relaunch as soon as it runs, the way the update banner does after an
// installation; once relaunched (a start with arguments), its page only
// shows. Everything else is the real desktop.

#include <string_view>

#include "core/web_assets.h"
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

constexpr std::string_view kQuietScript = "window.__velmarinReceive = () => {};";

}  // namespace

int main(int argc, char** argv) {
  const bool relaunched = argc > 1;
  return velmarin::shell::run_desktop(
      argc, argv,
      velmarin::static_assets({{"/index.html", kPage}, {"/relaunch.js", relaunched ? kQuietScript : kScript}}));
}
