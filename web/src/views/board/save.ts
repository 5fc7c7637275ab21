// What the page sends with save_board. The store takes the board whole or
// not at all, so nothing sent may make it refuse: graph items stay out,
// an edge goes only with both of its ends, and a record is named only when
// it is known to exist.
import type { BoardNode, SaveBoardParams } from '../../lib/types';
import { isGraphItem, type BoardItems } from './board-types';
import { writeBoardEdge, writeBoardNode } from './stored-form';

export interface BoardSave {
  params: SaveBoardParams;
  // The records the saved nodes name, for a re-check when the store refuses.
  recordIds: string[];
}

export function boardSave(items: BoardItems, boardId: string, recordExists: (id: string) => boolean): BoardSave {
  const ownNodes = items.nodes.filter((node) => !isGraphItem(node));
  const ownIds = new Set(ownNodes.map((node) => node.id));
  const ownEdges = items.edges.filter((edge) => !isGraphItem(edge) && ownIds.has(edge.source) && ownIds.has(edge.target));
  const nodes: BoardNode[] = ownNodes.map((node) => writeBoardNode(node, boardId, recordExists));
  return {
    params: {
      board_id: boardId,
      nodes: JSON.stringify(nodes),
      edges: JSON.stringify(ownEdges.map((edge) => writeBoardEdge(edge, boardId))),
    },
    recordIds: nodes.flatMap((node) => (node.record_id === null ? [] : [node.record_id])),
  };
}

// The store's answer when a named record went away after it was confirmed.
export const FOREIGN_KEY_FAILED = 'FOREIGN KEY constraint failed';
