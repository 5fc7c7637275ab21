// Chat threads, their messages, and questions answered in one piece or
// streamed to every window.

#include "ai/ask.h"
#include "ai/ask_stream.h"
#include "commands/answers.h"
#include "commands/command_groups.h"
#include "core/stored_text.h"
#include "db/database.h"

namespace velmarin::commands {
namespace {

Result<OrderedJson> get_chat_threads(db::Database& db, const ArgumentReader&) { return answer(db.get_chat_threads()); }

Result<OrderedJson> create_chat_thread(db::Database& db, const ArgumentReader& arguments) {
  auto title = arguments.text("title");
  if (!title) return title.take_error();
  if (auto sized = check_stored_text_size("The title", *title); !sized) return sized.take_error();
  return answer(db.create_chat_thread(*title));
}

Result<OrderedJson> get_chat_messages(db::Database& db, const ArgumentReader& arguments) {
  auto thread_id = arguments.text("threadId");
  if (!thread_id) return thread_id.take_error();
  return answer(db.get_chat_messages(*thread_id));
}

// Answers the message as the command knows it, without reading it back;
// its `created_at` is taken after the store call.
Result<OrderedJson> send_chat_message(db::Database& db, const ArgumentReader& arguments) {
  auto thread_id = arguments.text("threadId");
  if (!thread_id) return thread_id.take_error();
  auto content = arguments.text("content");
  if (!content) return content.take_error();
  if (auto sized = check_stored_text_size("The message", *content); !sized) return sized.take_error();
  auto id = db.insert_chat_message(*thread_id, "user", *content);
  if (!id) return id.take_error();
  return db::to_json(db::ChatMessage{*id, *thread_id, "user", *content, std::nullopt, db.now_text()});
}

Result<OrderedJson> delete_chat_thread(db::Database& db, const ArgumentReader& arguments) {
  auto id = arguments.text("id");
  if (!id) return id.take_error();
  return answer(db.delete_chat_thread(*id));
}

Result<OrderedJson> ask_ai(db::Database& db, const ArgumentReader& arguments) {
  auto question = arguments.text("question");
  if (!question) return question.take_error();
  if (auto sized = check_stored_text_size("The question", *question); !sized) return sized.take_error();
  auto thread_id = arguments.optional_text("threadId");
  if (!thread_id) return thread_id.take_error();
  auto response = ai::ask_ai(db, *question, *thread_id);
  if (!response) return response.take_error();
  return ai::to_json(*response);
}

// Answers after the last "ai_stream_chunk" event has gone out.
Result<OrderedJson> ask_ai_stream(const CommandCall& call) {
  auto app = call.app();
  if (!app) return app.take_error();
  auto db = call.db();
  if (!db) return db.take_error();
  auto question = call.arguments().text("question");
  if (!question) return question.take_error();
  if (auto sized = check_stored_text_size("The question", *question); !sized) return sized.take_error();
  auto thread_id = call.arguments().optional_text("threadId");
  if (!thread_id) return thread_id.take_error();
  auto result = ai::ask_ai_stream(**db, **app, *question, *thread_id);
  if (!result) return result.take_error();
  return ai::to_json(*result);
}

}  // namespace

std::vector<CommandEntry> chat_commands() {
  return {
      {"get_chat_threads", Lane::quick, with_store(get_chat_threads)},
      {"create_chat_thread", Lane::quick, with_store(create_chat_thread)},
      {"get_chat_messages", Lane::quick, with_store(get_chat_messages)},
      {"send_chat_message", Lane::quick, with_store(send_chat_message)},
      {"delete_chat_thread", Lane::quick, with_store(delete_chat_thread)},
      // A provider may take up to two minutes to answer.
      {"ask_ai", Lane::slow, with_store(ask_ai)},
      {"ask_ai_stream", Lane::slow, ask_ai_stream},
  };
}

}  // namespace velmarin::commands
