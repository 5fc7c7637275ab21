#pragma once
// Text the user hands over directly: the current selection (tray item and
// Super+Shift+S), text sent to the desktop's text service, and text typed
// or pasted into the user interface.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.h"
#include "core/result.h"
#include "db/database.h"

namespace velmarin::capture {

inline constexpr std::string_view kNoSelectionText = "No text selected. Select some text and try again.";

// At most 60 bytes shown whole; longer texts cut to 57 bytes at a character
// boundary, followed by "...".
std::string notification_preview(std::string_view text);

using SelectionReader = std::function<std::optional<std::string>()>;

// Saves the current selection. On X11 that is the PRIMARY selection, read
// directly: no key press is sent to the focused program (Ctrl+C would
// interrupt a terminal's program). Confirms with a notification. Without a
// store (`db` null) it ends silently after the word check. A selection
// larger than the store's bound is refused with a notification.
void save_selection(AppHandle& app, db::Database* db, const SelectionReader& read_selection);
void save_selection(AppHandle& app, db::Database* db);

// Told once how a text sent through the service ended: saved (the raw item
// and its job committed) or why not.
using ServiceTextDone = std::function<void(Result<void>)>;

// Entry of the desktop text service: refuses null, invalid UTF-8 and blank
// texts, and texts that arrive before the application handle was stored;
// otherwise starts save_service_text on the shared pool and returns. `done`
// hears the outcome in every case, on whichever thread it is known.
void handle_service_text(const char* text, std::shared_ptr<db::Database> db, ServiceTextDone done = {});
// Saves a text sent through the service (any number of words) and confirms
// it with a notification; a text larger than the store's bound is refused.
Result<void> save_service_text(AppHandle& app, db::Database* db, const std::string& text);

// The capture_text command: stores `text` under `source` with `metadata`
// unchanged and queues its triage; the new raw item's id, or the store's
// error text. A text or metadata larger than the store's bound is refused.
Result<std::string> capture_text(db::Database& db, const std::string& text, const std::string& source,
                                 const std::optional<std::string>& metadata);

}  // namespace velmarin::capture
