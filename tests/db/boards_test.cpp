#include <gmock/gmock.h>

#include <set>
#include <string>

#include "store_fixture.h"

namespace velmarin::db::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

class BoardTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    auto created = db->get_or_create_default_board();
    ASSERT_TRUE(created) << created.error();
    board = *created;
    record = add_record("note", "Shown", "2026-01-01T00:00:00+00:00");
    auto saved = db->save_board_state(board.id, nodes_json(), edges_json());
    ASSERT_TRUE(saved) << saved.error();
    raw->exec("UPDATE boards SET updated_at = 'before' WHERE id = ?1", board.id);
  }

  std::string nodes_json() const {
    return R"([{"id":"n1","board_id":"b","node_type":"memory","record_id":")" + record +
           R"(","x":1,"y":2.5},{"id":"n2","board_id":"b","node_type":"note","x":-3,"y":4}])";
  }
  static std::string edges_json() {
    return R"([{"id":"e1","board_id":"b","from_node_id":"n1","to_node_id":"n2","kind":"default"}])";
  }

  std::string stored_board() {
    auto nodes = db->get_board_nodes(board.id);
    auto edges = db->get_board_edges(board.id);
    EXPECT_TRUE(nodes && edges);
    return to_json(*nodes).dump() + to_json(*edges).dump() + *raw->text("SELECT updated_at FROM boards");
  }

  BoardData board;
  std::string record;
};

TEST_F(BoardTest, DefaultBoardIsCreatedOnceAsMyBoard) {
  EXPECT_EQ(board.name, "My Board");
  EXPECT_EQ(board.description, std::nullopt);
  EXPECT_EQ(board.state, std::nullopt);
  auto again = db->get_or_create_default_board();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, board.id);
  EXPECT_EQ(raw->count("SELECT COUNT(*) FROM boards WHERE is_default = 1"), 1);
}

TEST_F(BoardTest, SavedTextsReadInAnyKeyOrderWithNullsAndExtraKeys) {
  const std::string nodes =
      R"([{"y":2,"x":1.25,"node_type":"shape","board_id":"another-board","id":"n9","extra":{"a":1},)"
      R"("width":null,"color":null,"data":"{\"k\":1}","style":"{}"}])";
  const std::string edges = R"([{"kind":"arrow","to_node_id":"n9","from_node_id":"n9","board_id":"x","id":"e9",)"
                            R"("label":null,"unknown":[1,2]}])";
  ASSERT_TRUE(db->save_board_state(board.id, nodes, edges));

  auto stored_nodes = db->get_board_nodes(board.id);
  ASSERT_TRUE(stored_nodes) << stored_nodes.error();
  ASSERT_EQ(stored_nodes->size(), 1u);
  EXPECT_EQ(to_json((*stored_nodes)[0]).dump(),
            R"({"id":"n9","board_id":")" + board.id +
                R"(","node_type":"shape","record_id":null,"content":null,"x":1.25,"y":2.0,"width":null,)"
                R"("height":null,"color":null,"data":"{\"k\":1}","style":"{}"})");
  auto stored_edges = db->get_board_edges(board.id);
  ASSERT_TRUE(stored_edges);
  EXPECT_EQ(to_json(*stored_edges).dump(),
            R"([{"id":"e9","board_id":")" + board.id +
                R"(","from_node_id":"n9","to_node_id":"n9","kind":"arrow","label":null,"style":null,"data":null}])");
  EXPECT_NE(*raw->text("SELECT updated_at FROM boards"), "before");

  ASSERT_TRUE(db->save_board_state(board.id, "[]", "[]"));
  EXPECT_TRUE(db->get_board_nodes(board.id)->empty());
  EXPECT_TRUE(db->get_board_edges(board.id)->empty());
}

TEST_F(BoardTest, EachRowKeepsItsOwnValuesWhateverTheRowBeforeHeld) {
  const std::string nodes =
      R"([{"id":"a","board_id":"b","node_type":"memory","record_id":")" + record +
      R"(","content":"A","x":1,"y":2,"width":3,"height":4,"color":"#fff","data":"{}","style":"{}"},)"
      R"({"id":"b","board_id":"b","node_type":"sticky","x":5,"y":6}])";
  const std::string edges =
      R"([{"id":"e1","board_id":"b","from_node_id":"a","to_node_id":"b","kind":"k","label":"L","style":"{}","data":"{}"},)"
      R"({"id":"e2","board_id":"b","from_node_id":"b","to_node_id":"a","kind":"default"}])";
  ASSERT_TRUE(db->save_board_state(board.id, nodes, edges));

  auto stored_nodes = db->get_board_nodes(board.id);
  ASSERT_TRUE(stored_nodes) << stored_nodes.error();
  ASSERT_EQ(stored_nodes->size(), 2u);
  EXPECT_EQ(to_json((*stored_nodes)[0]).dump(),
            R"({"id":"a","board_id":")" + board.id + R"(","node_type":"memory","record_id":")" + record +
                R"(","content":"A","x":1.0,"y":2.0,"width":3.0,"height":4.0,"color":"#fff","data":"{}","style":"{}"})");
  EXPECT_EQ(to_json((*stored_nodes)[1]).dump(),
            R"({"id":"b","board_id":")" + board.id +
                R"(","node_type":"sticky","record_id":null,"content":null,"x":5.0,"y":6.0,"width":null,)"
                R"("height":null,"color":null,"data":null,"style":null})");
  auto stored_edges = db->get_board_edges(board.id);
  ASSERT_TRUE(stored_edges);
  EXPECT_EQ(to_json(*stored_edges).dump(),
            R"([{"id":"e1","board_id":")" + board.id +
                R"(","from_node_id":"a","to_node_id":"b","kind":"k","label":"L","style":"{}","data":"{}"},)"
                R"({"id":"e2","board_id":")" +
                board.id +
                R"(","from_node_id":"b","to_node_id":"a","kind":"default","label":null,"style":null,"data":null}])");
}

TEST_F(BoardTest, UnreadableTextsAreRefusedAndChangeNothing) {
  const std::string before = stored_board();
  const std::string edge = R"({"id":"e","board_id":"b","from_node_id":"n1","to_node_id":"n2","kind":"k"})";
  struct Case {
    std::string nodes;
    std::string edges;
    std::string error;
  };
  const Case cases[] = {
      {"not json", "[]", "Invalid board nodes: "},
      {"", "[]", "Invalid board nodes: "},
      {"null", "[]", "Invalid board nodes: expected an array, found null"},
      {R"({"id":"n1"})", "[]", "Invalid board nodes: expected an array, found an object"},
      {R"([1])", "[]", "Invalid board nodes: node 0: expected an object, found an integer"},
      {R"([{"id":"n1","board_id":"b","node_type":"t","y":1}])", "[]", "Invalid board nodes: node 0: missing field `x`"},
      {R"([{"id":"n1","board_id":"b","node_type":"t","x":"1","y":1}])", "[]",
       "Invalid board nodes: node 0: field `x` must be a number, found a string"},
      {R"([{"id":"n1","board_id":"b","node_type":"t","x":true,"y":1}])", "[]",
       "Invalid board nodes: node 0: field `x` must be a number, found a boolean"},
      {R"([{"id":"n1","board_id":"b","node_type":"t","x":1,"y":1,"data":{"k":1}}])", "[]",
       "Invalid board nodes: node 0: field `data` must be a string, found an object"},
      {R"([{"id":"n1","board_id":"b","node_type":"t","x":1,"y":1,"width":"wide"}])", "[]",
       "Invalid board nodes: node 0: field `width` must be a number, found a string"},
      {R"([{"id":"n1","id":"n2","board_id":"b","node_type":"t","x":1,"y":1}])", "[]",
       "Invalid board nodes: duplicate field `id`"},
      {R"([{"id":"n1","board_id":"b","node_type":"t","x":1,"y":1},{"id":7,"board_id":"b","node_type":"t","x":1,"y":1}])",
       "[]", "Invalid board nodes: node 1: field `id` must be a string, found an integer"},
      {"[]", "[" + edge + ",{}]", "Invalid board edges: edge 1: missing field `id`"},
      {"[]", R"([{"id":"e","board_id":"b","from_node_id":"n1","to_node_id":"n2"}])",
       "Invalid board edges: edge 0: missing field `kind`"},
      {"[]", R"([{"id":"e","board_id":"b","from_node_id":"n1","to_node_id":"n2","kind":"k","kind":"k"}])",
       "Invalid board edges: duplicate field `kind`"},
      {"[]", R"([{"id":"e","board_id":"b","from_node_id":"n1","to_node_id":"n2","kind":"k","style":{}}])",
       "Invalid board edges: edge 0: field `style` must be a string, found an object"},
      {std::string(100'000, '[') + std::string(100'000, ']'), "[]",
       "Invalid board nodes: JSON nested deeper than 512 levels"},
      {"[]", R"([{"id":"e","data":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}]",
       "Invalid board edges: JSON nested deeper than 512 levels"},
  };
  for (const auto& c : cases) {
    auto saved = db->save_board_state(board.id, c.nodes, c.edges);
    ASSERT_FALSE(saved) << c.nodes << " " << c.edges;
    EXPECT_THAT(saved.error(), StartsWith(c.error)) << c.nodes << " " << c.edges;
    EXPECT_EQ(stored_board(), before) << c.nodes << " " << c.edges;
  }
}

TEST_F(BoardTest, AFailingSaveRollsBackToTheStoredBoard) {
  const std::string before = stored_board();
  const std::string gone = add_record("note", "Deleted later", "2026-01-01T00:00:01+00:00");
  ASSERT_TRUE(db->delete_record(gone));
  struct Case {
    const char* what;
    std::string nodes;
    std::string edges;
    std::string error;
  };
  const Case cases[] = {
      {"node of a deleted record",
       R"([{"id":"m1","board_id":"b","node_type":"t","x":0,"y":0},)"
       R"({"id":"m2","board_id":"b","node_type":"memory","record_id":")" +
           gone + R"(","x":0,"y":0}])",
       "[]", "FOREIGN KEY constraint failed"},
      {"edge to a missing node", R"([{"id":"m1","board_id":"b","node_type":"t","x":0,"y":0}])",
       R"([{"id":"f1","board_id":"b","from_node_id":"m1","to_node_id":"nowhere","kind":"k"}])",
       "FOREIGN KEY constraint failed"},
      {"node id used twice",
       R"([{"id":"m1","board_id":"b","node_type":"t","x":0,"y":0},{"id":"m1","board_id":"b","node_type":"t","x":0,"y":0}])",
       "[]", "UNIQUE constraint failed: board_nodes.id"},
  };
  for (const auto& c : cases) {
    auto saved = db->save_board_state(board.id, c.nodes, c.edges);
    ASSERT_FALSE(saved) << c.what;
    EXPECT_EQ(saved.error(), c.error) << c.what;
    EXPECT_EQ(stored_board(), before) << c.what;
  }
  // The store is usable afterwards: no transaction was left open.
  EXPECT_TRUE(db->save_board_state(board.id, "[]", "[]"));
  EXPECT_TRUE(db->get_board_nodes(board.id)->empty());
}

TEST_F(StoreTest, GraphHoldsTheTwoHundredNewestRecordsAndTheLinksAmongThem) {
  raw->exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
      "INSERT INTO records (id, type, title, tags, created_at, updated_at) "
      "SELECT 'r' || i, 'note', 'Record ' || i, CASE WHEN i = 250 THEN '[\"x\"]' END, "
      "printf('2026-01-01T00:%02d:%02d+00:00', i / 60, i % 60), '2026-01-01T00:00:00+00:00' FROM n");
  ASSERT_TRUE(db->insert_record_link("r250", "r51", "temporal", 0.25, std::string("old one")));
  // Links to or from a record outside the 200 are left out, whichever end it is.
  ASSERT_TRUE(db->insert_record_link("r250", "r50", "same_topic", std::nullopt, std::nullopt));
  ASSERT_TRUE(db->insert_record_link("r1", "r200", "supports", std::nullopt, std::nullopt));
  ASSERT_TRUE(db->insert_record_link("r1", "r2", "supports", std::nullopt, std::nullopt));

  auto graph = db->get_graph_data();
  ASSERT_TRUE(graph) << graph.error();
  ASSERT_EQ(graph->nodes.size(), 200u);
  EXPECT_EQ(graph->nodes.front().id, "r250");
  EXPECT_EQ(graph->nodes.back().id, "r51");
  ASSERT_EQ(graph->edges.size(), 1u);
  const OrderedJson json = to_json(*graph);
  EXPECT_EQ(json["nodes"][0].dump(),
            R"({"id":"r250","record_type":"note","title":"Record 250","summary":null,"tags":"[\"x\"]",)"
            R"("created_at":"2026-01-01T00:04:10+00:00"})");
  EXPECT_EQ(json["nodes"][1]["tags"], nullptr);
  const OrderedJson edge = json["edges"][0];
  EXPECT_EQ(edge["source"], "r250");
  EXPECT_EQ(edge["target"], "r51");
  EXPECT_EQ(edge.dump(),
            R"({"id":")" + graph->edges[0].id +
                R"(","source":"r250","target":"r51","kind":"temporal","weight":0.25,"explanation":"old one"})");
}

// Records made in the same second: the links sent are those among the very
// records sent, whichever of the equals the cut takes.
TEST_F(StoreTest, GraphLinksFollowTheRecordsSentWhenTimesTie) {
  raw->exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 210) "
      "INSERT INTO records (id, type, title, created_at, updated_at) "
      "SELECT printf('r%03d', i), 'note', 'Record ' || i, '2026-01-01T00:00:00+00:00', "
      "'2026-01-01T00:00:00+00:00' FROM n");
  const auto id = [](int i) {
    const std::string digits = std::to_string(i);
    return "r" + std::string(3 - digits.size(), '0') + digits;
  };
  for (int i = 1; i < 210; ++i) ASSERT_TRUE(db->insert_record_link(id(i), id(i + 1), "temporal", std::nullopt, std::nullopt));
  auto graph = db->get_graph_data();
  ASSERT_TRUE(graph) << graph.error();
  ASSERT_EQ(graph->nodes.size(), 200u);
  std::set<std::string> sent;
  for (const auto& node : graph->nodes) sent.insert(node.id);
  for (const auto& edge : graph->edges) {
    EXPECT_TRUE(sent.contains(edge.source)) << edge.source;
    EXPECT_TRUE(sent.contains(edge.target)) << edge.target;
  }
  // 200 records of a chain of 210 hold 199 of its links when the cut is one piece.
  EXPECT_EQ(graph->edges.size(), 199u);
}

}  // namespace
}  // namespace velmarin::db::testing
