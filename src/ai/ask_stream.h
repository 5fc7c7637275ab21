#pragma once
// Streamed chat answers (the chat page): the question is stored in its
// thread, the provider's answer goes to every window piece by piece as
// "ai_stream_chunk" events, the whole answer is stored, and one last event
// with "done": true carries the cited memories.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/generation.h"
#include "ai/retrieval.h"
#include "core/json.h"
#include "core/result.h"

namespace velmarin {
class AppHandle;
}
namespace velmarin::db {
class Database;
struct ChatMessage;
}  // namespace velmarin::db

namespace velmarin::ai {

inline constexpr std::string_view kStreamChunkEvent = "ai_stream_chunk";
inline constexpr std::string_view kStreamUnreachableReply =
    "I'm unable to connect to the AI provider right now. Please check your settings.";
extern const std::string_view CHAT_SYSTEM_PROMPT;

struct AskAiStreamResult {
  std::string thread_id;
  std::string message_id;
};

// {"thread_id", "message_id"}
OrderedJson to_json(const AskAiStreamResult& result);

// CHAT_SYSTEM_PROMPT followed by one block per memory, or
// "(No relevant memories found)".
std::string build_chat_system_prompt(const std::vector<RelevantMemory>& memories);

// Up to 10 messages before the newest one (the question just stored),
// oldest first; none when the thread holds fewer than two messages.
std::vector<db::ChatMessage> chat_history(const std::vector<db::ChatMessage>& thread_messages);

// The question, after the contents of the latest two "user" messages of
// the history, joined by blanks and cut to 500 bytes.
std::string retrieval_query(const std::vector<db::ChatMessage>& history, std::string_view question);

// The body of the `ask_ai_stream` command. Returns once the whole answer is
// stored and the last event sent.
Result<AskAiStreamResult> ask_ai_stream(db::Database& db, AppHandle& app, std::string_view question,
                                        const std::optional<std::string>& thread_id);

}  // namespace velmarin::ai
