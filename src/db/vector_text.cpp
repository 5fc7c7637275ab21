#include "db/vector_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

namespace velmarin::db {
namespace {

// Walks a text with the JSON grammar's rules for white space and numbers.
// Many thousands of 768-value vectors are read at once, so this avoids
// building a JSON document for each.
class VectorScanner {
 public:
  explicit VectorScanner(std::string_view text) : text_(text) {}

  void skip_white_space() {
    while (position_ < text_.size()) {
      const char ch = text_[position_];
      if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r') return;
      ++position_;
    }
  }

  bool take(char expected) {
    if (position_ < text_.size() && text_[position_] == expected) {
      ++position_;
      return true;
    }
    return false;
  }

  bool at_end() const { return position_ == text_.size(); }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)? read as a double. A
  // number too large for a double is refused; one too small becomes 0 or a
  // subnormal, as a JSON reader rounds it.
  std::optional<double> number() {
    const std::size_t start = position_;
    take('-');
    if (!take('0') && !digits()) return std::nullopt;
    if (take('.') && !digits()) return std::nullopt;
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (!digits()) return std::nullopt;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + position_;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range) {
      value = std::strtod(std::string(first, last).c_str(), nullptr);
      if (!std::isfinite(value)) return std::nullopt;
    } else if (error != std::errc{} || end != last) {
      return std::nullopt;
    }
    return value;
  }

 private:
  bool digits() {
    const std::size_t start = position_;
    while (position_ < text_.size() && text_[position_] >= '0' && text_[position_] <= '9') ++position_;
    return position_ > start;
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

// The embedding model's width; other lengths still read, with regrowth.
constexpr std::size_t kTypicalLength = 768;

}  // namespace

std::vector<double> parse_vector_text(std::string_view text) {
  VectorScanner scanner(text);
  std::vector<double> values;
  values.reserve(kTypicalLength);
  scanner.skip_white_space();
  if (!scanner.take('[')) return {};
  scanner.skip_white_space();
  if (!scanner.take(']')) {
    while (true) {
      scanner.skip_white_space();
      auto value = scanner.number();
      if (!value) return {};
      values.push_back(*value);
      scanner.skip_white_space();
      if (scanner.take(']')) break;
      if (!scanner.take(',')) return {};
    }
  }
  scanner.skip_white_space();
  if (!scanner.at_end()) return {};
  return values;
}

}  // namespace velmarin::db
