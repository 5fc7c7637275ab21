// What the canvas shows of the board: hiding never changes the items.
import { isGraphItem, type BoardCanvasEdge, type BoardCanvasNode, type BoardItems } from './board-types';

export interface Filters {
  typeFilters: Readonly<Record<string, boolean>>;
  edgeFilters: Readonly<Record<string, boolean>>;
  chosenType: string | null;
}

export function isNodeHidden(node: BoardCanvasNode, { typeFilters, chosenType }: Filters): boolean {
  const type = node.data.recordType;
  if (typeof type !== 'string') return false;
  if (typeFilters[type] === true) return true;
  return isGraphItem(node) && chosenType !== null && type !== chosenType;
}

export function shownItems(items: BoardItems, filters: Filters): BoardItems {
  const nodes = items.nodes.filter((node) => !isNodeHidden(node, filters));
  const shownIds = new Set(nodes.map((node) => node.id));
  const edges = items.edges.filter(
    (edge: BoardCanvasEdge) =>
      !(typeof edge.data?.kind === 'string' && filters.edgeFilters[edge.data.kind] === true) &&
      shownIds.has(edge.source) &&
      shownIds.has(edge.target),
  );
  return { nodes, edges };
}
