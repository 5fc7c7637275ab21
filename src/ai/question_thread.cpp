#include "ai/question_thread.h"

#include "core/unicode.h"
#include "db/database.h"

namespace velmarin::ai {
namespace {

constexpr std::size_t kLongestWholeTitle = 50;
constexpr std::size_t kCutTitleBytes = 47;

}  // namespace

std::vector<AskAiSource> sources_of(const std::vector<RelevantMemory>& memories) {
  std::vector<AskAiSource> sources;
  sources.reserve(memories.size());
  for (const auto& memory : memories) sources.push_back({memory.id, memory.title});
  return sources;
}

OrderedJson to_json(const std::vector<AskAiSource>& sources) {
  OrderedJson array = OrderedJson::array();
  for (const auto& source : sources) {
    OrderedJson item;
    item["record_id"] = source.record_id;
    item["title"] = source.title;
    array.push_back(std::move(item));
  }
  return array;
}

std::string thread_title_for(std::string_view question) {
  if (question.size() <= kLongestWholeTitle) return std::string(question);
  return std::string(unicode::cut_at_char_boundary(question, kCutTitleBytes)) + "...";
}

Result<std::string> resolve_question_thread(db::Database& db, std::string_view question,
                                            const std::optional<std::string>& thread_id) {
  if (!thread_id) {
    auto thread = db.create_chat_thread(thread_title_for(question));
    if (!thread) return thread.take_error();
    return thread->id;
  }
  auto threads = db.get_chat_threads();
  if (!threads) return threads.take_error();
  for (const auto& thread : *threads) {
    if (thread.id == *thread_id) return thread.id;
  }
  return fail("Thread not found");
}

}  // namespace velmarin::ai
