#pragma once
// The pure judgements the passive capture loop makes about what it reads:
// which applications are never captured, which count as productive, how
// recognised screen text is cleaned of interface noise, whether what is left
// is worth keeping, what was newly written and how alike two texts are.
//
// Every character rule is a Unicode rule (words split at any White_Space
// character, letters by the Alphabetic property). Lengths are UTF-8 bytes
// unless a comment says characters.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmarin::capture {

// The words of `text`: maximal runs of characters that are not white space.
std::vector<std::string_view> split_words(std::string_view text);
std::size_t word_count(std::string_view text);

bool is_productive_app(std::string_view app_name);
bool should_skip_app(std::string_view app_name);

// The kept sentences of recognised screen text, joined by single blanks on
// one line; empty when nothing is worth keeping.
std::string clean_ocr_text(std::string_view text);

// Whether text reads like prose rather than interface fragments.
bool is_quality_content(std::string_view text);

// The lines of `current` (trimmed, at least 5 bytes) that `previous` did not
// have, joined by "\n".
std::string extract_delta_text(std::string_view previous, std::string_view current);

// Jaccard similarity of the two texts' sets of distinct words (as written);
// 1.0 for two texts without words.
double text_similarity(std::string_view a, std::string_view b);

// The tables, exposed for tests and for the classification above.
const std::vector<std::string_view>& productive_apps();
const std::vector<std::string_view>& skipped_apps();

}  // namespace velmarin::capture
