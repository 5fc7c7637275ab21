#pragma once
// Capture-length English prose for the keyword search's tests and
// benchmark: sentences of common words, most of them frequent and some
// rare as in real text, with people's names and misspellings that each
// turn up in few records, and two words that never occur. Long records
// hold most three-letter pieces of common words, which is what a keyword
// index must cope with.

#include <cstdint>
#include <random>
#include <string>

namespace velmarin::testing {

// A name and a misspelling no generated text holds.
inline constexpr const char* kAbsentName = "Harlow";
inline constexpr const char* kAbsentMisspelling = "recieve";

class ProseWriter {
 public:
  explicit ProseWriter(std::uint64_t seed);

  // Sentences of `fewest` to `most` words in all.
  std::string text(int fewest, int most);

 private:
  std::string word();
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::mt19937_64 random_;
  std::discrete_distribution<std::size_t> common_;
};

}  // namespace velmarin::testing
