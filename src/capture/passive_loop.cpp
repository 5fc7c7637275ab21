#include "capture/passive_loop.h"

#include <cmath>
#include <cstdio>

#include "capture/filters.h"
#include "capture/ingest.h"
#include "core/log.h"
#include "core/unicode.h"
#include "jobs/capture_metadata.h"
#include "jobs/sources.h"

namespace velmarin::capture {
namespace {

constexpr std::size_t kWritingChars = 2000;
constexpr std::size_t kScreenChars = 3000;

// `text` cut to its first `max_chars` characters when it is longer than
// that many bytes.
std::string limited(const std::string& text, std::size_t max_chars) {
  if (text.size() <= max_chars) return text;
  return std::string(unicode::first_chars(text, max_chars));
}

std::string percent_text(double similarity) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.0f", similarity * 100.0);
  return buffer;
}

std::string string_field(const OrderedJson& value, const char* key, std::string fallback) {
  if (value.is_object()) {
    auto found = value.find(key);
    if (found != value.end() && found->is_string()) return found->get<std::string>();
  }
  return fallback;
}

}  // namespace

PassiveCapture::PassiveCapture(PassiveLoopContext context)
    : context_(std::move(context)), hour_start_(context_.clock->steady_now()) {}

void PassiveCapture::pass() {
  ++tick_;
  if (!context_.db) return;
  if (context_.clock->steady_now() - hour_start_ >= std::chrono::hours(1)) {
    captures_this_hour_ = 0;
    hour_start_ = context_.clock->steady_now();
  }
  if (tick_ % 3 == 0) check_clipboard();
  if (tick_ % 2 == 0) check_frontmost_app();

  meeting_ = is_meeting_active(context_.meeting.get());
  interval_ = meeting_ ? 4 : (is_productive_app(current_app_) ? 10 : 30);
  if (tick_ % interval_ != 0) return;
  verbose_ = tick_ < 51;
  read_screen();
}

bool PassiveCapture::store(std::string_view content, std::string_view source, std::string_view app,
                           std::string_view type) {
  // The item is stored with its job or not at all; only a stored one counts.
  return ingest_text(*context_.db, content, source,
                     jobs::write_capture_metadata({.capture_type = std::string(type), .app_name = std::string(app)}))
      .ok();
}

void PassiveCapture::check_clipboard() {
  std::optional<std::string> text = context_.bridge->read_clipboard();
  if (!text || *text == last_clipboard_) return;
  last_clipboard_ = *text;
  // What is copied inside a skipped application (a password manager, a
  // terminal) is never captured, not even later. The application in front
  // right now is asked too: the loop's own idea of it can be a pass old.
  if (should_skip_app(current_app_) || should_skip_app(context_.bridge->active_app_name())) return;
  if (word_count(*text) > 4 && text->size() > 29)
    store(*text, jobs::kClipboardSource, current_app_, jobs::kClipboardCapture);
}

void PassiveCapture::check_frontmost_app() {
  std::string name = context_.bridge->active_app_name();
  if (name.empty() || name == "Unknown") return;
  if (!current_app_.empty() && current_app_ != name) {
    // Read the screen of the new application at the next pass.
    tick_ = is_productive_app(name) ? 9 : 29;
  }
  current_app_ = std::move(name);
}

void PassiveCapture::read_screen() {
  // A skipped application's screen text would be thrown away unread, so the
  // application in front now decides before the helper's seconds are spent.
  // The screen change is left untaken: whatever is drawn meanwhile still
  // counts for the next read.
  if (std::string front = context_.bridge->active_app_name(); should_skip_app(front)) {
    enter_app(front);
    return;
  }
  // The same pixels give the same text, so an undrawn screen of the same
  // application goes the way its last text went (as a rule, the duplicate
  // check ends it) without the helper's seconds of recognition.
  const bool unchanged = context_.bridge->take_screen_change() == platform::ScreenChange::unchanged;
  if (unchanged && last_read_ && last_read_->app == current_app_) {
    const ScreenRead& read = *last_read_;
    if (verbose_) {
      log_info("Capture", "tick=" + std::to_string(tick_) + " app=\"" + read.app +
                              "\" screen unchanged since the last read, not read again (text_len=" +
                              std::to_string(read.text.size()) + ")");
    }
    handle_screen_text(read.text, read.app);
    return;
  }
  auto screen = context_.bridge->capture_screen_ocr();
  if (!screen) {
    last_read_.reset();
    if (verbose_ || tick_ % (15 * interval_) < interval_) {
      log_error("Capture", "OCR failed (tick " + std::to_string(tick_) + "): " + screen.error());
      context_.app->emit("capture_error", OrderedJson{{"error", screen.error()}});
    }
    return;
  }
  last_read_ = ScreenRead{string_field(*screen, "text", ""), string_field(*screen, "appName", "Unknown")};
  const std::string& text = last_read_->text;
  const std::string& app = last_read_->app;
  if (verbose_) {
    log_info("Capture",
             "tick=" + std::to_string(tick_) + " app=\"" + app + "\" text_len=" + std::to_string(text.size()));
  }
  handle_screen_text(text, app);
}

// Everything after the screen's answer: skip list, cleaning, quality gate,
// writing delta, duplicate check, hourly limit, store and ambient.
void PassiveCapture::handle_screen_text(const std::string& text, const std::string& app) {
  const bool app_changed = app != current_app_ && !current_app_.empty();
  if (!enter_app(app)) return;
  const std::string cleaned = clean_ocr_text(text);
  // Counted only for the early passes' log lines.
  const auto words = [&cleaned] { return std::to_string(word_count(cleaned)); };
  if (!is_quality_content(cleaned)) {
    if (verbose_) log_info("Capture", "Quality gate rejected: " + words() + " words from " + app);
    return;
  }
  if (verbose_) log_info("Capture", "Quality PASSED: " + words() + " words from " + app + " \u2014 processing");

  const bool productive = is_productive_app(app);
  if (productive) capture_writing(app, cleaned);

  const auto last = last_stored_.find(app);
  const double similarity = text_similarity(last == last_stored_.end() ? "" : last->second, cleaned);
  if (!app_changed && similarity > (productive ? 0.55 : 0.75)) {
    if (verbose_)
      log_info("Capture", "Dedup skipped: " + percent_text(similarity) + "% similar to last " + app + " capture");
    return;
  }
  if (captures_this_hour_ >= kHourlyCaptureLimit) {
    if (verbose_) log_info("Capture", "Rate limited: " + std::to_string(captures_this_hour_) + " captures this hour");
    return;
  }
  const std::string content = limited(cleaned, kScreenChars);
  if (!store(content, jobs::kScreenSource, app, jobs::kScreenCapture)) return;
  ++captures_this_hour_;
  last_stored_[app] = cleaned;
  log_info("Capture", "Stored screen capture #" + std::to_string(captures_this_hour_) + " from " + app + " (" +
                          std::to_string(word_count(content)) + " words)");
  start_ambient(content, meeting_);
}

bool PassiveCapture::enter_app(const std::string& app) {
  current_app_ = app;
  if (!should_skip_app(app)) return true;
  if (verbose_) log_info("Capture", "Skipped app: " + app);
  return false;
}

void PassiveCapture::capture_writing(const std::string& app, const std::string& cleaned) {
  std::string& previous = previous_text_[app];
  if (!previous.empty()) {
    const std::string delta = extract_delta_text(previous, cleaned);
    if (is_quality_content(delta)) {
      const std::string content = limited(delta, kWritingChars);
      if (captures_this_hour_ < kHourlyCaptureLimit &&
          store(content, jobs::kWritingSource, app, jobs::kWritingCapture)) {
        ++captures_this_hour_;
      }
      if (word_count(content) > 14 && context_.services.embedder_ready()) {
        context_.services.spawn(PopupKind::writing,
                                [content, task = popup_task()] { run_writing_assist(content, task); });
      }
    }
  }
  previous = cleaned;
}

void PassiveCapture::start_ambient(const std::string& content, bool meeting) {
  const bool mentions = unicode::to_lower(content).find("velmarin") != std::string::npos;
  const std::int64_t now = std::max<std::int64_t>(0, unix_seconds(context_.clock->now()));
  if (!(now >= SNOOZE_UNTIL.load() || meeting || mentions) || !context_.services.embedder_ready()) return;
  context_.services.spawn(PopupKind::ambient, [content, mentions, meeting, task = popup_task()] {
    run_ambient_insight(content, mentions, meeting, task);
  });
}

PopupTask PassiveCapture::popup_task() const {
  return PopupTask{context_.app, context_.db, shared_, context_.services};
}

void passive_capture_loop(PassiveLoopContext context, std::stop_token stop) {
  log_info("Capture", "Passive capture loop started");
  Clock& clock = *context.clock;
  PassiveCapture capture(std::move(context));
  while (clock.sleep_for(kPassInterval, stop)) {
    try {
      capture.pass();
    } catch (const std::exception& error) {
      log_error("Capture", std::string("Pass failed: ") + error.what());
    }
  }
}

}  // namespace velmarin::capture
