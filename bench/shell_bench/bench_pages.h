#pragma once
// The benchmark's static pages: the app's pages its windows' program shows
// (scripts in files of their own, as the app's pages take them), and the
// board-like page the bare web view shows beside them.
//
// The app's pages talk to the benchmark's process only through the bridge:
// it sends them events ("bench:..." to drive them), and they answer with
// calls the windows do not answer themselves ("bench:..."), which reach the
// benchmark's process, playing the desktop, through the windows' process.

#include <string>
#include <string_view>

namespace velmarin::shell::bench {

inline constexpr std::string_view kMainPage =
    R"(<!doctype html><html><head><script src="/bridge.js"></script><script src="/bench.js"></script></head>)"
    R"(<body><h1>Velmarin</h1></body></html>)";

// The page's end of the bridge, as the app's pages have it, with a handler
// per event name.
inline constexpr std::string_view kBridgeScript = R"(
window.pending = new Map();
window.onEvent = {};
window.__velmarinReceive = (m) => {
  if (m.event) {
    const handler = window.onEvent[m.event];
    if (handler) handler(m.payload);
    return;
  }
  const done = window.pending.get(m.id);
  if (done) { window.pending.delete(m.id); done(m); }
};
let next = 0;
window.invoke = (cmd, args) => new Promise((done) => {
  const id = ++next;
  window.pending.set(id, done);
  window.webkit.messageHandlers.velmarin.postMessage(JSON.stringify({id, cmd, args}));
});
// The second animation frame runs once the first one has been drawn and
// handed on.
window.afterFirstFrame = (then) => requestAnimationFrame(() => requestAnimationFrame(then));
)";

// The main page: tells its first frame, counts events, times round trips
// of a cheap read of the command layer, and moves to the board page when
// asked.
inline constexpr std::string_view kMainScript = R"(
window.events = 0;
onEvent.ai_stream_chunk = () => { window.events++; };
onEvent['bench:events_sent'] = () => {
  invoke('bench:events', {count: window.events});
  window.events = 0;
};
onEvent['bench:round_trips'] = async ({command, count}) => {
  const times = [];
  let failed = 0;
  for (let i = 0; i < count; i++) {
    const start = performance.now();
    const reply = await invoke(command, {});
    times.push(performance.now() - start);
    if (reply.ok !== true) failed++;
  }
  times.sort((a, b) => a - b);
  invoke('bench:round_trips', {median: times[Math.floor(count / 2)], p99: times[Math.floor(count * 0.99)], failed});
};
onEvent['bench:board'] = () => { location.href = '/board.html'; };
afterFirstFrame(() => {
  invoke('bench:painted', {});
  invoke('shell:page_ready', {});
});
)";

// A board as the board view draws it: cards and curved links in one
// viewport that panning moves with a CSS transform. `pan(seconds)` moves
// it every animation frame and answers the frames per second.
inline constexpr std::string_view kBoardBody = R"(<!doctype html><html><head><style>
body { margin: 0; overflow: hidden; font: 13px sans-serif; background: #f6f6f4; }
#viewport { position: absolute; transform-origin: 0 0; }
.card { position: absolute; width: 180px; padding: 10px; border-radius: 10px; background: white;
        box-shadow: 0 2px 8px rgba(0,0,0,.15); border: 1px solid #ddd; }
svg { position: absolute; overflow: visible; }
</style></head><body><div id="viewport"><svg id="links" width="1" height="1"></svg></div>)";
inline constexpr std::string_view kBoardScript = R"(const viewport = document.getElementById('viewport');
const links = document.getElementById('links');
let paths = '';
for (let i = 0; i < 300; i++) {
  const x = (i % 20) * 240, y = Math.floor(i / 20) * 160;
  const card = document.createElement('div');
  card.className = 'card';
  card.style.left = x + 'px';
  card.style.top = y + 'px';
  card.textContent = 'Memory ' + i + ': a note taken from the screen, with a few words of its text';
  viewport.appendChild(card);
  const tx = ((i * 7) % 20) * 240, ty = Math.floor(((i * 13) % 300) / 20) * 160;
  paths += `<path d="M${x + 90} ${y + 40} C ${x + 90} ${y + 120}, ${tx + 90} ${ty - 40}, ${tx + 90} ${ty + 40}"
    stroke="#8a8aff" stroke-width="2" fill="none"/>`;
}
links.innerHTML = paths;
window.pan = (seconds) => new Promise((done) => {
  const start = performance.now();
  let frames = 0;
  const step = (now) => {
    const t = (now - start) / 1000;
    viewport.style.transform = `translate(${-800 * Math.sin(t) - 400}px, ${-500 * Math.cos(t * 0.7) - 300}px)`;
    frames++;
    if (t < seconds) requestAnimationFrame(step); else done(frames / t);
  };
  requestAnimationFrame(step);
});
)";

// The app's board page pans when the benchmark asks, and tells it the
// page's frames per second.
inline constexpr std::string_view kBoardBridgeScript = R"(
afterFirstFrame(() => invoke('bench:board_ready', {}));
onEvent['bench:pan'] = async ({seconds}) => invoke('bench:panned', {fps: await pan(seconds)});
)";

inline const std::string kAppBoardPage =
    std::string(kBoardBody) +
    R"(<script src="/bridge.js"></script><script src="/board.js"></script><script src="/board_bridge.js"></script>)"
    "</body></html>";

// The bare view's board page carries its script.
inline const std::string kBareBoardPage =
    std::string(kBoardBody) + "<script>" + std::string(kBoardScript) + "</script></body></html>";

}  // namespace velmarin::shell::bench
