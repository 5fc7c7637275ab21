#pragma once
// The tags of every record, kept in memory so that the dashboard counts
// them without reading and parsing every record's tags on each visit.
//
// Tags count per occurrence; equal counts keep the order in which a scan of
// the table in its own order (rowid) first meets each tag, as the counts
// read from the table always did.
//
// Not thread-safe: the store guards it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/models.h"

namespace velmarin::db {

// The tags a record's tags text holds, in order, repeats kept: those of a
// JSON array of strings; none for any other text.
std::vector<std::string> read_tags_text(std::string_view text);

class TagTally {
 public:
  // Sets the tags of the record at `order` (its rowid); none forgets it.
  void put(std::int64_t order, const std::vector<std::string>& tags);
  void remove(std::int64_t order);
  // The `most` most counted tags, most first.
  std::vector<TagCount> top(std::size_t most) const;

 private:
  struct TransparentHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };

  std::uint32_t name_id(const std::string& name);

  // Every name ever put; a name no record holds any more counts 0 and is
  // left out of `top`. A rebuild starts a new tally.
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::uint32_t, TransparentHash, std::equal_to<>> ids_;
  std::map<std::int64_t, std::vector<std::uint32_t>> records_;
};

}  // namespace velmarin::db
