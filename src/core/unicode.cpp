#include "core/unicode.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace velmarin::unicode {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character at `pos`; on an invalid sequence returns U+FFFD and
// advances past the longest valid-looking prefix (at least one byte).
char32_t decode_one(std::string_view s, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  const Utf8Lead form = utf8_lead(lead);
  if (form.length == 0) {
    ++pos;
    return kReplacement;
  }
  char32_t value = lead & (0x7F >> form.length);
  std::size_t i = pos + 1;
  for (std::size_t k = 1; k < form.length; ++k, ++i) {
    if (i >= s.size()) {
      pos = i;
      return kReplacement;
    }
    const unsigned char next = byte(i);
    const unsigned char lo = k == 1 ? form.second_low : 0x80;
    const unsigned char hi = k == 1 ? form.second_high : 0xBF;
    if (next < lo || next > hi) {
      pos = i;
      return kReplacement;
    }
    value = (value << 6) | (next & 0x3F);
  }
  pos = i;
  return value;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

Utf8Lead utf8_lead(unsigned char byte) {
  if (byte < 0x80) return {1};
  if (byte >= 0xC2 && byte <= 0xDF) return {2};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return {3};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  if (byte >= 0xF1 && byte <= 0xF3) return {4};
  return {};
}

std::u32string decode(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) out.push_back(decode_one(utf8, pos));
  return out;
}

void append(std::string& utf8, char32_t ch) {
  if (ch < 0x80) {
    utf8.push_back(static_cast<char>(ch));
  } else if (ch < 0x800) {
    utf8.push_back(static_cast<char>(0xC0 | (ch >> 6)));
    utf8.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else if (ch < 0x10000) {
    utf8.push_back(static_cast<char>(0xE0 | (ch >> 12)));
    utf8.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    utf8.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  } else {
    utf8.push_back(static_cast<char>(0xF0 | (ch >> 18)));
    utf8.push_back(static_cast<char>(0x80 | ((ch >> 12) & 0x3F)));
    utf8.push_back(static_cast<char>(0x80 | ((ch >> 6) & 0x3F)));
    utf8.push_back(static_cast<char>(0x80 | (ch & 0x3F)));
  }
}

std::string encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t ch : text) append(out, ch);
  return out;
}

std::string from_utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return encode(decode(bytes));
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    // Stored texts are mostly ASCII (vectors are all of it): skip it fast.
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    const char32_t ch = decode_one(bytes, pos);
    if (ch == kReplacement && !(pos - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD")) {
      return false;
    }
  }
  return true;
}

std::size_t char_count(std::string_view utf8) {
  std::size_t count = 0;
  for (unsigned char byte : utf8) count += is_continuation(byte) ? 0 : 1;
  return count;
}

std::string_view cut_at_char_boundary(std::string_view utf8, std::size_t max_bytes) {
  if (utf8.size() <= max_bytes) return utf8;
  std::size_t end = max_bytes;
  while (end > 0 && is_continuation(static_cast<unsigned char>(utf8[end]))) --end;
  return utf8.substr(0, end);
}

std::string_view first_chars(std::string_view utf8, std::size_t max_chars) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (is_continuation(static_cast<unsigned char>(utf8[i]))) continue;
    if (seen == max_chars) return utf8.substr(0, i);
    ++seen;
  }
  return utf8;
}

std::string to_lower(std::string_view utf8) {
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  text.toLower(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

bool is_alphabetic(char32_t ch) { return u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_ALPHABETIC); }
bool is_white_space(char32_t ch) { return u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_WHITE_SPACE); }
bool is_uppercase(char32_t ch) { return u_hasBinaryProperty(static_cast<UChar32>(ch), UCHAR_UPPERCASE); }

bool is_numeric(char32_t ch) {
  const auto category = u_charType(static_cast<UChar32>(ch));
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t ch) { return is_alphabetic(ch) || is_numeric(ch); }

std::string_view trim(std::string_view utf8) {
  std::size_t begin = 0;
  while (begin < utf8.size()) {
    std::size_t next = begin;
    if (!is_white_space(decode_one(utf8, next))) break;
    begin = next;
  }
  std::size_t end = utf8.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && is_continuation(static_cast<unsigned char>(utf8[start]))) --start;
    std::size_t pos = start;
    if (!is_white_space(decode_one(utf8, pos))) break;
    end = start;
  }
  return utf8.substr(begin, end - begin);
}

}  // namespace velmarin::unicode
