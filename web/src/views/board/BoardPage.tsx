// The board page: the whiteboard's own items over the memory graph, with
// the toolbar, panels and dialogs around the canvas.
import {
  addEdge,
  applyEdgeChanges,
  applyNodeChanges,
  Background,
  BackgroundVariant,
  Controls,
  MiniMap,
  ReactFlow,
  ReactFlowProvider,
  useNodesInitialized,
  useOnViewportChange,
  useReactFlow,
  type Connection,
  type EdgeChange,
  type NodeChange,
} from '@xyflow/react';
import '@xyflow/react/dist/style.css';
import './board.css';
import { LayoutGrid, Loader2 } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent as ReactKeyboardEvent, type MouseEvent } from 'react';
import { useAppStore } from '../../lib/app-store';
import type { MemoryRecord } from '../../lib/types';
import { BoardActionsContext, type BoardActions } from './board-actions';
import { useBoardStore } from './board-store';
import { kindLabel, type BoardCanvasEdge, type BoardCanvasNode, type LinkedMemory } from './board-types';
import { BoardLoadFailed, BoardSaveFailed } from './BoardNotices';
import { BoardToolbar } from './BoardToolbar';
import { memoryNodeColor } from './colors';
import { DrawOverlay } from './DrawOverlay';
import { STROKE_COLOR, STROKE_WIDTH, strokeToDrawing } from './drawing';
import { exportBoardPng } from './export-png';
import { FiltersPanel } from './FiltersPanel';
import { GraphCounter, TypeChips } from './GraphChips';
import { memoryCard } from './graph-items';
import { boardImage } from './image';
import type { Point } from './layout';
import { LegendPanel } from './LegendPanel';
import { LinkMemoryDialog } from './LinkMemoryDialog';
import { MEMORY_DRAG_TYPE, readDraggedRecord } from './memory-drag';
import { MemoriesPanel } from './MemoriesPanel';
import { MemoryDetailSidebar } from './MemoryDetailSidebar';
import { toolNode } from './new-nodes';
import { nodeTypes as nodeTypesForBoard } from './nodes';
import { RelationshipDialog } from './RelationshipDialog';
import { shownItems } from './shown-items';
import { relationEdgeLook } from './stored-form';
import { texts } from './texts';
import { useBoard } from './use-board';
import { focusedNodeId, isTextField, nodeKeyAction, sameConnection, toolForKey, withoutSelected } from './board-logic';
import { useBottomRoom } from './use-bottom-room';

function BoardCanvas() {
  const flowBox = useRef<HTMLDivElement>(null);
  const canvasAspect = useCallback(() => canvasAspectOf(flowBox.current), []);
  const { phase, items, graph, loadError, saveError, reload, saveNow, setItems, recordPicked } = useBoard(canvasAspect);
  const store = useBoardStore();
  const theme = useAppStore((state) => state.theme);
  const { screenToFlowPosition, fitView } = useReactFlow();
  const nodesInitialized = useNodesInitialized();
  const [chosenType, setChosenType] = useState<string | null>(null);
  const [pending, setPending] = useState<Connection | null>(null);
  const [detailId, setDetailId] = useState<string | null>(null);
  const [linkTarget, setLinkTarget] = useState<string | null>(null);
  const fitted = useRef(false);
  const fileInput = useRef<HTMLInputElement>(null);
  const bottomRoom = useBottomRoom(flowBox, phase === 'ready' || phase === 'layout');
  // The zoom for the style sheet (the focus ring), set without rendering the page again.
  useOnViewportChange({ onChange: ({ zoom }) => flowBox.current?.style.setProperty('--board-zoom', String(zoom)) });

  const shown = useMemo(
    () => shownItems(items, { typeFilters: store.typeFilters, edgeFilters: store.edgeFilters, chosenType }),
    [items, store.typeFilters, store.edgeFilters, chosenType],
  );

  useEffect(() => {
    if (fitted.current || !nodesInitialized || shown.nodes.length === 0) return;
    fitted.current = true;
    void fitView({ padding: 0.3, maxZoom: 1.2 });
  }, [nodesInitialized, shown.nodes.length, fitView]);

  const addNode = useCallback((node: BoardCanvasNode) => setItems((current) => ({ ...current, nodes: [...current.nodes, node] })), [setItems]);

  const actions = useMemo<BoardActions>(
    () => ({
      updateNodeData: (id, patch) =>
        setItems((current) => ({
          ...current,
          nodes: current.nodes.map((node) => (node.id === id ? { ...node, data: { ...node.data, ...patch } } : node)),
        })),
    }),
    [setItems],
  );

  const setTool = store.setTool;
  const modalOpen = pending !== null || linkTarget !== null;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (modalOpen || event.defaultPrevented) return;
      const tool = toolForKey(event);
      if (tool !== null) {
        setTool(tool);
        return;
      }
      if ((event.key !== 'Backspace' && event.key !== 'Delete') || isTextField(event.target)) return;
      setItems(withoutSelected);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [setItems, setTool, modalOpen]);

  const windowCentre = (): Point => screenToFlowPosition({ x: window.innerWidth / 2, y: window.innerHeight / 2 });

  const addRecordCard = (record: MemoryRecord, position: Point) => {
    recordPicked(record.id);
    addNode(memoryCard(record, position, crypto.randomUUID()));
  };

  // The canvas hands its node handlers to every node: a handler made anew on
  // each render would render all nodes again on every move of a dragged one.
  const onNodesChange = useCallback(
    (changes: NodeChange<BoardCanvasNode>[]) => setItems((current) => ({ ...current, nodes: applyNodeChanges(changes, current.nodes) })),
    [setItems],
  );
  const onEdgesChange = useCallback(
    (changes: EdgeChange<BoardCanvasEdge>[]) => setItems((current) => ({ ...current, edges: applyEdgeChanges(changes, current.edges) })),
    [setItems],
  );
  const onNodeClick = useCallback((_: MouseEvent, node: BoardCanvasNode) => {
    if (node.type === 'memory' && typeof node.data.recordId === 'string') setDetailId(node.data.recordId);
  }, []);
  const onNodeContextMenu = useCallback((event: MouseEvent, node: BoardCanvasNode) => {
    event.preventDefault();
    if (node.type !== 'memory') setLinkTarget(node.id);
  }, []);
  // The keyboard's way to what a click and a right click do on a node.
  const onNodeKey = (event: ReactKeyboardEvent) => {
    const id = focusedNodeId(event.target);
    const node = id === null ? undefined : items.nodes.find((item) => item.id === id);
    if (node === undefined) return;
    const action = nodeKeyAction(event, node);
    if (action === null) return;
    event.preventDefault();
    if (action.kind === 'details') setDetailId(action.recordId);
    else setLinkTarget(node.id);
  };

  const createRelationship = (kind: string, label: string) => {
    const connection = pending;
    setPending(null);
    if (connection === null) return;
    setItems((current) => {
      if (current.edges.some((edge) => sameConnection(edge, connection))) return current;
      const edge: BoardCanvasEdge = {
        ...connection,
        id: crypto.randomUUID(),
        label: label === '' ? kindLabel(kind) : label,
        ...relationEdgeLook(kind),
        data: { kind },
      };
      return { ...current, edges: addEdge(edge, current.edges) };
    });
  };

  const onPaneClick = (event: MouseEvent) => {
    setDetailId(null);
    const node = toolNode(store.activeTool, screenToFlowPosition({ x: event.clientX, y: event.clientY }), crypto.randomUUID(), store);
    if (node !== null) addNode(node);
  };

  const onStroke = (points: Point[]) => {
    const drawing = strokeToDrawing(points);
    if (drawing === null) return;
    addNode({
      id: crypto.randomUUID(),
      type: 'drawing',
      position: drawing.position,
      data: { path: drawing.path, color: STROKE_COLOR, strokeWidth: STROKE_WIDTH, width: drawing.width, height: drawing.height },
    });
  };

  const onFile = async (file: File | undefined) => {
    if (fileInput.current !== null) fileInput.current.value = '';
    if (file === undefined || !file.type.startsWith('image/')) return;
    try {
      const image = await boardImage(file);
      addNode({ id: crypto.randomUUID(), type: 'image', position: windowCentre(), data: { ...image, alt: file.name } });
    } catch {
      // An unreadable picture adds nothing.
    }
  };

  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    const record = readDraggedRecord(event.dataTransfer.getData(MEMORY_DRAG_TYPE));
    if (record !== null) addRecordCard(record, screenToFlowPosition({ x: event.clientX, y: event.clientY }));
  };

  const attach = (memory: LinkedMemory) => {
    if (linkTarget !== null) actions.updateNodeData(linkTarget, { linkedMemory: memory });
    setLinkTarget(null);
  };

  const exportPng = () => {
    const viewport = flowBox.current?.querySelector<HTMLElement>('.react-flow__viewport');
    if (viewport) void exportBoardPng(viewport);
  };

  const tool = store.activeTool;
  const showGraph = graph !== null && graph.nodes.length > 0;
  const overlayBottom = bottomRoom === null ? undefined : { bottom: bottomRoom };
  if (phase === 'failed') return <BoardLoadFailed error={loadError ?? ''} retry={reload} />;
  if (phase === 'loading') {
    return (
      <div className="flex h-full w-full items-center justify-center">
        <Loader2 aria-label="Loading" className="h-6 w-6 animate-spin text-muted-foreground" />
      </div>
    );
  }
  return (
    <BoardActionsContext.Provider value={actions}>
      <div data-testid="board-page" className={`flex bg-background ${store.fullscreen ? 'fixed inset-0 z-40' : 'relative h-full w-full'}`}>
        <div
          ref={flowBox}
          className="velmarin-board @container relative min-w-0 flex-1"
          onKeyDown={onNodeKey}
          onDragOver={(event) => {
            event.preventDefault();
            event.dataTransfer.dropEffect = 'copy';
          }}
          onDrop={onDrop}
        >
          {/* The chips, the notices and the panels come first, then the
              toolbar, and the canvas's cards last: Tab reaches the tools
              without walking every card. They stay above the canvas by
              their own stacking, not by their order. */}
          <div
            data-testid="board-overlays"
            className="pointer-events-none absolute inset-x-3 top-3 z-10 flex flex-col gap-2"
            style={overlayBottom}
          >
            <div className="flex shrink-0 flex-wrap items-start justify-between gap-2">
              {showGraph && <TypeChips graph={graph} chosen={chosenType} choose={setChosenType} />}
              {showGraph && <GraphCounter graph={graph} />}
            </div>
            {saveError !== null && <BoardSaveFailed error={saveError} saveNow={saveNow} />}
            {/* Filters on the left, the legend on the right, each scrolling
                within the room above the toolbar, zoom controls and minimap;
                on a canvas too narrow for both side by side, one under the
                other. */}
            <div className="board-panels flex min-h-0 flex-1 items-start justify-between gap-2">
              {store.filtersOpen && <FiltersPanel />}
              {store.legendOpen && <LegendPanel />}
            </div>
          </div>
          <BoardToolbar onUploadImage={() => fileInput.current?.click()} onExport={exportPng} />
          <input
            ref={fileInput}
            type="file"
            accept="image/*"
            hidden
            data-testid="image-input"
            onChange={(event) => void onFile(event.target.files?.[0])}
          />
          <ReactFlow<BoardCanvasNode, BoardCanvasEdge>
            nodes={shown.nodes}
            edges={shown.edges}
            nodeTypes={nodeTypesForBoard}
            onNodesChange={onNodesChange}
            onEdgesChange={onEdgesChange}
            onConnect={setPending}
            onPaneClick={onPaneClick}
            onNodeClick={onNodeClick}
            onNodeContextMenu={onNodeContextMenu}
            minZoom={0.05}
            maxZoom={3}
            panOnDrag={tool === 'select' || tool === 'pan'}
            selectionKeyCode="Shift"
            deleteKeyCode={null}
            proOptions={PRO_OPTIONS}
            ariaLabelConfig={ARIA_LABELS}
            colorMode={theme}
          >
            <Background variant={BackgroundVariant.Dots} gap={24} size={1.5} color="hsl(var(--border))" />
            <Controls showInteractive={false} />
            <MiniMap
              pannable
              zoomable
              nodeColor={minimapNodeColor}
              maskColor="rgba(0,0,0,0.08)"
              style={MINIMAP_STYLE}
            />
          </ReactFlow>
          {tool === 'draw' && <DrawOverlay onStroke={onStroke} />}
          {phase === 'ready' && shown.nodes.length === 0 && (
            <div className="pointer-events-none absolute inset-0 flex flex-col items-center justify-center gap-2 text-sm text-muted-foreground">
              <LayoutGrid className="h-8 w-8" />
              {texts.emptyHint}
            </div>
          )}
          {phase === 'layout' && (
            <div className="absolute inset-0 z-20 flex items-center justify-center gap-2 bg-background/80 text-sm text-muted-foreground">
              <Loader2 className="h-5 w-5 animate-spin" />
              {texts.computingLayout}
            </div>
          )}
        </div>
        {store.sidebarOpen && <MemoriesPanel onAdd={(record) => addRecordCard(record, jitter(windowCentre()))} />}
        {detailId !== null && <MemoryDetailSidebar key={detailId} recordId={detailId} onClose={() => setDetailId(null)} />}
      </div>
      <RelationshipDialog open={pending !== null} onCreate={createRelationship} onCancel={() => setPending(null)} />
      <LinkMemoryDialog open={linkTarget !== null} onPick={attach} onClose={() => setLinkTarget(null)} />
    </BoardActionsContext.Provider>
  );
}

// Fixed settings of the canvas, made once so that the canvas's parts are not
// rendered again for a new object of the same value.
const PRO_OPTIONS = { hideAttribution: true };
const ARIA_LABELS = { 'node.a11yDescription.default': texts.nodeKeys };
const MINIMAP_STYLE = { borderRadius: 12, border: '1px solid hsl(var(--border))' };
const minimapNodeColor = (node: BoardCanvasNode): string =>
  memoryNodeColor(typeof node.data.recordType === 'string' ? node.data.recordType : 'note');

const canvasAspectOf = (box: HTMLElement | null): number =>
  box === null || box.clientHeight === 0 ? 1.5 : box.clientWidth / box.clientHeight;

const jitter = (point: Point): Point => ({ x: point.x + Math.random() * 100 - 50, y: point.y + Math.random() * 100 - 50 });


export default function BoardPage() {
  return (
    <ReactFlowProvider>
      <BoardCanvas />
    </ReactFlowProvider>
  );
}
