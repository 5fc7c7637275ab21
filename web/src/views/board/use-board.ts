// The board's items for one visit: loaded with the memory graph, changed by
// the page, and saved 2 seconds after the last change.
import { useCallback, useEffect, useRef, useState } from 'react';
import * as api from '../../lib/api';
import { errorText } from '../../lib/error-text';
import type { FullBoardData, GraphData } from '../../lib/types';
import type { BoardItems } from './board-types';
import { graphItems } from './graph-items';
import { layoutRandom } from './layout';
import { boardSave, FOREIGN_KEY_FAILED } from './save';
import { readBoardEdge, readBoardNode } from './stored-form';

export const AUTOSAVE_WAIT_MS = 2000;
export const SAVE_MEASURE = 'velmarin-board-save';


const nextFrame = (): Promise<void> => new Promise((resolve) => requestAnimationFrame(() => resolve()));

// A record is named in a save only when the store answered it: "no rows"
// means it is gone, and any other failure leaves it unconfirmed.
async function recordExists(id: string): Promise<boolean> {
  try {
    await api.getRecord(id);
    return true;
  } catch {
    return false;
  }
}

async function existingOf(ids: Iterable<string>): Promise<string[]> {
  const unique = [...new Set(ids)];
  const found = await Promise.all(unique.map(async (id) => ((await recordExists(id)) ? id : null)));
  return found.filter((id): id is string => id !== null);
}

// 'failed': the board could not be read. Nothing is editable then, since
// nothing drawn on a board that was never loaded could be saved.
export type BoardPhase = 'loading' | 'layout' | 'ready' | 'failed';

export interface BoardState {
  phase: BoardPhase;
  items: BoardItems;
  graph: GraphData | null;
  // Why the board could not be read ('failed'), or null.
  loadError: string | null;
  // Why the last save was refused, or null once one has gone through.
  saveError: string | null;
  reload: () => void;
  saveNow: () => void;
  setItems: (update: (items: BoardItems) => BoardItems) => void;
  // A record the user picked this visit: known to exist.
  recordPicked: (id: string) => void;
}

// `canvasAspect` answers the canvas's width over its height when the graph is laid out.
export function useBoard(canvasAspect: () => number): BoardState {
  const [phase, setPhase] = useState<BoardPhase>('loading');
  const [items, setItemsState] = useState<BoardItems>({ nodes: [], edges: [] });
  const [graph, setGraph] = useState<GraphData | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  const boardId = useRef<string | null>(null);
  const itemsRef = useRef(items);
  const knownRecords = useRef(new Set<string>());
  const saveTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const save = useCallback(async () => {
    saveTimer.current = null;
    const id = boardId.current;
    if (id === null) return;
    const known = knownRecords.current;
    const started = performance.now();
    const first = boardSave(itemsRef.current, id, (recordId) => known.has(recordId));
    try {
      await api.saveBoard(first.params);
      // Read by the board benchmark: serialising and saving, end to end.
      performance.measure(SAVE_MEASURE, { start: started });
      setSaveError(null);
    } catch (error) {
      if (errorText(error) !== FOREIGN_KEY_FAILED) {
        setSaveError(errorText(error));
        return;
      }
      // A record went away meanwhile (deleted elsewhere): ask again, once.
      const still = new Set(await existingOf(first.recordIds));
      for (const recordId of first.recordIds) if (!still.has(recordId)) known.delete(recordId);
      const second = boardSave(itemsRef.current, id, (recordId) => known.has(recordId));
      try {
        await api.saveBoard(second.params);
        setSaveError(null);
      } catch (retryError) {
        setSaveError(errorText(retryError));
      }
    }
  }, []);

  const saveNow = useCallback(() => {
    if (saveTimer.current !== null) clearTimeout(saveTimer.current);
    void save();
  }, [save]);

  const scheduleSave = useCallback(() => {
    if (boardId.current === null) return;
    if (saveTimer.current !== null) clearTimeout(saveTimer.current);
    saveTimer.current = setTimeout(() => void save(), AUTOSAVE_WAIT_MS);
  }, [save]);

  const setItems = useCallback(
    (update: (current: BoardItems) => BoardItems) => {
      const next = update(itemsRef.current);
      if (next === itemsRef.current) return;
      itemsRef.current = next;
      setItemsState(next);
      scheduleSave();
    },
    [scheduleSave],
  );

  const recordPicked = useCallback((id: string) => knownRecords.current.add(id), []);
  const reload = useCallback(() => setAttempt((count) => count + 1), []);

  useEffect(() => {
    let gone = false;
    const open = async () => {
      setPhase('loading');
      setLoadError(null);
      let board: FullBoardData;
      let graphData: GraphData;
      try {
        [board, graphData] = await Promise.all([api.getBoard(), api.getGraphData()]);
      } catch (error) {
        if (gone) return;
        setLoadError(errorText(error));
        setPhase('failed');
        return;
      }
      if (gone) return;
      const storedNodes = board.nodes.map(readBoardNode);
      const storedEdges = board.edges.map(readBoardEdge);
      setGraph(graphData);
      setPhase('layout');
      // The overlay shows first; the layout runs in the frame after it.
      await nextFrame();
      await nextFrame();
      if (gone) return;
      const placed = graphItems(graphData, storedNodes, layoutRandom(), canvasAspect());
      const loaded = { nodes: [...storedNodes, ...placed.nodes], edges: [...storedEdges, ...placed.edges] };
      itemsRef.current = loaded;
      setItemsState(loaded);
      setPhase('ready');
      boardId.current = board.board.id;
      for (const record of graphData.nodes) knownRecords.current.add(record.id);
      const cardRecords = storedNodes.flatMap((node) =>
        typeof node.data.recordId === 'string' && !knownRecords.current.has(node.data.recordId) ? [node.data.recordId] : [],
      );
      for (const id of await existingOf(cardRecords)) knownRecords.current.add(id);
    };
    void open();
    return () => {
      gone = true;
    };
  }, [attempt, canvasAspect]);

  // Leaving the page writes a save that is still waiting.
  useEffect(
    () => () => {
      if (saveTimer.current === null) return;
      clearTimeout(saveTimer.current);
      void save();
    },
    [save],
  );

  return { phase, items, graph, loadError, saveError, reload, saveNow, setItems, recordPicked };
}
