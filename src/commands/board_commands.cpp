// The whiteboard: load the default board with its nodes and edges, and
// replace a board's content with what the page sends.

#include "commands/answers.h"
#include "commands/argument_records.h"
#include "commands/command_groups.h"
#include "core/stored_text.h"
#include "db/database.h"

namespace velmarin::commands {
namespace {

// {"board", "nodes", "edges"}; creates the default board on first use.
Result<OrderedJson> get_board(db::Database& db, const ArgumentReader&) {
  auto board = db.get_or_create_default_board();
  if (!board) return board.take_error();
  auto nodes = db.get_board_nodes(board->id);
  if (!nodes) return nodes.take_error();
  auto edges = db.get_board_edges(board->id);
  if (!edges) return edges.take_error();
  OrderedJson full = OrderedJson::object();
  full["board"] = db::to_json(*board);
  full["nodes"] = db::to_json(*nodes);
  full["edges"] = db::to_json(*edges);
  return full;
}

// The store reads both texts strictly and replaces the board's content in
// one transaction, so a refused save leaves the board as it was and its
// reason reaches the page. A state over its bound is refused before it is
// read.
Result<OrderedJson> save_board(db::Database& db, const ArgumentReader& arguments) {
  auto params = arguments.record<SaveBoardParams>("params");
  if (!params) return params.take_error();
  if (auto sized = check_stored_size("The board", params->nodes.size() + params->edges.size(), kBoardStateBound);
      !sized) {
    return sized.take_error();
  }
  return answer(db.save_board_state(params->board_id, params->nodes, params->edges));
}

}  // namespace

std::vector<CommandEntry> board_commands() {
  return {
      {"get_board", Lane::quick, with_store(get_board)},
      {"save_board", Lane::quick, with_store(save_board)},
  };
}

}  // namespace velmarin::commands
