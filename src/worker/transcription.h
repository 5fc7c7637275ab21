#pragma once
// Pieces of the transcribe job that tests check on their own.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmarin::worker {

// Maximal runs of characters that are not Unicode white space.
std::size_t count_words(std::string_view text);

// The raw item's metadata object (empty when absent, not JSON or not an
// object) with `transcript_duration` (always with a fraction, e.g. 125.0)
// and `transcript_words` set; compact, keys ascending.
std::string transcript_form(const std::optional<std::string>& metadata, double duration, std::size_t words);

}  // namespace velmarin::worker
