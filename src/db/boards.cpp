#include "core/uuid.h"
#include "db/database.h"
#include "db/rows.h"

namespace velmarin::db {
namespace {

Result<BoardData> read_board(const Statement& row) {
  ColumnReader column(row);
  BoardData board;
  board.id = column.text();
  board.name = column.text();
  board.description = column.optional_text();
  board.state = column.optional_text();
  board.created_at = column.text();
  board.updated_at = column.text();
  return column.finish(std::move(board));
}

Result<BoardNode> read_board_node(const Statement& row) {
  ColumnReader column(row);
  BoardNode node;
  node.id = column.text();
  node.board_id = column.text();
  node.node_type = column.text();
  node.record_id = column.optional_text();
  node.content = column.optional_text();
  node.x = column.real();
  node.y = column.real();
  node.width = column.optional_real();
  node.height = column.optional_real();
  node.color = column.optional_text();
  node.data = column.optional_text();
  node.style = column.optional_text();
  return column.finish(std::move(node));
}

Result<BoardEdge> read_board_edge(const Statement& row) {
  ColumnReader column(row);
  BoardEdge edge;
  edge.id = column.text();
  edge.board_id = column.text();
  edge.from_node_id = column.text();
  edge.to_node_id = column.text();
  edge.kind = column.text();
  edge.label = column.optional_text();
  edge.style = column.optional_text();
  edge.data = column.optional_text();
  return column.finish(std::move(edge));
}

Result<GraphNode> read_graph_node(const Statement& row) {
  ColumnReader column(row);
  GraphNode node;
  node.id = column.text();
  node.record_type = column.text();
  node.title = column.text();
  node.summary = column.optional_text();
  node.tags = column.optional_text();
  node.created_at = column.text();
  return column.finish(std::move(node));
}

Result<GraphEdge> read_graph_edge(const Statement& row) {
  ColumnReader column(row);
  GraphEdge edge;
  edge.id = column.text();
  edge.source = column.text();
  edge.target = column.text();
  edge.kind = column.text();
  edge.weight = column.optional_real();
  edge.explanation = column.optional_text();
  return column.finish(std::move(edge));
}

Result<void> insert_board_nodes(sqlite3* connection, std::string_view board_id, const std::vector<BoardNode>& nodes) {
  auto insert =
      Statement::prepare(connection,
                         "INSERT INTO board_nodes (id, board_id, node_type, record_id, content, x, y, width, "
                         "height, color, data, style) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
  if (!insert) return insert.take_error();
  for (const auto& node : nodes) {
    auto done = insert->run(node.id, board_id, node.node_type, node.record_id, node.content, node.x, node.y, node.width,
                            node.height, node.color, node.data, node.style);
    if (!done) return done;
  }
  return ok();
}

Result<void> insert_board_edges(sqlite3* connection, std::string_view board_id, const std::vector<BoardEdge>& edges) {
  auto insert =
      Statement::prepare(connection,
                         "INSERT INTO board_edges (id, board_id, from_node_id, to_node_id, kind, label, style, "
                         "data) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!insert) return insert.take_error();
  for (const auto& edge : edges) {
    auto done = insert->run(edge.id, board_id, edge.from_node_id, edge.to_node_id, edge.kind, edge.label, edge.style,
                            edge.data);
    if (!done) return done;
  }
  return ok();
}

Result<void> replace_board_content(sqlite3* connection, std::string_view board_id, const std::vector<BoardNode>& nodes,
                                   const std::vector<BoardEdge>& edges, const std::string& now) {
  if (auto done = run(connection, "DELETE FROM board_edges WHERE board_id = ?1", board_id); !done) return done;
  if (auto done = run(connection, "DELETE FROM board_nodes WHERE board_id = ?1", board_id); !done) return done;
  if (auto done = insert_board_nodes(connection, board_id, nodes); !done) return done;
  if (auto done = insert_board_edges(connection, board_id, edges); !done) return done;
  return run(connection, "UPDATE boards SET updated_at = ?1 WHERE id = ?2", now, board_id);
}

}  // namespace

Result<BoardData> Database::get_or_create_default_board() {
  std::lock_guard lock(mutex_);
  sqlite3* connection = connection_.get();
  auto found = query_one<BoardData>(connection,
                                    "SELECT id, name, description, state, created_at, updated_at FROM boards "
                                    "WHERE is_default = 1 LIMIT 1",
                                    read_board);
  if (found) return found;
  const std::string id = new_uuid_v4();
  const std::string now = now_text();
  auto inserted = run(connection,
                      "INSERT INTO boards (id, name, is_default, created_at, updated_at) "
                      "VALUES (?1, 'My Board', 1, ?2, ?2)",
                      id, now);
  if (!inserted) return inserted.take_error();
  return BoardData{id, "My Board", std::nullopt, std::nullopt, now, now};
}

Result<std::vector<BoardNode>> Database::get_board_nodes(Text board_id) {
  std::lock_guard lock(mutex_);
  return query_rows<BoardNode>(connection_.get(),
                               "SELECT id, board_id, node_type, record_id, content, x, y, width, height, color, data, "
                               "style FROM board_nodes WHERE board_id = ?1",
                               UnreadableRow::fail_call, read_board_node, board_id);
}

Result<std::vector<BoardEdge>> Database::get_board_edges(Text board_id) {
  std::lock_guard lock(mutex_);
  return query_rows<BoardEdge>(connection_.get(),
                               "SELECT id, board_id, from_node_id, to_node_id, kind, label, style, data "
                               "FROM board_edges WHERE board_id = ?1",
                               UnreadableRow::fail_call, read_board_edge, board_id);
}

Result<void> Database::save_board_state(Text board_id, Text nodes_json, Text edges_json) {
  // Both texts are read before anything is touched: an unreadable text is
  // refused instead of emptying the board.
  auto nodes = read_board_nodes(nodes_json);
  if (!nodes) return fail("Invalid board nodes: " + nodes.error());
  auto edges = read_board_edges(edges_json);
  if (!edges) return fail("Invalid board edges: " + edges.error());
  const std::string now = now_text();

  std::lock_guard lock(mutex_);
  sqlite3* connection = connection_.get();
  // One transaction: a save that fails part-way (a node naming a deleted
  // record, a repeated id) leaves the stored board exactly as it was.
  return in_transaction(connection, [&] { return replace_board_content(connection, board_id, *nodes, *edges, now); });
}

Result<GraphData> Database::get_graph_data() {
  std::lock_guard lock(mutex_);
  sqlite3* connection = connection_.get();
  // The id breaks ties of `created_at`, so that both queries name the same
  // 200 records.
  auto nodes = query_rows<GraphNode>(connection,
                                     "SELECT id, type, title, summary, tags, created_at FROM records "
                                     "ORDER BY created_at DESC, id DESC LIMIT 200",
                                     UnreadableRow::fail_call, read_graph_node);
  if (!nodes) return nodes.take_error();
  // Only the links among the records sent: the page can draw no other, and
  // a store's every link (a megabyte at ten thousand) would travel and be
  // counted for nothing.
  auto edges = query_rows<GraphEdge>(connection,
                                     "WITH shown AS (SELECT id FROM records "
                                     "ORDER BY created_at DESC, id DESC LIMIT 200) "
                                     "SELECT id, from_record_id, to_record_id, kind, weight, explanation "
                                     "FROM record_links WHERE from_record_id IN shown AND to_record_id IN shown",
                                     UnreadableRow::fail_call, read_graph_edge);
  if (!edges) return edges.take_error();
  return GraphData{std::move(*nodes), std::move(*edges)};
}

}  // namespace velmarin::db
