#include "core/stored_text.h"

#include <string>

#include "core/log.h"
#include "core/unicode.h"

namespace velmarin {

Result<void> check_stored_size(std::string_view what, std::size_t bytes, TextBound bound) {
  if (bytes <= bound.bytes) return ok();
  return fail(std::string(what) + " is too large to store: " + std::to_string(bytes) + " bytes (at most " +
              std::string(bound.name) + ", " + std::to_string(bound.bytes) + " bytes)");
}

Result<void> check_stored_text_size(std::string_view what, const std::optional<std::string>& text) {
  return text ? check_stored_text_size(what, *text) : ok();
}

Result<void> first_failure(std::initializer_list<Result<void>> checks) {
  for (const Result<void>& check : checks) {
    if (!check) return check;
  }
  return ok();
}

std::string_view cut_to_stored_text_size(std::string_view text) {
  return unicode::cut_at_char_boundary(text, kMaxStoredTextBytes);
}

void log_stored_text_cut(std::string_view area, std::string_view what, std::size_t from, std::size_t to) {
  log_info(area, "Cut " + std::string(what) + " of " + std::to_string(from) + " bytes to " + std::to_string(to) +
                     " bytes (the " + std::string(kMaxStoredTextName) + " bound)");
}

std::string_view cut_and_log_stored_text(std::string_view area, std::string_view what, std::string_view text) {
  const std::string_view kept = cut_to_stored_text_size(text);
  if (kept.size() < text.size()) log_stored_text_cut(area, what, text.size(), kept.size());
  return kept;
}

}  // namespace velmarin
