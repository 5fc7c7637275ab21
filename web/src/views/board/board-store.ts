// The board's tools, colours, filters and open panels: they outlive a
// visit to the page (nothing of it is kept across starts).
import { create } from 'zustand';

export type Tool = 'select' | 'pan' | 'sticky' | 'text' | 'comment' | 'rectangle' | 'circle' | 'diamond' | 'link' | 'draw';

export interface BoardStore {
  activeTool: Tool;
  stickyColor: string;
  shapeColor: string;
  fullscreen: boolean;
  sidebarOpen: boolean;
  typeFilters: Record<string, boolean>;
  edgeFilters: Record<string, boolean>;
  filtersOpen: boolean;
  legendOpen: boolean;
  setTool: (tool: Tool) => void;
  setStickyColor: (color: string) => void;
  setShapeColor: (color: string) => void;
  toggleFullscreen: () => void;
  toggleSidebar: () => void;
  toggleTypeFilter: (type: string) => void;
  toggleEdgeFilter: (kind: string) => void;
  toggleFilters: () => void;
  toggleLegend: () => void;
}

export const useBoardStore = create<BoardStore>()((set) => ({
  activeTool: 'select',
  stickyColor: '#fef08a',
  shapeColor: '#94a3b8',
  fullscreen: false,
  sidebarOpen: false,
  typeFilters: {},
  edgeFilters: {},
  filtersOpen: false,
  legendOpen: false,
  setTool: (activeTool) => set({ activeTool }),
  setStickyColor: (stickyColor) => set({ stickyColor }),
  setShapeColor: (shapeColor) => set({ shapeColor }),
  toggleFullscreen: () => set((state) => ({ fullscreen: !state.fullscreen })),
  toggleSidebar: () => set((state) => ({ sidebarOpen: !state.sidebarOpen })),
  toggleTypeFilter: (type) => set((state) => ({ typeFilters: { ...state.typeFilters, [type]: !state.typeFilters[type] } })),
  toggleEdgeFilter: (kind) => set((state) => ({ edgeFilters: { ...state.edgeFilters, [kind]: !state.edgeFilters[kind] } })),
  toggleFilters: () => set((state) => ({ filtersOpen: !state.filtersOpen })),
  toggleLegend: () => set((state) => ({ legendOpen: !state.legendOpen })),
}));

export const SHAPE_TOOLS: readonly Tool[] = ['rectangle', 'circle', 'diamond'];
