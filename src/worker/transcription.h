#pragma once
// Pieces of the transcribe job that tests check on their own.

#include <cstddef>
#include <string_view>

namespace velmarin::worker {

// Maximal runs of characters that are not Unicode white space.
std::size_t count_words(std::string_view text);

}  // namespace velmarin::worker
