// velmarin-windows with a page of its own that copies text both ways a
// page can: the main window's page through the bridge, as "Copy" and
// "Share Link" do; every other window's page holds a selected text for the
// keys (Ctrl+C) to copy. Everything else is the real windows' program.

#include <string_view>

#include "core/web_assets.h"
#include "shell/windows_process.h"

namespace {

constexpr std::string_view kPage =
    R"(<!doctype html><html><head><meta charset="utf-8"><script src="/copy.js" defer></script></head>)"
    R"(<body><textarea id="text" style="width: 300px; height: 100px">copied with the keys</textarea></body></html>)";

constexpr std::string_view kScript = R"(
window.__velmarinReceive = () => {};
if (window.__VELMARIN__.label === 'main') {
  window.webkit.messageHandlers.velmarin.postMessage(
      JSON.stringify({id: 1, cmd: 'shell:copy_text', args: {text: 'copied through the bridge'}}));
} else {
  const text = document.getElementById('text');
  text.focus();
  text.select();
}
)";

}  // namespace

int main() {
  return velmarin::shell::run_windows_process(
      velmarin::static_assets({{"/index.html", kPage}, {"/copy.js", kScript}}));
}
