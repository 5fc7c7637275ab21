// Chat threads and their messages.

#include "commands/answers.h"
#include "commands/command_groups.h"
#include "core/time.h"
#include "db/database.h"

namespace velmarin::commands {
namespace {

Result<OrderedJson> get_chat_threads(db::Database& db, const ArgumentReader&) {
  return answer(db.get_chat_threads());
}

Result<OrderedJson> create_chat_thread(db::Database& db, const ArgumentReader& arguments) {
  auto title = arguments.text("title");
  if (!title) return title.take_error();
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
  auto id = db.insert_chat_message(*thread_id, "user", *content);
  if (!id) return id.take_error();
  return db::to_json(db::ChatMessage{*id, *thread_id, "user", *content, std::nullopt, now_rfc3339()});
}

Result<OrderedJson> delete_chat_thread(db::Database& db, const ArgumentReader& arguments) {
  auto id = arguments.text("id");
  if (!id) return id.take_error();
  return answer(db.delete_chat_thread(*id));
}

}  // namespace

std::vector<CommandSpec> chat_commands() {
  return {
      {"get_chat_threads", Lane::quick, with_store(get_chat_threads)},
      {"create_chat_thread", Lane::quick, with_store(create_chat_thread)},
      {"get_chat_messages", Lane::quick, with_store(get_chat_messages)},
      {"send_chat_message", Lane::quick, with_store(send_chat_message)},
      {"delete_chat_thread", Lane::quick, with_store(delete_chat_thread)},
  };
}

}  // namespace velmarin::commands
