#include "capture/selection.h"

#include <utility>

#include "capture/filters.h"
#include "capture/ingest.h"
#include "core/stored_text.h"
#include "core/task_pool.h"
#include "core/unicode.h"
#include "jobs/capture_metadata.h"
#include "jobs/sources.h"
#include "platform/platform.h"

namespace velmarin::capture {
namespace {

constexpr std::string_view kServiceNotReady = "Velmarin is still starting; try again in a moment";
constexpr std::string_view kServiceBlankText = "There is no text to save";
constexpr std::string_view kServiceQuitting = "Velmarin is quitting; the text was not saved";

// Tells `done` exactly once how a service text ended: the outcome
// reported, or `unreported` when the work is dropped before it reports (a
// task the pool never ran because the program quits).
class ServiceTextOutcome {
 public:
  ServiceTextOutcome(ServiceTextDone done, std::string unreported)
      : done_(std::move(done)), unreported_(std::move(unreported)) {}
  ServiceTextOutcome(const ServiceTextOutcome&) = delete;
  ServiceTextOutcome& operator=(const ServiceTextOutcome&) = delete;
  ~ServiceTextOutcome() {
    if (done_) done_(fail(unreported_));
  }

  void report(Result<void> outcome) {
    if (auto done = std::exchange(done_, nullptr)) done(std::move(outcome));
  }

 private:
  ServiceTextDone done_;
  std::string unreported_;
};

// Stores a selection-type capture and confirms it; a failure is shown and
// returned.
Result<void> save_and_notify(AppHandle& app, db::Database& db, const std::string& text, std::string_view source) {
  auto saved = [&]() -> Result<void> {
    if (auto sized = check_stored_text_size("The text", text); !sized) return sized;
    auto ingested = ingest_text(db, text, jobs::kSelectionSource,
                                jobs::write_capture_metadata({.capture_type = std::string(jobs::kSelectionCapture),
                                                              .source = std::string(source)}));
    if (!ingested) return ingested.take_error();
    return ok();
  }();
  if (!saved) {
    app.notify("Velmarin", "Failed to save: " + saved.error());
    return saved;
  }
  app.notify("Saved to Velmarin", notification_preview(text));
  return ok();
}

}  // namespace

std::string notification_preview(std::string_view text) {
  if (text.size() <= 60) return std::string(text);
  return std::string(unicode::cut_at_char_boundary(text, 57)) + "...";
}

void save_selection(AppHandle& app, db::Database* db, const SelectionReader& read_selection) {
  std::optional<std::string> text = read_selection();
  if (!text || word_count(*text) < 2) {
    app.notify("Velmarin", std::string(kNoSelectionText));
    return;
  }
  if (!db) return;
  // The notification is all the user hears of it.
  static_cast<void>(save_and_notify(app, *db, *text, "manual_selection"));
}

void save_selection(AppHandle& app, db::Database* db) {
  save_selection(app, db, platform::platform_read_primary_selection);
}

void handle_service_text(const char* text, std::shared_ptr<db::Database> db, ServiceTextDone done) {
  if (!done) done = [](Result<void>) {};
  if (!text) return done(fail(std::string(kServiceBlankText)));
  std::string copied(text);
  if (!unicode::is_valid_utf8(copied)) return done(fail("The text is not valid UTF-8"));
  if (unicode::trim(copied).empty()) return done(fail(std::string(kServiceBlankText)));
  std::shared_ptr<AppHandle> app = platform::stored_app_handle();
  if (!app) return done(fail(std::string(kServiceNotReady)));
  // Whoever sent the text hears back only once it is committed; a task the
  // pool drops while quitting tells them so.
  auto outcome = std::make_shared<ServiceTextOutcome>(std::move(done), std::string(kServiceQuitting));
  shared_pool().post([app, db, copied, outcome] { outcome->report(save_service_text(*app, db.get(), copied)); });
}

Result<void> save_service_text(AppHandle& app, db::Database* db, const std::string& text) {
  if (!db) return fail(std::string(kServiceNotReady));
  return save_and_notify(app, *db, text, "services_menu");
}

Result<std::string> capture_text(db::Database& db, const std::string& text, const std::string& source,
                                 const std::optional<std::string>& metadata) {
  if (auto sized = check_stored_text_size("The text", text); !sized) return sized.take_error();
  if (auto sized = check_stored_text_size("The source", source); !sized) return sized.take_error();
  if (metadata) {
    if (auto sized = check_stored_text_size("The metadata", *metadata); !sized) return sized.take_error();
  }
  return ingest_text(db, text, source, metadata);
}

}  // namespace velmarin::capture
