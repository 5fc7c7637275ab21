#include "core/uuid.h"
#include "db/database.h"

namespace velmarin::db {
namespace {

// The columns every notification query selects, in read_notification's order.
constexpr const char* kNotificationColumns = "id, type, title, body, object_type, object_id, status, created_at";

Result<Notification> read_notification(const Statement& row) {
  ColumnReader column(row);
  Notification notification;
  notification.id = column.text();
  notification.type = column.text();
  notification.title = column.text();
  notification.body = column.optional_text();
  notification.object_type = column.optional_text();
  notification.object_id = column.optional_text();
  notification.status = column.text();
  notification.created_at = column.text();
  return column.finish(std::move(notification));
}

}  // namespace

Result<std::vector<Notification>> Database::get_notifications(const OptionalText& status, std::int64_t limit) {
  const std::string select = "SELECT " + std::string(kNotificationColumns) + " FROM notifications ";
  std::lock_guard lock(mutex_);
  if (status) {
    return query_rows<Notification>(connection_.get(), select + "WHERE status = ?1 ORDER BY created_at DESC LIMIT ?2",
                                    UnreadableRow::skip, read_notification, *status, limit);
  }
  return query_rows<Notification>(connection_.get(), select + "ORDER BY created_at DESC LIMIT ?1", UnreadableRow::skip,
                                  read_notification, limit);
}

Result<std::int64_t> Database::get_unread_notification_count() {
  std::lock_guard lock(mutex_);
  return query_integer(connection_.get(), "SELECT COUNT(*) FROM notifications WHERE status = 'unread'");
}

Result<std::string> Database::create_notification(Text type, Text title, const OptionalText& body,
                                                  const OptionalText& object_type, const OptionalText& object_id) {
  std::lock_guard lock(mutex_);
  const std::string id = new_uuid_v4();
  const std::string now = now_text();
  auto inserted = run(connection_.get(),
                      "INSERT INTO notifications (id, type, title, body, object_type, object_id, status, created_at) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'unread', ?7)",
                      id, type, title, body, object_type, object_id, now);
  if (!inserted) return inserted.take_error();
  return id;
}

Result<bool> Database::has_notification_for(Text object_type, Text object_id) {
  std::lock_guard lock(mutex_);
  auto count =
      query_integer(connection_.get(), "SELECT COUNT(*) FROM notifications WHERE object_type = ?1 AND object_id = ?2",
                    object_type, object_id);
  if (!count) return count.take_error();
  return *count > 0;
}

Result<void> Database::update_notification_status(Text id, Text status) {
  std::lock_guard lock(mutex_);
  return run(connection_.get(), "UPDATE notifications SET status = ?1 WHERE id = ?2", status, id);
}

}  // namespace velmarin::db
