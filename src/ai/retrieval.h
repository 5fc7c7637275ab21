#pragma once
// The memories a question is about: keyword hits first, then the closest
// stored embeddings, at most five in all. Never fails: a failed step is
// logged ("[Ask] ...") and only makes the list shorter.

#include <string>
#include <string_view>
#include <vector>

namespace velmarin::db {
class Database;
}

namespace velmarin::ai {

struct RelevantMemory {
  std::string id;
  std::string title;
  std::string summary;  // empty when the record has none
  std::string content;  // empty when the record has none
  std::string record_type;
};

std::vector<RelevantMemory> find_relevant_context(db::Database& db, std::string_view query);

}  // namespace velmarin::ai
