#pragma once
// The bounds on text entering the store (kMaxStoredTextBytes, and
// kMaxBoardStateBytes for a board's saved state), for every source:
// refused where the user hands text over, cut where the program captures
// or produces it by itself.

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/constants.h"
#include "core/result.h"

namespace velmarin {

struct TextBound {
  std::size_t bytes = 0;
  std::string_view name;  // as the user reads it: "1 MiB"
};
inline constexpr TextBound kStoredTextBound{kMaxStoredTextBytes, kMaxStoredTextName};
inline constexpr TextBound kBoardStateBound{kMaxBoardStateBytes, kMaxBoardStateName};

// Fails when `bytes` is more than `bound`, with the text shown to the user:
// "{what} is too large to store: {n} bytes (at most 1 MiB, 1048576 bytes)".
Result<void> check_stored_size(std::string_view what, std::size_t bytes, TextBound bound = kStoredTextBound);

// The same for one text.
inline Result<void> check_stored_text_size(std::string_view what, std::string_view text) {
  return check_stored_size(what, text.size());
}
inline Result<void> check_stored_text_size(std::string_view what, const std::string& text) {
  return check_stored_size(what, text.size());
}
// The same for a text that may be absent (which passes).
Result<void> check_stored_text_size(std::string_view what, const std::optional<std::string>& text);

// The first failure of `checks`, or success.
Result<void> first_failure(std::initializer_list<Result<void>> checks);

// `text` cut to the bound at a character boundary; whole when it fits.
std::string_view cut_to_stored_text_size(std::string_view text);

// Logs the cut of a text the program stores by itself: "Cut {what} of {from}
// bytes to {to} bytes (the 1 MiB bound)".
void log_stored_text_cut(std::string_view area, std::string_view what, std::size_t from, std::size_t to);

// A text the program stores by itself, cut to the bound as
// cut_to_stored_text_size does, with the cut logged.
std::string_view cut_and_log_stored_text(std::string_view area, std::string_view what, std::string_view text);

}  // namespace velmarin
