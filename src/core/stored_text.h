#pragma once
// The bounds on text entering the store (kMaxStoredTextBytes,
// kMaxBoardStateBytes for a board's saved state, kMaxLabelBytes for a
// label), for every source: refused where the user hands text over, cut
// where the program captures or produces it by itself (a model's words
// included).

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/constants.h"
#include "core/result.h"

namespace velmarin {

struct TextBound {
  std::size_t bytes = 0;
  std::string_view name;  // as the user reads it: "1 MiB"
};
inline constexpr TextBound kStoredTextBound{kMaxStoredTextBytes, kMaxStoredTextName};
inline constexpr TextBound kBoardStateBound{kMaxBoardStateBytes, kMaxBoardStateName};
// A name that sorts or groups records (a record's type, a link's kind, a
// project's colour): it is repeated in listings, so it stays short.
inline constexpr TextBound kLabelBound{kMaxLabelBytes, kMaxLabelName};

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

// The same for a label (kLabelBound); an absent one passes.
inline Result<void> check_label_size(std::string_view what, std::string_view label) {
  return check_stored_size(what, label.size(), kLabelBound);
}
inline Result<void> check_label_size(std::string_view what, const std::string& label) {
  return check_stored_size(what, label.size(), kLabelBound);
}
Result<void> check_label_size(std::string_view what, const std::optional<std::string>& label);

// The first failure of `checks`, or success.
Result<void> first_failure(std::initializer_list<Result<void>> checks);

// `text` cut to the bound at a character boundary; whole when it fits.
std::string_view cut_to_stored_text_size(std::string_view text, TextBound bound = kStoredTextBound);

// Logs the cut of a text the program stores by itself: "Cut {what} of {from}
// bytes to {to} bytes (the 1 MiB bound)".
void log_stored_text_cut(std::string_view area, std::string_view what, std::size_t from, std::size_t to,
                         TextBound bound = kStoredTextBound);

// A text the program stores by itself, cut to the bound as
// cut_to_stored_text_size does, with the cut logged.
std::string_view cut_and_log_stored_text(std::string_view area, std::string_view what, std::string_view text,
                                         TextBound bound = kStoredTextBound);

// Texts the program produces together and stores also as one JSON text (a
// model's verdict, a record's tags): each is kept whole while the budget
// allows, the one it runs out in is cut at a character boundary, and later
// ones are emptied or dropped. A text costs its JSON form (quotes and
// escapes included) and one byte of separator.
class StoredTextBudget {
 public:
  explicit StoredTextBudget(std::size_t bytes) : left_(bytes) {}

  // Spends `bytes` of framing (keys, braces).
  void spend(std::size_t bytes) { left_ -= std::min(bytes, left_); }
  // Cuts `text` to what is left and spends its cost; false when it was cut.
  bool fit(std::string& text);
  // Fits each text in turn; those after the one the budget ran out in are
  // dropped, and that one too when nothing of it is left.
  void fit(std::vector<std::string>& texts);

 private:
  std::size_t left_;
};

}  // namespace velmarin
