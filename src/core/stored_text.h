#pragma once
// The one bound on text entering the store (kMaxStoredTextBytes), for every
// source: refused where the user hands text over, cut where the program
// captures it by itself.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace velmarin {

// Fails when `text` is larger than the bound, with the text shown to the
// user: "{what} is too large to store: {n} bytes (at most 1 MiB, 1048576
// bytes)".
Result<void> check_stored_text_size(std::string_view what, std::string_view text);

inline Result<void> check_stored_text_size(std::string_view what, const std::string& text) {
  return check_stored_text_size(what, std::string_view(text));
}
// The same for a text that may be absent (which passes).
Result<void> check_stored_text_size(std::string_view what, const std::optional<std::string>& text);

// The first failure of `checks`, or success.
Result<void> first_failure(std::initializer_list<Result<void>> checks);

// `text` cut to the bound at a character boundary; whole when it fits.
std::string_view cut_to_stored_text_size(std::string_view text);

}  // namespace velmarin
