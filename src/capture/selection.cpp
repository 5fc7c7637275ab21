#include "capture/selection.h"

#include "capture/filters.h"
#include "capture/ingest.h"
#include "core/task_pool.h"
#include "core/unicode.h"
#include "jobs/capture_metadata.h"
#include "jobs/sources.h"
#include "platform/platform.h"

namespace velmarin::capture {
namespace {

// Stores a selection-type capture and confirms it.
void save_and_notify(AppHandle& app, db::Database& db, const std::string& text, std::string_view source) {
  const std::string preview = notification_preview(text);
  auto ingested = ingest_text(db, text, jobs::kSelectionSource,
                              jobs::write_capture_metadata({.capture_type = std::string(jobs::kSelectionCapture),
                                                            .source = std::string(source)}));
  if (!ingested) {
    app.notify("Velmarin", "Failed to save: " + ingested.error());
    return;
  }
  app.notify("Saved to Velmarin", preview);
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
  save_and_notify(app, *db, *text, "manual_selection");
}

void save_selection(AppHandle& app, db::Database* db) {
  save_selection(app, db, platform::platform_read_primary_selection);
}

void handle_service_text(const char* text, std::shared_ptr<db::Database> db) {
  if (!text) return;
  std::string copied(text);
  if (!unicode::is_valid_utf8(copied) || unicode::trim(copied).empty()) return;
  std::shared_ptr<AppHandle> app = platform::stored_app_handle();
  if (!app) return;
  shared_pool().post([app, db, copied] { save_service_text(*app, db.get(), copied); });
}

void save_service_text(AppHandle& app, db::Database* db, const std::string& text) {
  if (!db) return;
  save_and_notify(app, *db, text, "services_menu");
}

Result<std::string> capture_text(db::Database& db, const std::string& text, const std::string& source,
                                 const std::optional<std::string>& metadata) {
  auto ingested = ingest_text(db, text, source, metadata);
  if (!ingested) return ingested.take_error();
  if (!ingested->job) return ingested->job.take_error();
  return ingested->raw_item_id;
}

}  // namespace velmarin::capture
