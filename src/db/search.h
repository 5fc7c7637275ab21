#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmarin::db {

// The keywords search_records looks for: the query cut at every character
// that is not a letter or digit, pieces of at least three bytes that are not
// stop words, each piece used once, at most the first 64 of them.
std::vector<std::string> search_keywords(std::string_view query);

}  // namespace velmarin::db
