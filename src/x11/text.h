#pragma once
// X11 strings come as UTF8_STRING or as STRING, which is Latin-1 by
// definition but often carries UTF-8 in practice. These turn either into
// valid UTF-8.

#include <string>
#include <string_view>

namespace velmarin::x11 {

bool is_valid_utf8(std::string_view bytes);

// Every byte as the Unicode code point of the same value.
std::string latin1_to_utf8(std::string_view bytes);

// Valid UTF-8 stays as it is; anything else is read as Latin-1.
std::string utf8_or_latin1(std::string_view bytes);

// Invalid sequences replaced by U+FFFD, one per maximal bad subpart.
std::string repair_utf8(std::string_view bytes);

}  // namespace velmarin::x11
