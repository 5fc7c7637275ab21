// The whiteboard and projects through the commands.

#include "command_fixture.h"

namespace velmarin::commands::testing {
namespace {

TEST_F(CommandTest, GetBoardCreatesTheDefaultBoardOnce) {
  auto first = answer("get_board");
  EXPECT_EQ(keys_of(first), (std::vector<std::string>{"board", "nodes", "edges"}));
  EXPECT_EQ(keys_of(first["board"]),
            (std::vector<std::string>{"id", "name", "description", "state", "created_at", "updated_at"}));
  EXPECT_EQ(first["board"]["name"], "My Board");
  EXPECT_TRUE(first["board"]["description"].is_null());
  EXPECT_TRUE(first["board"]["state"].is_null());
  EXPECT_EQ(first["board"]["created_at"], first["board"]["updated_at"]);
  EXPECT_EQ(first["nodes"], OrderedJson::array());
  EXPECT_EQ(first["edges"], OrderedJson::array());
  EXPECT_EQ(answer("get_board")["board"]["id"], first["board"]["id"]);
}

TEST_F(CommandTest, SaveBoardReplacesTheContent) {
  const auto record = store_record("pinned");
  const std::string board_id = answer("get_board")["board"]["id"];
  const std::string nodes = R"([
    {"id": "n1", "board_id": "another-board", "node_type": "memory", "record_id": ")" +
                            record + R"(",
     "x": 10, "y": 20.5, "unknown": {"a": 1}},
    {"id": "n2", "board_id": "x", "node_type": "sticky", "content": "note", "x": -1, "y": 0, "width": 200,
     "height": null, "color": "#fff", "data": "{\"k\":1}", "style": null}])";
  const std::string edges = R"([{"id": "e1", "board_id": "x", "from_node_id": "n1", "to_node_id": "n2",
                                 "kind": "arrow", "label": "next"}])";
  EXPECT_EQ(answer("save_board", {{"params", {{"board_id", board_id}, {"nodes", nodes}, {"edges", edges}}}}),
            OrderedJson());

  auto board = answer("get_board");
  ASSERT_EQ(board["nodes"].size(), 2u);
  EXPECT_EQ(keys_of(board["nodes"][0]),
            (std::vector<std::string>{"id", "board_id", "node_type", "record_id", "content", "x", "y", "width",
                                      "height", "color", "data", "style"}));
  EXPECT_EQ(board["nodes"][0]["board_id"], board_id);
  EXPECT_EQ(board["nodes"][0]["record_id"], record);
  EXPECT_EQ(board["nodes"][0]["y"], 20.5);
  EXPECT_TRUE(board["nodes"][0]["content"].is_null());
  EXPECT_EQ(board["nodes"][1]["data"], R"({"k":1})");
  EXPECT_TRUE(board["nodes"][1]["height"].is_null());
  ASSERT_EQ(board["edges"].size(), 1u);
  EXPECT_EQ(keys_of(board["edges"][0]), (std::vector<std::string>{"id", "board_id", "from_node_id", "to_node_id",
                                                                  "kind", "label", "style", "data"}));
  EXPECT_EQ(board["edges"][0]["label"], "next");
  EXPECT_TRUE(board["edges"][0]["style"].is_null());

  EXPECT_EQ(answer("save_board", {{"params", Json::array({board_id, "[]", "[]"})}}), OrderedJson());
  auto emptied = answer("get_board");
  EXPECT_EQ(emptied["nodes"], OrderedJson::array());
  EXPECT_EQ(emptied["edges"], OrderedJson::array());
  EXPECT_GE(emptied["board"]["updated_at"].get<std::string>(), board["board"]["updated_at"].get<std::string>());
}

// A refused save leaves the board as it was, and the page learns why.
TEST_F(CommandTest, RefusedBoardSavesChangeNothing) {
  const std::string board_id = answer("get_board")["board"]["id"];
  const std::string one_node = R"([{"id": "n1", "board_id": "b", "node_type": "sticky", "x": 1, "y": 2}])";
  ASSERT_TRUE(call("save_board", {{"params", {{"board_id", board_id}, {"nodes", one_node}, {"edges", "[]"}}}}));

  const std::string dangling_edge =
      R"([{"id": "e1", "board_id": "b", "from_node_id": "n1", "to_node_id": "gone", "kind": "arrow"}])";
  const std::string twice = R"([{"id": "n2", "board_id": "b", "node_type": "sticky", "x": 1, "y": 2},
                                {"id": "n2", "board_id": "b", "node_type": "sticky", "x": 3, "y": 4}])";
  const std::string missing_record =
      R"([{"id": "n3", "board_id": "b", "node_type": "memory", "record_id": "gone", "x": 1, "y": 2}])";
  struct Case {
    std::string board;
    std::string nodes;
    std::string edges;
    std::string error_start;
  };
  for (const Case& c :
       {Case{board_id, one_node, dangling_edge, "FOREIGN KEY constraint failed"},
        Case{board_id, missing_record, "[]", "FOREIGN KEY constraint failed"},
        Case{"no-such-board", R"([{"id": "n4", "board_id": "b", "node_type": "sticky", "x": 1, "y": 2}])", "[]",
             "FOREIGN KEY constraint failed"},
        Case{board_id, twice, "[]", "UNIQUE constraint failed: board_nodes.id"},
        Case{board_id, "[]", "not json", "Invalid board edges: "},
        Case{board_id, R"([{"id": "n9", "node_type": "sticky", "x": 1, "y": 2}])", "[]", "Invalid board nodes: "}}) {
    auto refused = error("save_board", {{"params", {{"board_id", c.board}, {"nodes", c.nodes}, {"edges", c.edges}}}});
    EXPECT_TRUE(refused.starts_with(c.error_start)) << c.nodes << ": " << refused;
    auto board = answer("get_board");
    ASSERT_EQ(board["nodes"].size(), 1u);
    EXPECT_EQ(board["nodes"][0]["id"], "n1");
  }
}

TEST_F(CommandTest, ProjectLifecycle) {
  auto id = answer("create_project", {{"params", {{"name", "Launch"}}}});
  ASSERT_TRUE(id.is_string());
  auto project = answer("get_project", {{"id", id}});
  EXPECT_EQ(keys_of(project), (std::vector<std::string>{"id", "name", "description", "color", "is_default",
                                                        "record_count", "created_at", "updated_at"}));
  EXPECT_EQ(project["color"], "#6366f1");
  EXPECT_TRUE(project["description"].is_null());
  EXPECT_EQ(project["is_default"], false);
  EXPECT_EQ(project["record_count"], 0);

  auto empty_color = answer("create_project", {{"params", Json::array({"Other", "about", ""})}});
  auto other = answer("get_project", {{"id", empty_color}});
  EXPECT_EQ(other["color"], "");
  EXPECT_EQ(other["description"], "about");
  auto projects = answer("get_projects");
  ASSERT_EQ(projects.size(), 2u);
  EXPECT_EQ(projects[0]["id"], empty_color);  // newest first
  EXPECT_EQ(projects[1]["id"], id);

  EXPECT_EQ(answer("update_project", {{"params", Json::array({id, "Launch 2", "notes", ""})}}), OrderedJson());
  auto given = answer("get_project", {{"id", id}});
  EXPECT_EQ(given["name"], "Launch 2");
  EXPECT_EQ(given["description"], "notes");
  EXPECT_EQ(given["color"], "");

  EXPECT_EQ(
      answer("update_project", {{"params", {{"id", empty_color}, {"name", "Renamed"}, {"description", nullptr}}}}),
      OrderedJson());
  auto updated = answer("get_project", {{"id", empty_color}});
  EXPECT_EQ(updated["name"], "Renamed");
  EXPECT_TRUE(updated["description"].is_null());
  EXPECT_EQ(updated["color"], "#6366f1");
  EXPECT_EQ(answer("update_project", {{"params", {{"id", "no-such"}, {"name", "x"}}}}), OrderedJson());

  EXPECT_EQ(error("get_project", {{"id", "no-such"}}), "Query returned no rows");
  EXPECT_EQ(answer("get_project_records", {{"projectId", "no-such"}}), OrderedJson::array());
}

TEST_F(CommandTest, ProjectMemberships) {
  const auto project = answer("create_project", {{"params", {{"name", "P"}}}}).get<std::string>();
  const auto record = store_record("member");
  const Json pair = {{"projectId", project}, {"recordId", record}};

  EXPECT_EQ(answer("get_record_project", {{"recordId", record}}), OrderedJson());
  EXPECT_EQ(answer("add_record_to_project", pair), OrderedJson());
  EXPECT_EQ(answer("add_record_to_project", pair), OrderedJson());
  EXPECT_EQ(answer("get_project", {{"id", project}})["record_count"], 1);
  auto members = answer("get_project_records", {{"projectId", project}});
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0]["id"], record);
  EXPECT_EQ(answer("get_record_project", {{"recordId", record}})["id"], project);
  RawSql store(store_file());
  EXPECT_EQ(store.text("SELECT assigned_by FROM project_records"), "user");

  const auto newer = store_record("newer member");
  ASSERT_TRUE(call("add_record_to_project", {{"projectId", project}, {"recordId", newer}}));
  members = answer("get_project_records", {{"projectId", project}});
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0]["id"], newer);  // newest first
  EXPECT_EQ(members[1]["id"], record);
  ASSERT_TRUE(call("remove_record_from_project", {{"projectId", project}, {"recordId", newer}}));

  EXPECT_EQ(answer("remove_record_from_project", pair), OrderedJson());
  EXPECT_EQ(answer("get_record_project", {{"recordId", record}}), OrderedJson());
  EXPECT_EQ(answer("remove_record_from_project", pair), OrderedJson());

  for (const Json& dangling :
       {Json{{"projectId", project}, {"recordId", "no-such"}}, Json{{"projectId", "no-such"}, {"recordId", record}}}) {
    EXPECT_EQ(error("add_record_to_project", dangling), "FOREIGN KEY constraint failed") << dangling.dump();
  }
  EXPECT_EQ(answer("get_project", {{"id", project}})["record_count"], 0);

  ASSERT_TRUE(call("add_record_to_project", pair));
  EXPECT_EQ(answer("delete_project", {{"id", project}}), OrderedJson());
  EXPECT_EQ(answer("get_record_project", {{"recordId", record}}), OrderedJson());
  EXPECT_EQ(answer("get_record", {{"id", record}})["title"], "member");
  EXPECT_EQ(answer("delete_project", {{"id", project}}), OrderedJson());
}

}  // namespace
}  // namespace velmarin::commands::testing
