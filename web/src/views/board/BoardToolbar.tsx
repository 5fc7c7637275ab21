// The floating toolbar at the bottom centre of the board.
import {
  Circle,
  Diamond,
  Download,
  Filter,
  Hand,
  ImagePlus,
  Info,
  Link as LinkIcon,
  Maximize,
  Minimize,
  MousePointer2,
  Brain,
  Pencil,
  Square,
  StickyNote,
  MessageSquare,
  Type,
} from 'lucide-react';
import type { ReactElement, ReactNode } from 'react';
import { Tip } from '../../components/Tip';
import { SHAPE_TOOLS, useBoardStore, type Tool } from './board-store';
import { SHAPE_COLORS, STICKY_COLORS } from './colors';
import { texts } from './texts';

function ToolButton({ label, active, onClick, icon }: { label: string; active: boolean; onClick: () => void; icon: ReactElement }) {
  return (
    <Tip label={label} side="top">
      <button
        type="button"
        aria-label={label}
        aria-pressed={active}
        onClick={onClick}
        className={`flex h-8 w-8 items-center justify-center rounded-md ${
          active ? 'bg-primary text-primary-foreground' : 'text-muted-foreground hover:bg-muted hover:text-foreground'
        }`}
      >
        {icon}
      </button>
    </Tip>
  );
}

function Swatches({ colors, chosen, choose }: { colors: readonly string[]; chosen: string; choose: (color: string) => void }) {
  return (
    <>
      {colors.map((color) => (
        <Tip key={color} label={color} side="top">
          <button
            type="button"
            aria-label={color}
            onClick={() => choose(color)}
            className={`rounded-full transition-transform ${chosen === color ? 'h-6 w-6 ring-2 ring-foreground ring-offset-1' : 'h-5 w-5'}`}
            style={{ background: color }}
          />
        </Tip>
      ))}
    </>
  );
}

const Divider = () => <span className="mx-1 h-6 w-px bg-border" />;

const TOOL_GROUPS: { tool: Tool; label: string; icon: ReactElement }[][] = [
  [
    { tool: 'select', label: texts.tools.select, icon: <MousePointer2 className="h-4 w-4" /> },
    { tool: 'pan', label: texts.tools.pan, icon: <Hand className="h-4 w-4" /> },
  ],
  [
    { tool: 'sticky', label: texts.tools.sticky, icon: <StickyNote className="h-4 w-4" /> },
    { tool: 'text', label: texts.tools.text, icon: <Type className="h-4 w-4" /> },
    { tool: 'comment', label: texts.tools.comment, icon: <MessageSquare className="h-4 w-4" /> },
  ],
  [
    { tool: 'rectangle', label: texts.tools.rectangle, icon: <Square className="h-4 w-4" /> },
    { tool: 'circle', label: texts.tools.circle, icon: <Circle className="h-4 w-4" /> },
    { tool: 'diamond', label: texts.tools.diamond, icon: <Diamond className="h-4 w-4" /> },
  ],
];

// A group of buttons: the toolbar wraps between groups, never inside one.
function Group({ children, first = false }: { children: ReactNode; first?: boolean }) {
  return (
    <span className="flex flex-wrap items-center justify-center gap-0.5">
      {!first && <Divider />}
      {children}
    </span>
  );
}

// The toolbar sits at the bottom, in the room between the zoom controls
// (bottom left) and the minimap (bottom right); on a narrow canvas it wraps
// upwards between its groups rather than running under either.
export function BoardToolbar({ onUploadImage, onExport }: { onUploadImage: () => void; onExport: () => void }) {
  const store = useBoardStore();
  const tool = store.activeTool;
  const toolButton = ({ tool: own, label, icon }: { tool: Tool; label: string; icon: ReactElement }) => (
    <ToolButton key={own} label={label} icon={icon} active={tool === own} onClick={() => store.setTool(own)} />
  );
  return (
    <div className="board-toolbar-room pointer-events-none absolute bottom-4 z-10 flex justify-center">
      <div
        data-testid="board-toolbar"
        className="pointer-events-auto flex max-w-full flex-wrap items-center justify-center gap-y-1 rounded-xl border bg-background/95 p-1.5 shadow-lg"
      >
        {TOOL_GROUPS.map((group, i) => (
          <Group key={i} first={i === 0}>
            {group.map(toolButton)}
          </Group>
        ))}
        <Group>
          <ToolButton label={texts.tools.uploadImage} active={false} onClick={onUploadImage} icon={<ImagePlus className="h-4 w-4" />} />
          {toolButton({ tool: 'link', label: texts.tools.link, icon: <LinkIcon className="h-4 w-4" /> })}
          {toolButton({ tool: 'draw', label: texts.tools.draw, icon: <Pencil className="h-4 w-4" /> })}
        </Group>
        {tool === 'sticky' && (
          <Group>
            <Swatches colors={STICKY_COLORS} chosen={store.stickyColor} choose={store.setStickyColor} />
          </Group>
        )}
        {SHAPE_TOOLS.includes(tool) && (
          <Group>
            <Swatches colors={SHAPE_COLORS} chosen={store.shapeColor} choose={store.setShapeColor} />
          </Group>
        )}
        <Group>
          <ToolButton label={texts.filters} active={store.filtersOpen} onClick={store.toggleFilters} icon={<Filter className="h-4 w-4" />} />
          <ToolButton label={texts.legend} active={store.legendOpen} onClick={store.toggleLegend} icon={<Info className="h-4 w-4" />} />
          <ToolButton label={texts.showMemories} active={store.sidebarOpen} onClick={store.toggleSidebar} icon={<Brain className="h-4 w-4" />} />
        </Group>
        <Group>
          <ToolButton label={texts.downloadPng} active={false} onClick={onExport} icon={<Download className="h-4 w-4" />} />
          <ToolButton
            label={store.fullscreen ? texts.exitFullscreen : texts.fullscreen}
            active={false}
            onClick={store.toggleFullscreen}
            icon={store.fullscreen ? <Minimize className="h-4 w-4" /> : <Maximize className="h-4 w-4" />}
          />
        </Group>
      </div>
    </div>
  );
}
