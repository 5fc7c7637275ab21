// What a node on the canvas may ask of the page.
import { createContext, useContext } from 'react';
import type { BoardNodeData } from './board-types';

export interface BoardActions {
  updateNodeData: (id: string, patch: Partial<BoardNodeData>) => void;
}

export const BoardActionsContext = createContext<BoardActions>({ updateNodeData: () => undefined });

export const useBoardActions = (): BoardActions => useContext(BoardActionsContext);
