#include "db/tag_tally.h"

#include <algorithm>

#include "core/json.h"

namespace velmarin::db {
namespace {

bool is_json_white_space(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

// Reads a tags text written the usual way, a JSON array of strings without
// escapes; false for any other text, which the JSON reader then decides.
// The JSON reader made most of the cost of counting every record's tags.
bool read_plain_tags(std::string_view text, std::vector<std::string>& tags) {
  tags.clear();
  std::size_t at = 0;
  const auto skip_white_space = [&] {
    while (at < text.size() && is_json_white_space(text[at])) ++at;
  };
  const auto take = [&](char expected) {
    skip_white_space();
    if (at == text.size() || text[at] != expected) return false;
    ++at;
    skip_white_space();
    return true;
  };
  if (!take('[')) return false;
  if (take(']')) return at == text.size();
  while (true) {
    if (at == text.size() || text[at] != '"') return false;
    const std::size_t start = ++at;
    while (at < text.size() && text[at] != '"') {
      if (text[at] == '\\' || static_cast<unsigned char>(text[at]) < 0x20) return false;
      ++at;
    }
    if (at == text.size()) return false;
    tags.emplace_back(text.substr(start, at - start));
    ++at;
    if (take(']')) return at == text.size();
    if (!take(',')) return false;
  }
}

}  // namespace

std::vector<std::string> read_tags_text(std::string_view text) {
  std::vector<std::string> tags;
  if (read_plain_tags(text, tags)) return tags;
  tags.clear();
  auto parsed = parse_json(text);
  if (!parsed || !parsed->is_array()) return tags;
  for (const auto& tag : *parsed) {
    if (!tag.is_string()) return tags;
  }
  for (const auto& tag : *parsed) tags.push_back(tag.get<std::string>());
  return tags;
}

std::uint32_t TagTally::name_id(const std::string& name) {
  auto known = ids_.find(name);
  if (known != ids_.end()) return known->second;
  const auto id = static_cast<std::uint32_t>(names_.size());
  names_.push_back(name);
  ids_.emplace(name, id);
  return id;
}

void TagTally::put(std::int64_t order, const std::vector<std::string>& tags) {
  if (tags.empty()) {
    remove(order);
    return;
  }
  std::vector<std::uint32_t> ids;
  ids.reserve(tags.size());
  for (const std::string& tag : tags) ids.push_back(name_id(tag));
  records_[order] = std::move(ids);
}

void TagTally::remove(std::int64_t order) { records_.erase(order); }

std::vector<TagCount> TagTally::top(std::size_t most) const {
  std::vector<std::int64_t> counts(names_.size(), 0);
  std::vector<std::uint32_t> first_seen;
  for (const auto& [order, ids] : records_) {
    for (const std::uint32_t id : ids) {
      if (counts[id]++ == 0) first_seen.push_back(id);
    }
  }
  std::stable_sort(first_seen.begin(), first_seen.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return counts[a] > counts[b]; });
  std::vector<TagCount> tags;
  for (std::size_t i = 0; i < std::min(most, first_seen.size()); ++i) {
    tags.push_back(TagCount{names_[first_seen[i]], counts[first_seen[i]]});
  }
  return tags;
}

}  // namespace velmarin::db
