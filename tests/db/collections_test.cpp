// Raw items, chat, projects and notifications: ordering, the rows each list
// skips or fails on, and the membership rule of projects.
#include <gmock/gmock.h>

#include "store_fixture.h"

namespace velmarin::db::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

template <class T>
std::vector<std::string> ids_of(const Result<std::vector<T>>& items) {
  EXPECT_TRUE(items) << (items ? "" : items.error());
  std::vector<std::string> ids;
  if (items) {
    for (const auto& item : *items) ids.push_back(item.id);
  }
  return ids;
}

TEST_F(StoreTest, RawItemsListNewestFirstSkipUnreadableRowsAndCountByStatus) {
  auto add = [&](const char* status, const char* created_at) {
    auto id = db->insert_raw_item("text", "clipboard", std::nullopt, std::nullopt);
    EXPECT_TRUE(id);
    raw->exec("UPDATE raw_items SET status = ?1, created_at = ?2 WHERE id = ?3", status, created_at, *id);
    return *id;
  };
  const std::string pending = add("pending", "2026-01-01T00:00:01+00:00");
  const std::string triaged = add("triaged", "2026-01-01T00:00:02+00:00");
  const std::string merged = add("merged", "2026-01-01T00:00:03+00:00");
  const std::string broken = add("pending", "2026-01-01T00:00:04+00:00");
  raw->exec("UPDATE raw_items SET content = CAST(X'C3' AS TEXT) WHERE id = ?1", broken);

  EXPECT_THAT(ids_of(db->get_all_raw_items(10, std::nullopt)), ElementsAre(merged, triaged, pending));
  EXPECT_THAT(ids_of(db->get_all_raw_items(10, std::string("pending"))), ElementsAre(pending));
  EXPECT_THAT(ids_of(db->get_all_raw_items(0, std::nullopt)), IsEmpty());
  EXPECT_THAT(ids_of(db->get_all_raw_items(-1, std::string("nothing"))), IsEmpty());

  auto counts = db->get_raw_items_count();
  ASSERT_TRUE(counts);
  EXPECT_EQ(to_json(*counts).dump(), R"({"total":4,"pending":2,"triaged":1,"ignored":0})");

  auto item = db->insert_raw_item("placeholder", "meeting", std::string("audio"), std::string(R"({"a":1})"));
  ASSERT_TRUE(item);
  ASSERT_TRUE(db->update_raw_item_status(*item, "triaged", std::string(R"({"v":1})")));
  ASSERT_TRUE(db->update_raw_item_status(*item, "merged", std::nullopt));
  ASSERT_TRUE(db->update_raw_item_content(*item, "transcript"));
  auto read = db->get_raw_item_by_id(*item);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->content, "transcript");
  EXPECT_EQ(read->status, "merged");
  EXPECT_EQ(read->triage_result, std::nullopt);
  EXPECT_EQ(read->metadata, R"({"a":1})");
  EXPECT_EQ(read->content_type, "audio");
  EXPECT_EQ(db->get_raw_item_by_id("missing").error(), "Query returned no rows");
}

TEST_F(StoreTest, ChatThreadsMoveUpWithEachMessageAndDeleteWithTheirMessages) {
  auto older = db->create_chat_thread("Older");
  auto newer = db->create_chat_thread("");
  ASSERT_TRUE(older && newer);
  EXPECT_EQ(older->created_at, older->updated_at);
  EXPECT_EQ(older->context, std::nullopt);
  raw->exec("UPDATE chat_threads SET updated_at = '2000-01-01T00:00:00+00:00' WHERE id = ?1", older->id);
  EXPECT_THAT(ids_of(db->get_chat_threads()), ElementsAre(newer->id, older->id));

  auto first = db->insert_chat_message(older->id, "user", "question");
  auto second = db->insert_chat_message(older->id, "assistant", "");
  ASSERT_TRUE(first && second);
  raw->exec("UPDATE chat_messages SET created_at = '2000-01-01T00:00:00+00:00' WHERE id = ?1", *first);
  EXPECT_THAT(ids_of(db->get_chat_threads()), ElementsAre(older->id, newer->id));
  auto messages = db->get_chat_messages(older->id);
  EXPECT_THAT(ids_of(messages), ElementsAre(*first, *second));
  EXPECT_EQ((*messages)[1].metadata, std::nullopt);
  EXPECT_THAT(ids_of(db->get_chat_messages("unknown")), IsEmpty());

  auto orphan = db->insert_chat_message("unknown", "user", "lost");
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error(), "FOREIGN KEY constraint failed");

  ASSERT_TRUE(db->delete_chat_thread(older->id));
  ASSERT_TRUE(db->delete_chat_thread("unknown"));
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM chat_messages"), 0);
  EXPECT_THAT(ids_of(db->get_chat_threads()), ElementsAre(newer->id));
}

TEST_F(StoreTest, ARecordJoinsAProjectOnceAndProjectsCountTheirMembers) {
  const std::string a = add_record("note", "A", "2026-01-01T00:00:01+00:00");
  const std::string b = add_record("note", "B", "2026-01-01T00:00:02+00:00");
  auto older = db->create_project("Older", std::string("desc"), "#000000");
  auto project = db->create_project("Work", std::nullopt, "#6366f1");
  ASSERT_TRUE(older && project);
  raw->exec("UPDATE projects SET created_at = '2000-01-01T00:00:00+00:00' WHERE id = ?1", *older);

  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(db->add_record_to_project(*project, a, "user"));
    ASSERT_TRUE(db->add_record_to_project(*project, a, "auto"));
  }
  ASSERT_TRUE(db->add_record_to_project(*project, b, "auto"));
  ASSERT_TRUE(db->add_record_to_project(*older, b, "user"));
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM project_records WHERE record_id = ?1", a), 1);
  EXPECT_EQ(*raw->text("SELECT assigned_by FROM project_records WHERE record_id = ?1", a), "user");

  auto read = db->get_project(*project);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->record_count, 2);
  EXPECT_FALSE(read->is_default);
  EXPECT_EQ(read->created_at, read->updated_at);
  EXPECT_THAT(ids_of(db->get_projects()), ElementsAre(*project, *older));
  EXPECT_THAT(ids_of(db->get_project_records(*project)), ElementsAre(b, a));
  EXPECT_THAT(ids_of(db->get_project_records("unknown")), IsEmpty());

  ASSERT_TRUE(db->update_project(*older, "Renamed", std::nullopt, "#111111"));
  auto renamed = db->get_project(*older);
  EXPECT_EQ(renamed->description, std::nullopt);
  EXPECT_EQ(renamed->name, "Renamed");

  ASSERT_TRUE(db->remove_record_from_project(*project, a));
  auto none = db->get_record_project(a);
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, std::nullopt);
  ASSERT_TRUE(db->delete_project(*older));
  auto remaining = db->get_record_project(b);
  ASSERT_TRUE(remaining && *remaining);
  EXPECT_EQ((*remaining)->id, *project);
  EXPECT_EQ(db->get_project(*older).error(), "Query returned no rows");
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM records"), 2);

  // A project row that cannot be read is left out of the list.
  raw->exec("UPDATE projects SET color = CAST(X'FF' AS TEXT) WHERE id = ?1", *project);
  EXPECT_THAT(ids_of(db->get_projects()), IsEmpty());
}

TEST_F(StoreTest, NotificationsListNewestFirstAndCountUnread) {
  std::vector<std::string> ids;
  for (int i = 0; i < 60; ++i) {
    auto id = db->create_notification("todo", "n" + std::to_string(i), std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(id);
    raw->exec("UPDATE notifications SET created_at = printf('2026-01-01T00:%02d:00+00:00', ?1) WHERE id = ?2",
              std::int64_t{i}, *id);
    ids.push_back(*id);
  }
  ASSERT_TRUE(db->update_notification_status(ids[59], "done"));
  ASSERT_TRUE(db->update_notification_status("missing", "done"));

  auto unread = db->get_notifications(std::string("unread"), 50);
  ASSERT_TRUE(unread);
  ASSERT_EQ(unread->size(), 50u);
  EXPECT_EQ(unread->front().id, ids[58]);
  EXPECT_EQ(unread->front().body, std::nullopt);
  auto all = db->get_notifications(std::nullopt, -1);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 60u);
  EXPECT_EQ(all->front().status, "done");
  EXPECT_THAT(ids_of(db->get_notifications(std::nullopt, 0)), IsEmpty());
  EXPECT_EQ(*db->get_unread_notification_count(), 59);

  raw->exec("UPDATE notifications SET title = CAST(X'FF' AS TEXT) WHERE id = ?1", ids[58]);
  EXPECT_EQ(db->get_notifications(std::nullopt, -1)->size(), 59u);
}

}  // namespace
}  // namespace velmarin::db::testing
