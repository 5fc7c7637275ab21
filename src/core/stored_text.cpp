#include "core/stored_text.h"

#include <string>

#include "core/constants.h"
#include "core/unicode.h"

namespace velmarin {

Result<void> check_stored_text_size(std::string_view what, std::string_view text) {
  if (text.size() <= kMaxStoredTextBytes) return ok();
  return fail(std::string(what) + " is too large to store: " + std::to_string(text.size()) + " bytes (at most " +
              std::string(kMaxStoredTextName) + ", " + std::to_string(kMaxStoredTextBytes) + " bytes)");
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

}  // namespace velmarin
