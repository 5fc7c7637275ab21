#include "db/vector_text.h"

#include <fast_float/fast_float.h>

#include <cmath>
#include <optional>

namespace velmarin::db {
namespace {

// The embedding model's width; other lengths still read, with regrowth.
constexpr std::size_t kTypicalLength = 768;

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

const char* skip_digits(const char* at, const char* end) {
  while (at < end && is_digit(*at)) ++at;
  return at;
}

// Whether [first, last) is exactly one JSON number:
// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_json_number(const char* first, const char* last) {
  const char* at = first;
  if (at < last && *at == '-') ++at;
  if (at == last) return false;
  if (*at == '0') {
    ++at;
  } else if (is_digit(*at)) {
    at = skip_digits(at, last);
  } else {
    return false;
  }
  if (at < last && *at == '.') {
    const char* digits = at + 1;
    at = skip_digits(digits, last);
    if (at == digits) return false;
  }
  if (at < last && (*at == 'e' || *at == 'E')) {
    ++at;
    if (at < last && (*at == '+' || *at == '-')) ++at;
    const char* digits = at;
    at = skip_digits(digits, last);
    if (at == digits) return false;
  }
  return at == last;
}

// Walks a text with the JSON grammar's rules for white space and numbers.
// Many thousands of 768-value vectors are read at once, so this avoids
// building a JSON document for each.
class VectorScanner {
 public:
  explicit VectorScanner(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  void skip_white_space() {
    while (at_ < end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
  }

  bool take(char expected) {
    if (at_ < end_ && *at_ == expected) {
      ++at_;
      return true;
    }
    return false;
  }

  bool at_end() const { return at_ == end_; }

  // One JSON number read as the nearest double. The converter reads a wider
  // grammar (a leading dot, "inf"), so what it consumed must also be exactly
  // one JSON number. A number too large for a double is refused; one too
  // small becomes 0 or a subnormal, as a JSON reader rounds it.
  std::optional<double> number() {
    double value = 0;
    const auto [last, error] = fast_float::from_chars(at_, end_, value);
    if (error != std::errc{} || !is_json_number(at_, last) || !std::isfinite(value)) return std::nullopt;
    at_ = last;
    return value;
  }

 private:
  const char* at_;
  const char* end_;
};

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
