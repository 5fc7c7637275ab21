#pragma once
// Questions answered in one piece (the small Ask AI window): the question
// and the answer are stored in a chat thread; no earlier messages are sent
// and no events are emitted.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/client.h"
#include "ai/question_thread.h"
#include "ai/retrieval.h"
#include "core/json.h"
#include "core/result.h"

namespace velmarin::db {
class Database;
}

namespace velmarin::ai {

inline constexpr std::string_view ASK_SYSTEM_PROMPT =
    "You are a concise memory assistant for the Velmarin memory system. Be concise and specific.";
inline constexpr std::string_view kAskUnreachableReply =
    "I'm unable to connect to the AI provider right now. Please check your settings and try again.";

struct AskAiResponse {
  std::string thread_id;
  std::string message_id;
  std::string content;
  std::vector<AskAiSource> sources;
};

// {"thread_id", "message_id", "content", "sources": [{"record_id", "title"}]}
OrderedJson to_json(const AskAiResponse& response);

std::string build_ask_prompt(std::string_view question, const std::vector<RelevantMemory>& memories);

// generate_text with ASK_SYSTEM_PROMPT and the question prompt.
Result<std::string> run_ask(const AiClient& client, std::string_view question,
                            const std::vector<RelevantMemory>& memories);

// The body of the `ask_ai` command.
Result<AskAiResponse> ask_ai(db::Database& db, std::string_view question, const std::optional<std::string>& thread_id);

}  // namespace velmarin::ai
