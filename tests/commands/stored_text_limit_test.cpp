// The store's size limit at every command that brings text into it: text
// of exactly the limit is stored, one byte more is refused with the reason
// and leaves the store as it was.

#include <functional>

#include "command_fixture.h"
#include "core/constants.h"
#include "core/stored_text.h"
#include "support/loopback_listener.h"

namespace velmarin::commands::testing {
namespace {

// A command that brings one text into the store, and where it lands.
struct Entry {
  std::string command;
  std::function<Json(const std::string&)> arguments;
  std::string what;
  // Where the text lands: a table and its column.
  std::string table;
  std::string column;
};

class StoredTextLimitTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    // Questions find the provider closed and are answered with the notice.
    ASSERT_TRUE(db->set_config("ai_provider", "server"));
    ASSERT_TRUE(
        db->set_config("server_url", "http://127.0.0.1:" + std::to_string(velmarin::testing::closed_loopback_port())));
  }

  // Each entry stores a text of exactly the bound and refuses one byte more,
  // leaving the store as it was.
  void expect_bound(const std::vector<Entry>& entries, TextBound bound) {
    const std::string at_limit(bound.bytes, 'a');
    const std::string past = at_limit + "b";
    const auto bytes = static_cast<std::int64_t>(bound.bytes);
    for (const Entry& entry : entries) {
      const std::string label = entry.command + " " + entry.what;
      const std::string holding =
          "SELECT COUNT(*) FROM " + entry.table + " WHERE length(CAST(" + entry.column + " AS BLOB)) = ?1";
      const std::int64_t before = raw->count(holding, bytes);

      ASSERT_TRUE(call(entry.command, entry.arguments(at_limit))) << label;
      EXPECT_EQ(raw->count(holding, bytes), before + 1) << label;

      const std::int64_t rows_at_limit = raw->count("SELECT COUNT(*) FROM " + entry.table);
      EXPECT_EQ(error(entry.command, entry.arguments(past)),
                entry.what + " is too large to store: " + std::to_string(bound.bytes + 1) + " bytes (at most " +
                    std::string(bound.name) + ", " + std::to_string(bound.bytes) + " bytes)")
          << label;
      EXPECT_EQ(raw->count("SELECT COUNT(*) FROM " + entry.table), rows_at_limit) << label;
      EXPECT_EQ(raw->count(holding, bytes + 1), 0) << label;
    }
  }
};

TEST_F(StoredTextLimitTest, EachCommandStoresTheLimitAndRefusesOneBytePast) {
  const std::string record = store_record("a record");
  const std::string thread = answer("create_chat_thread", {{"title", "a thread"}})["id"];
  const std::string project = answer("create_project", {{"params", {{"name", "a project"}}}});
  const std::string raw_item = answer("capture_text", {{"text", "an item"}, {"source", "diru-zuridu"}});

  const std::vector<Entry> entries = {
      {"capture_text",
       [](const std::string& t) {
         return Json{{"text", t}, {"source", "diru-zuridu"}};
       },
       "The text", "raw_items", "content"},
      {"capture_text",
       [](const std::string& t) {
         return Json{{"text", "note"}, {"source", "chat"}, {"metadata", t}};
       },
       "The metadata", "raw_items", "metadata"},
      {"create_record",
       [](const std::string& t) {
         return Json{{"params", {{"title", t}}}};
       },
       "The title", "records", "title"},
      {"create_record",
       [](const std::string& t) {
         return Json{{"params", {{"title", "t"}, {"content", t}}}};
       },
       "The content", "records", "content"},
      {"update_record",
       [&](const std::string& t) {
         return Json{{"params", {{"id", record}, {"summary", t}}}};
       },
       "The summary", "records", "summary"},
      {"update_record",
       [&](const std::string& t) {
         return Json{{"params", {{"id", record}, {"tags", t}}}};
       },
       "The tags", "records", "tags"},
      {"send_chat_message",
       [&](const std::string& t) {
         return Json{{"threadId", thread}, {"content", t}};
       },
       "The message", "chat_messages", "content"},
      {"ask_ai",
       [](const std::string& t) {
         return Json{{"question", t}, {"threadId", nullptr}};
       },
       "The question", "chat_messages", "content"},
      {"ask_ai_stream",
       [](const std::string& t) {
         return Json{{"question", t}, {"threadId", nullptr}};
       },
       "The question", "chat_messages", "content"},
      {"create_chat_thread",
       [](const std::string& t) {
         return Json{{"title", t}};
       },
       "The title", "chat_threads", "title"},
      {"create_project",
       [](const std::string& t) {
         return Json{{"params", {{"name", t}}}};
       },
       "The name", "projects", "name"},
      {"update_project",
       [&](const std::string& t) {
         return Json{{"params", {{"id", project}, {"name", "p"}, {"description", t}}}};
       },
       "The description", "projects", "description"},
      {"update_raw_item_status",
       [&](const std::string& t) {
         return Json{{"id", raw_item}, {"status", t}};
       },
       "The status", "raw_items", "status"},
      {"set_config_value",
       [](const std::string& t) {
         return Json{{"key", t}, {"value", "v"}};
       },
       "The key", "app_config", "key"},
      {"set_config_value",
       [](const std::string& t) {
         return Json{{"key", "page_setting"}, {"value", t}};
       },
       "The value", "app_config", "value"},
      {"save_config",
       [](const std::string& t) {
         return Json{{"config",
                      {{"ai_provider", "server"},
                       {"groq_api_key", t},
                       {"ollama_url", "http://127.0.0.1:9"},
                       {"ollama_model", "m"},
                       {"theme", "dark"}}}};
       },
       "The value of groq_api_key", "app_config", "value"},
  };
  expect_bound(entries, kStoredTextBound);
}

// A record's type and a project's colour are repeated in every listing
// that shows them, so they have a short bound of their own.
TEST_F(StoredTextLimitTest, LabelsAreStoredUpToTheirBoundAndRefusedOneBytePast) {
  const std::string project = answer("create_project", {{"params", {{"name", "a project"}}}});
  expect_bound({{"create_record",
                 [](const std::string& t) {
                   return Json{{"params", {{"title", "t"}, {"record_type", t}}}};
                 },
                 "The type", "records", "type"},
                {"create_project",
                 [](const std::string& t) {
                   return Json{{"params", {{"name", "p"}, {"color", t}}}};
                 },
                 "The colour", "projects", "color"},
                {"update_project",
                 [&](const std::string& t) {
                   return Json{{"params", {{"id", project}, {"name", "p"}, {"color", t}}}};
                 },
                 "The colour", "projects", "color"}},
               kLabelBound);
}

// A board carries its pictures and every card's text in one saved state,
// so it has a bound of its own, above the one of a single text.
TEST_F(StoredTextLimitTest, ABoardIsStoredUpToItsOwnLimitAndRefusedOneBytePast) {
  static_assert(kMaxBoardStateBytes > kMaxStoredTextBytes);
  const std::string board_id = answer("get_board")["board"]["id"];
  const std::string edges = "[]";
  const std::string start = R"([{"id":"n1","board_id":"b","node_type":"image","x":0,"y":0,"data":")";
  const std::string end = R"("}])";
  // The picture's bytes that make the state `total` bytes long.
  const auto picture_for = [&](std::size_t total) { return total - edges.size() - start.size() - end.size(); };
  const auto save = [&](std::size_t total) {
    const std::string nodes = start + std::string(picture_for(total), 'p') + end;
    return Json{{"params", {{"board_id", board_id}, {"nodes", nodes}, {"edges", edges}}}};
  };
  const std::string holding = "SELECT COUNT(*) FROM board_nodes WHERE length(CAST(data AS BLOB)) = ?1";
  const auto stored_picture = static_cast<std::int64_t>(picture_for(kMaxBoardStateBytes));

  ASSERT_TRUE(call("save_board", save(kMaxBoardStateBytes)));
  EXPECT_EQ(raw->count(holding, stored_picture), 1);

  EXPECT_EQ(error("save_board", save(kMaxBoardStateBytes + 1)),
            "The board is too large to store: 16777217 bytes (at most 16 MiB, 16777216 bytes)");
  EXPECT_EQ(raw->count(holding, stored_picture), 1) << "the refused save left the board as it was";
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM board_nodes"), 1);
}

}  // namespace
}  // namespace velmarin::commands::testing
