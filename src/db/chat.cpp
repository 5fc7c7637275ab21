#include "core/uuid.h"
#include "db/database.h"

namespace velmarin::db {
namespace {

Result<ChatThread> read_thread(const Statement& row) {
  ColumnReader column(row);
  ChatThread thread;
  thread.id = column.text();
  thread.title = column.text();
  thread.context = column.optional_text();
  thread.created_at = column.text();
  thread.updated_at = column.text();
  return column.finish(std::move(thread));
}

Result<ChatMessage> read_message(const Statement& row) {
  ColumnReader column(row);
  ChatMessage message;
  message.id = column.text();
  message.thread_id = column.text();
  message.role = column.text();
  message.content = column.text();
  message.metadata = column.optional_text();
  message.created_at = column.text();
  return column.finish(std::move(message));
}

}  // namespace

Result<std::vector<ChatThread>> Database::get_chat_threads() {
  std::lock_guard lock(mutex_);
  return query_rows<ChatThread>(connection_.get(),
                                "SELECT id, title, context, created_at, updated_at FROM chat_threads "
                                "ORDER BY updated_at DESC",
                                UnreadableRow::fail_call, read_thread);
}

Result<ChatThread> Database::create_chat_thread(Text title) {
  const std::string id = new_uuid_v4();
  const std::string now = now_text();
  std::lock_guard lock(mutex_);
  auto inserted =
      run(connection_.get(), "INSERT INTO chat_threads (id, title, created_at, updated_at) VALUES (?1, ?2, ?3, ?3)", id,
          title, now);
  if (!inserted) return inserted.take_error();
  return ChatThread{id, std::string(title), std::nullopt, now, now};
}

Result<std::vector<ChatMessage>> Database::get_chat_messages(Text thread_id) {
  std::lock_guard lock(mutex_);
  return query_rows<ChatMessage>(connection_.get(),
                                 "SELECT id, thread_id, role, content, metadata, created_at FROM chat_messages "
                                 "WHERE thread_id = ?1 ORDER BY created_at ASC",
                                 UnreadableRow::fail_call, read_message, thread_id);
}

Result<std::string> Database::insert_chat_message(Text thread_id, Text role, Text content) {
  const std::string id = new_uuid_v4();
  const std::string now = now_text();
  std::lock_guard lock(mutex_);
  sqlite3* connection = connection_.get();
  auto inserted = run(connection,
                      "INSERT INTO chat_messages (id, thread_id, role, content, created_at) "
                      "VALUES (?1, ?2, ?3, ?4, ?5)",
                      id, thread_id, role, content, now);
  if (!inserted) return inserted.take_error();
  auto touched = run(connection, "UPDATE chat_threads SET updated_at = ?1 WHERE id = ?2", now, thread_id);
  if (!touched) return touched.take_error();
  return id;
}

Result<void> Database::delete_chat_thread(Text id) {
  std::lock_guard lock(mutex_);
  sqlite3* connection = connection_.get();
  if (auto done = run(connection, "DELETE FROM chat_messages WHERE thread_id = ?1", id); !done) return done;
  return run(connection, "DELETE FROM chat_threads WHERE id = ?1", id);
}

Result<void> Database::delete_expired_chat_threads() {
  // Stored timestamps compare as text in time order (core/time.h).
  const std::string cutoff = format_rfc3339(clock_->now() - kChatThreadRetention);
  std::lock_guard lock(mutex_);
  sqlite3* connection = connection_.get();
  return in_transaction(connection, [&]() -> Result<void> {
    auto deleted = run(connection,
                       "DELETE FROM chat_messages WHERE thread_id IN "
                       "(SELECT id FROM chat_threads WHERE updated_at < ?1)",
                       cutoff);
    if (!deleted) return deleted;
    return run(connection, "DELETE FROM chat_threads WHERE updated_at < ?1", cutoff);
  });
}

}  // namespace velmarin::db
