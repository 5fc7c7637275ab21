#pragma once
// The chat thread a question is stored in, shared by the one-piece and the
// streamed answers, and the sources an answer cites.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/retrieval.h"
#include "core/json.h"
#include "core/result.h"

namespace velmarin::db {
class Database;
}

namespace velmarin::ai {

// A memory cited by an answer.
struct AskAiSource {
  std::string record_id;
  std::string title;
};

std::vector<AskAiSource> sources_of(const std::vector<RelevantMemory>& memories);
// [{"record_id", "title"}, ...]
OrderedJson to_json(const std::vector<AskAiSource>& sources);

// The question itself when at most 50 bytes long, else its first 47 bytes
// (cut at a character boundary) and "...".
std::string thread_title_for(std::string_view question);

// The id of thread `thread_id` ("Thread not found" when there is none), or
// of a new thread titled after the question when no id is given.
Result<std::string> resolve_question_thread(db::Database& db, std::string_view question,
                                            const std::optional<std::string>& thread_id);

}  // namespace velmarin::ai
