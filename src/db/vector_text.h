#pragma once

#include <string_view>
#include <vector>

namespace velmarin::db {

// Reads a stored vector text: one JSON array of numbers, surrounded by
// nothing but JSON white space. Any other text (not JSON, not an array, an
// element that is not a number, trailing content) gives the empty vector.
std::vector<double> parse_vector_text(std::string_view text);

}  // namespace velmarin::db
