#include "ai/ask.h"

#include "ai/generation.h"
#include "core/stored_text.h"
#include "db/database.h"

namespace velmarin::ai {

OrderedJson to_json(const AskAiResponse& response) {
  OrderedJson out;
  out["thread_id"] = response.thread_id;
  out["message_id"] = response.message_id;
  out["content"] = response.content;
  out["sources"] = to_json(response.sources);
  return out;
}

std::string build_ask_prompt(std::string_view question, const std::vector<RelevantMemory>& memories) {
  std::string prompt =
      "You are a concise memory assistant. Answer the question using ONLY the memories below. Be brief and "
      "direct — 2-4 sentences max. If no memories are relevant, say \"I don't have that in your memories "
      "yet.\"\n\nQuestion: ";
  prompt += question;
  prompt += "\n\nMemories:\n";
  for (std::size_t i = 0; i < memories.size(); ++i) {
    const auto& memory = memories[i];
    if (i > 0) prompt += '\n';
    prompt += "[" + std::to_string(i + 1) + "] (" + memory.record_type + ") " + memory.title + ": " + memory.summary;
    if (!memory.content.empty()) prompt += " | " + memory.content;
  }
  prompt += "\n\nAnswer briefly:";
  return prompt;
}

Result<std::string> run_ask(const AiClient& client, std::string_view question,
                            const std::vector<RelevantMemory>& memories) {
  return generate_text(client, ASK_SYSTEM_PROMPT, build_ask_prompt(question, memories));
}

Result<AskAiResponse> ask_ai(db::Database& db, std::string_view question, const std::optional<std::string>& thread_id) {
  auto thread = resolve_question_thread(db, question, thread_id);
  if (!thread) return thread.take_error();
  if (auto stored = db.insert_chat_message(*thread, "user", question); !stored) return stored.take_error();

  const AiClient client = make_ai_client(db);
  const auto memories = find_relevant_context(db, question);

  if (!is_available(client)) {
    auto message = db.insert_chat_message(*thread, "assistant", kAskUnreachableReply);
    if (!message) return message.take_error();
    return AskAiResponse{*thread, *message, std::string(kAskUnreachableReply), {}};
  }

  auto answer = run_ask(client, question, memories);
  if (!answer) return answer.take_error();
  // The page is answered with what is kept.
  std::string kept(cut_and_log_stored_text("Ask", "an answer", *answer));
  auto message = db.insert_chat_message(*thread, "assistant", kept);
  if (!message) return message.take_error();
  return AskAiResponse{*thread, *message, std::move(kept), sources_of(memories)};
}

}  // namespace velmarin::ai
