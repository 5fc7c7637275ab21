#include "ai/ask_stream.h"

#include "ai/client.h"
#include "ai/question_thread.h"
#include "ai/streaming.h"
#include "core/app_handle.h"
#include "core/log.h"
#include "core/stored_text.h"
#include "core/unicode.h"
#include "db/database.h"

namespace velmarin::ai {

const std::string_view CHAT_SYSTEM_PROMPT =
    "You are a helpful personal memory assistant. The user stores their thoughts, decisions, meetings, and "
    "notes in Velmarin. Answer their questions using the memories provided below.\n"
    "\n"
    "Rules:\n"
    "- Answer naturally and conversationally, like a knowledgeable assistant.\n"
    "- Do NOT use bracket references like [1] or [2] in your response.\n"
    "- Instead, mention specific details naturally (names, dates, topics) so the user knows which memory "
    "you're referring to.\n"
    "- Be concise: 2-4 sentences unless more detail is needed.\n"
    "- If none of the memories are relevant, say \"I don't have that in your memories yet.\"\n"
    "- Never make up information that isn't in the memories.\n"
    "\n"
    "User's memories:\n";

namespace {

constexpr std::size_t kHistoryMessages = 10;
constexpr std::size_t kUserMessagesInQuery = 2;
constexpr std::size_t kLongestQueryBytes = 500;

// Emitting is best effort: a window that cannot be reached changes nothing.
void emit_chunk(AppHandle& app, const OrderedJson& payload) {
  try {
    app.emit(std::string(kStreamChunkEvent), payload);
  } catch (...) {}
}

OrderedJson piece_event(const std::string& thread_id, const std::string& content) {
  OrderedJson payload;
  payload["thread_id"] = thread_id;
  payload["content"] = content;
  payload["done"] = false;
  return payload;
}

OrderedJson done_event(const std::string& thread_id, const std::string& content, const OrderedJson& sources) {
  OrderedJson payload;
  payload["thread_id"] = thread_id;
  payload["content"] = content;
  payload["done"] = true;
  payload["sources"] = sources;
  return payload;
}

std::vector<ChatMessage> request_messages(const std::vector<RelevantMemory>& memories,
                                          const std::vector<db::ChatMessage>& history, std::string_view question) {
  std::vector<ChatMessage> messages;
  messages.push_back({"system", build_chat_system_prompt(memories)});
  for (const auto& message : history) messages.push_back({message.role, message.content});
  messages.push_back({"user", std::string(question)});
  return messages;
}

}  // namespace

OrderedJson to_json(const AskAiStreamResult& result) {
  OrderedJson out;
  out["thread_id"] = result.thread_id;
  out["message_id"] = result.message_id;
  return out;
}

std::string build_chat_system_prompt(const std::vector<RelevantMemory>& memories) {
  std::string prompt(CHAT_SYSTEM_PROMPT);
  if (memories.empty()) return prompt + "(No relevant memories found)";
  for (std::size_t i = 0; i < memories.size(); ++i) {
    const auto& memory = memories[i];
    if (i > 0) prompt += '\n';
    prompt += "Memory " + std::to_string(i + 1) + " — \"" + memory.title + "\" (" + memory.record_type + ")\n";
    prompt += "Summary: " + memory.summary;
    if (!memory.content.empty()) prompt += "\nDetails: " + memory.content;
    prompt += '\n';
  }
  return prompt;
}

std::vector<db::ChatMessage> chat_history(const std::vector<db::ChatMessage>& thread_messages) {
  if (thread_messages.size() < 2) return {};
  const std::size_t end = thread_messages.size() - 1;
  const std::size_t begin = end > kHistoryMessages ? end - kHistoryMessages : 0;
  return {thread_messages.begin() + static_cast<std::ptrdiff_t>(begin),
          thread_messages.begin() + static_cast<std::ptrdiff_t>(end)};
}

std::string retrieval_query(const std::vector<db::ChatMessage>& history, std::string_view question) {
  if (history.empty()) return std::string(question);
  std::vector<std::string> parts;
  for (auto it = history.rbegin(); it != history.rend() && parts.size() < kUserMessagesInQuery; ++it) {
    if (it->role == "user") parts.insert(parts.begin(), it->content);
  }
  std::string query;
  for (const auto& part : parts) query += part + " ";
  query += question;
  return std::string(unicode::cut_at_char_boundary(query, kLongestQueryBytes));
}

Result<AskAiStreamResult> ask_ai_stream(db::Database& db, AppHandle& app, std::string_view question,
                                        const std::optional<std::string>& thread_id) {
  auto thread = resolve_question_thread(db, question, thread_id);
  if (!thread) return thread.take_error();
  if (auto stored = db.insert_chat_message(*thread, "user", question); !stored) return stored.take_error();

  const auto history = chat_history(db.get_chat_messages(*thread).value_or({}));
  const AiClient client = make_ai_client(db);
  const auto memories = find_relevant_context(db, retrieval_query(history, question));
  const OrderedJson sources = to_json(sources_of(memories));

  if (!is_available(client)) {
    auto message = db.insert_chat_message(*thread, "assistant", kStreamUnreachableReply);
    if (!message) return message.take_error();
    emit_chunk(app, done_event(*thread, std::string(kStreamUnreachableReply), OrderedJson::array()));
    return AskAiStreamResult{*thread, *message};
  }

  std::string answer;
  StreamDecoder decoder(stream_format_of(client));
  auto reading =
      generate_chat_stream(client, request_messages(memories, history, question), [&](std::string_view piece) {
        for (auto& text : decoder.feed(piece)) {
          answer += text;
          emit_chunk(app, piece_event(*thread, text));
        }
      });
  if (!reading) return reading.take_error();
  if (reading->read_error) log_error("AI Stream", "Error: " + *reading->read_error);

  // The page has seen every piece; the store keeps the answer's bounded start.
  auto message =
      db.insert_chat_message(*thread, "assistant", cut_and_log_stored_text("AI Stream", "an answer", answer));
  if (!message) return message.take_error();
  emit_chunk(app, done_event(*thread, "", sources));
  return AskAiStreamResult{*thread, *message};
}

}  // namespace velmarin::ai
