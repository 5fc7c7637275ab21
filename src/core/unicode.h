#pragma once
// Unicode text rules on ICU. Every character rule of the system (letters,
// white space, digits, case) goes through here, never through ASCII tests.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmarin::unicode {

// Decodes UTF-8, replacing every invalid sequence with U+FFFD.
std::u32string decode(std::string_view utf8);
std::string encode(std::u32string_view text);
void append(std::string& utf8, char32_t ch);

// `bytes` with every invalid UTF-8 sequence replaced by U+FFFD.
std::string from_utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// What the first byte of a UTF-8 character says of it: how many bytes it
// takes (0 when the byte cannot start one) and the range its second byte
// must fall in, which rules out overlong forms, surrogates and values past
// U+10FFFF.
struct Utf8Lead {
  std::size_t length = 0;
  unsigned char second_low = 0x80;
  unsigned char second_high = 0xBF;
};
Utf8Lead utf8_lead(unsigned char byte);

// The number of characters (code points) of valid UTF-8 text.
std::size_t char_count(std::string_view utf8);

// The longest prefix of `utf8` of at most `max_bytes` bytes that ends on a
// character boundary.
std::string_view cut_at_char_boundary(std::string_view utf8, std::size_t max_bytes);
// The first `max_chars` characters of `utf8`.
std::string_view first_chars(std::string_view utf8, std::size_t max_chars);

// Full (context-sensitive, length-changing) lower-casing.
std::string to_lower(std::string_view utf8);

bool is_alphabetic(char32_t ch);    // Alphabetic property
bool is_white_space(char32_t ch);   // White_Space property
bool is_uppercase(char32_t ch);     // Uppercase property
bool is_numeric(char32_t ch);       // general category Nd, Nl or No
bool is_alphanumeric(char32_t ch);  // is_alphabetic || is_numeric

// `utf8` without leading and trailing White_Space characters.
std::string_view trim(std::string_view utf8);

}  // namespace velmarin::unicode
