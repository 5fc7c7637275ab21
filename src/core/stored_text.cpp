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

Result<void> check_label_size(std::string_view what, const std::optional<std::string>& label) {
  return label ? check_label_size(what, *label) : ok();
}

Result<void> first_failure(std::initializer_list<Result<void>> checks) {
  for (const Result<void>& check : checks) {
    if (!check) return check;
  }
  return ok();
}

std::string_view cut_to_stored_text_size(std::string_view text, TextBound bound) {
  return unicode::cut_at_char_boundary(text, bound.bytes);
}

void log_stored_text_cut(std::string_view area, std::string_view what, std::size_t from, std::size_t to,
                         TextBound bound) {
  log_info(area, "Cut " + std::string(what) + " of " + std::to_string(from) + " bytes to " + std::to_string(to) +
                     " bytes (the " + std::string(bound.name) + " bound)");
}

std::string_view cut_and_log_stored_text(std::string_view area, std::string_view what, std::string_view text,
                                         TextBound bound) {
  const std::string_view kept = cut_to_stored_text_size(text, bound);
  if (kept.size() < text.size()) log_stored_text_cut(area, what, text.size(), kept.size(), bound);
  return kept;
}

namespace {

// What one byte of a text costs in its JSON form.
std::size_t json_byte_size(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  if (byte == '"' || byte == '\\' || byte == '\b' || byte == '\f' || byte == '\n' || byte == '\r' || byte == '\t') {
    return 2;
  }
  return value < 0x20 ? 6 : 1;
}

}  // namespace

bool StoredTextBudget::fit(std::string& text) {
  constexpr std::size_t kFraming = 3;  // the quotes and a separator
  if (left_ < kFraming) {
    text.clear();
    return false;
  }
  std::size_t cost = kFraming;
  std::size_t kept = 0;
  while (kept < text.size() && cost + json_byte_size(text[kept]) <= left_) cost += json_byte_size(text[kept++]);
  const bool whole = kept == text.size();
  if (!whole) {
    const std::size_t boundary = unicode::cut_at_char_boundary(text, kept).size();
    for (std::size_t i = boundary; i < kept; ++i) cost -= json_byte_size(text[i]);
    text.resize(boundary);
  }
  left_ -= cost;
  return whole;
}

void StoredTextBudget::fit(std::vector<std::string>& texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!fit(texts[i])) {
      texts.resize(texts[i].empty() ? i : i + 1);
      return;
    }
  }
}

}  // namespace velmarin
