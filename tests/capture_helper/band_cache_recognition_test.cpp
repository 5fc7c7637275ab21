// Reading a screen with the band cache against reading it whole: random
// screens of real text drawn with real fonts on a private X server, changed
// a little at a time as desktops change (a blinking cursor, a clock, an
// edited line, a scrolled page, a window opening and closing), must give
// the very same lines and confidences either way, while the cached read
// recognises only the bands that changed.
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would break its headers.
#include <X11/Xft/Xft.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "band_cache.h"
#include "recognizer.h"
#include "screen.h"
#include "support/x_server.h"

namespace velmarin::capture_helper {
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 640;

const char* const kWords[] = {"meeting",  "budget", "review",  "Friday",   "invoice", "release", "customer",
                              "planning", "notes",  "summary", "decision", "owner",   "2026",    "10:30",
                              "draft",    "server", "support", "ticket",   "travel",  "quarter", "forecast"};

struct TextLine {
  int x = 0;
  int y = 0;  // baseline
  int size = 16;
  std::string text;
};

struct Popup {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  std::vector<TextLine> lines;
};

// What is on the screen, drawn afresh for every read.
struct ScreenModel {
  int pitch = 24;
  int size = 16;
  std::vector<std::string> page;
  std::string clock = "09:41:07";
  bool cursor_on = false;
  std::optional<Popup> popup;
};

class Words {
 public:
  explicit Words(unsigned seed) : random_(seed) {}
  std::string sentence(int words) {
    std::string text;
    for (int i = 0; i < words; ++i) {
      if (!text.empty()) text += ' ';
      text += kWords[pick(0, static_cast<int>(std::size(kWords)) - 1)];
    }
    return text;
  }
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

 private:
  std::mt19937 random_;
};

// A pixmap of the server's screen drawn with DejaVu Sans through Xft.
class Canvas {
 public:
  explicit Canvas(Display* display)
      : display_(display),
        screen_(DefaultScreen(display)),
        pixmap_(XCreatePixmap(display, RootWindow(display, screen_), kWidth, kHeight,
                              static_cast<unsigned>(DefaultDepth(display, screen_)))),
        gc_(XCreateGC(display, pixmap_, 0, nullptr)),
        draw_(XftDrawCreate(display, pixmap_, DefaultVisual(display, screen_), DefaultColormap(display, screen_))) {
    XftColorAllocName(display_, DefaultVisual(display_, screen_), DefaultColormap(display_, screen_), "black", &ink_);
  }
  ~Canvas() {
    for (auto& [size, font] : fonts_) XftFontClose(display_, font);
    XftDrawDestroy(draw_);
    XFreeGC(display_, gc_);
    XFreePixmap(display_, pixmap_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void fill(int x, int y, int width, int height, unsigned long rgb) {
    XSetForeground(display_, gc_, rgb);
    XFillRectangle(display_, pixmap_, gc_, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
  }
  void text(const TextLine& line) {
    XftDrawStringUtf8(draw_, &ink_, font(line.size), line.x, line.y, reinterpret_cast<const FcChar8*>(line.text.data()),
                      static_cast<int>(line.text.size()));
  }
  GreyImage grab() {
    XSync(display_, False);
    ImagePtr image(XGetImage(display_, pixmap_, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap));
    return *to_grey(layout_of(*image, DefaultVisual(display_, screen_)));
  }

 private:
  XftFont* font(int size) {
    auto& slot = fonts_[size];
    if (slot == nullptr) {
      slot = XftFontOpenName(display_, screen_, ("DejaVu Sans:pixelsize=" + std::to_string(size)).c_str());
    }
    return slot;
  }

  Display* display_;
  int screen_;
  Pixmap pixmap_;
  GC gc_;
  XftDraw* draw_;
  XftColor ink_{};
  std::map<int, XftFont*> fonts_;
};

GreyImage draw(Canvas& canvas, const ScreenModel& screen) {
  canvas.fill(0, 0, kWidth, kHeight, 0xffffff);
  for (std::size_t i = 0; i < screen.page.size(); ++i) {
    canvas.text({20, 40 + static_cast<int>(i) * screen.pitch, screen.size, screen.page[i]});
  }
  canvas.text({kWidth - 110, 18, 14, screen.clock});
  const int last_line = 40 + static_cast<int>(screen.page.size() - 1) * screen.pitch;
  if (screen.cursor_on) canvas.fill(kWidth - 40, last_line - screen.size, 2, screen.size + 4, 0x000000);
  if (screen.popup) {
    const Popup& popup = *screen.popup;
    canvas.fill(popup.x, popup.y, popup.width, popup.height, 0x404040);
    canvas.fill(popup.x + 1, popup.y + 1, popup.width - 2, popup.height - 2, 0xf0f0f0);
    for (const TextLine& line : popup.lines) canvas.text(line);
  }
  return canvas.grab();
}

enum class Change { cursor, clock, edit, scroll, popup };

const char* name_of(Change change) {
  switch (change) {
    case Change::cursor: return "cursor";
    case Change::clock: return "clock";
    case Change::edit: return "edit";
    case Change::scroll: return "scroll";
    case Change::popup: return "popup";
  }
  return "?";
}

void apply(Change change, ScreenModel& screen, Words& words) {
  switch (change) {
    case Change::cursor: screen.cursor_on = !screen.cursor_on; break;
    case Change::clock: {
      char text[16];
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", words.pick(0, 23), words.pick(0, 59), words.pick(0, 59));
      screen.clock = text;
      break;
    }
    case Change::edit:
      screen.page[static_cast<std::size_t>(words.pick(0, static_cast<int>(screen.page.size()) - 1))] =
          words.sentence(words.pick(3, 12));
      break;
    case Change::scroll:
      screen.page.erase(screen.page.begin());
      screen.page.push_back(words.sentence(words.pick(4, 12)));
      break;
    case Change::popup:
      if (screen.popup) {
        screen.popup.reset();
        break;
      }
      Popup popup{words.pick(100, 500), words.pick(80, 400), 420, 110, {}};
      for (int i = 0; i < 3; ++i) {
        popup.lines.push_back({popup.x + 14, popup.y + 30 + i * 28, 15, words.sentence(words.pick(2, 5))});
      }
      screen.popup = popup;
      break;
  }
}

ScreenModel random_screen(Words& words) {
  ScreenModel screen;
  screen.size = words.pick(14, 18);
  screen.pitch = screen.size + words.pick(6, 10);
  const int lines = (kHeight - 60) / screen.pitch;
  for (int i = 0; i < lines; ++i) screen.page.push_back(words.sentence(words.pick(2, 12)));
  return screen;
}

void expect_same_lines(const RecognizerOutcome& cached, const RecognizerOutcome& whole, const std::string& step) {
  ASSERT_FALSE(cached.error) << *cached.error;
  ASSERT_FALSE(whole.error) << *whole.error;
  ASSERT_EQ(cached.lines.size(), whole.lines.size()) << step;
  for (std::size_t i = 0; i < whole.lines.size(); ++i) {
    ASSERT_EQ(cached.lines[i].best.has_value(), whole.lines[i].best.has_value()) << step << ", line " << i;
    if (!whole.lines[i].best) continue;
    EXPECT_EQ(cached.lines[i].best->text, whole.lines[i].best->text) << step << ", line " << i;
    EXPECT_EQ(cached.lines[i].best->confidence, whole.lines[i].best->confidence) << step << ", line " << i;
  }
  const Recognition a = aggregate(cached.lines);
  const Recognition b = aggregate(whole.lines);
  EXPECT_EQ(a.text, b.text) << step;
  EXPECT_EQ(a.confidence, b.confidence) << step;
}

// One server and canvas for every screen: Xft keeps state for each display
// it draws on, and drawing on a third private server in one process ended
// in an X protocol error.
class CachedRead : public ::testing::TestWithParam<unsigned> {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<testing::XServer>(testing::ScreenSize{.width = kWidth, .height = kHeight, .depth = 24});
    canvas_ = std::make_unique<Canvas>(server_->display());
  }
  static void TearDownTestSuite() {
    canvas_.reset();
    server_.reset();
  }
  static inline std::unique_ptr<testing::XServer> server_;
  static inline std::unique_ptr<Canvas> canvas_;
};

TEST_P(CachedRead, GivesWhatAWholeReadGivesAndReadsOnlyWhatChanged) {
  Canvas& canvas = *canvas_;
  Words words(GetParam());
  RecognizerSettings settings = screen_settings();
  settings.threads = 2;
  const std::string fingerprint = recognition_fingerprint(settings);
  BandCache cache(fingerprint);

  ScreenModel screen = random_screen(words);
  const std::vector<Change> changes{Change::cursor, Change::clock,  Change::edit,   Change::cursor,
                                    Change::scroll, Change::popup,  Change::clock,  Change::popup,
                                    Change::edit,   Change::cursor, Change::cursor, Change::cursor};
  std::string step = "first read";
  for (std::size_t i = 0; i <= changes.size(); ++i) {
    if (i > 0) {
      apply(changes[i - 1], screen, words);
      step = "step " + std::to_string(i) + " (" + name_of(changes[i - 1]) + ")";
    }
    const GreyImage image = draw(canvas, screen);
    // Through the stored form each time, as from one helper run to the next.
    cache = *BandCache::decode(cache.encode(), fingerprint);

    const RecognizerOutcome cached = recognize_lines(image, settings, &cache);
    const RecognizerOutcome whole = recognize_lines(image, settings);
    expect_same_lines(cached, whole, step);
    EXPECT_GT(cached.bands, 10) << step;
    if (i == 0) {
      EXPECT_EQ(cached.recognised, cached.bands) << step;
    } else if (changes[i - 1] != Change::popup) {
      // A cursor, a clock or a line touches one band, or two where the
      // change closes a gap; a scroll adds the new line and redraws the top.
      EXPECT_LE(cached.recognised, 3) << step;
    }
    // A cursor blinking on a page that stays is read once in each state.
    if (i >= 11) {
      EXPECT_EQ(cached.recognised, 0) << step;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RandomScreens, CachedRead, ::testing::Values(7u, 2026u, 90210u));

}  // namespace
}  // namespace velmarin::capture_helper
