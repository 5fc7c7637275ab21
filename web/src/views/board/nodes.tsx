// The ten kinds of board nodes.
import { Handle, Position, type NodeProps, type NodeTypes } from '@xyflow/react';
import { Brain, ExternalLink, Link as LinkIcon, MessageSquare } from 'lucide-react';
import { memo, useEffect, useRef, useState } from 'react';
import { openUrl } from '../../ipc';
import { useBoardActions } from './board-actions';
import type { BoardCanvasNode, BoardNodeData } from './board-types';
import { memoryNodeColor } from './colors';
import { linkHost, linkHref, linkShownTitle } from './link';
import { texts } from './texts';

type Props = NodeProps<BoardCanvasNode>;

const RING = '#3b82f6';
const ring = (selected: boolean) => (selected ? { boxShadow: `0 0 0 2px ${RING}` } : {});
const glow = (selected: boolean) => (selected ? { filter: `drop-shadow(0 0 6px ${RING})` } : {});

function Handles({ sides = false }: { sides?: boolean }) {
  return (
    <>
      <Handle type="target" position={Position.Top} />
      <Handle type="source" position={Position.Bottom} />
      {sides && <Handle type="source" position={Position.Right} id="right" />}
      {sides && <Handle type="target" position={Position.Left} id="left" />}
    </>
  );
}

function LinkedMemoryPill({ data }: { data: BoardNodeData }) {
  if (data.linkedMemory === undefined) return null;
  return (
    <span
      data-testid="linked-memory"
      className="absolute -bottom-2.5 left-1/2 max-w-[90%] -translate-x-1/2 truncate rounded-full bg-violet-600 px-2 py-0.5 text-[10px] font-medium text-white shadow"
    >
      {data.linkedMemory.title}
    </span>
  );
}

// A text area that hands its text back when it loses focus or on Escape.
function EditArea({
  initial,
  selectAll = false,
  rows,
  placeholder,
  className,
  onCommit,
}: {
  initial: string;
  selectAll?: boolean;
  rows?: number;
  placeholder?: string;
  className: string;
  onCommit: (text: string) => void;
}) {
  const [text, setText] = useState(initial);
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    area.current?.focus();
    if (selectAll) area.current?.select();
  }, [selectAll]);
  return (
    <textarea
      ref={area}
      value={text}
      rows={rows}
      placeholder={placeholder}
      onChange={(event) => setText(event.target.value)}
      onBlur={() => onCommit(text)}
      onKeyDown={(event) => {
        if (event.key === 'Escape') onCommit(text);
      }}
      className={`nodrag nowheel resize-none bg-transparent outline-none ${className}`}
    />
  );
}

function useTextEditing(id: string, startEditing: boolean) {
  const { updateNodeData } = useBoardActions();
  const [editing, setEditing] = useState(startEditing);
  const commit = (text: string) => {
    setEditing(false);
    updateNodeData(id, { content: text, title: text, label: text });
  };
  return { editing, startEdit: () => setEditing(true), commit };
}

function StickyNode({ id, data, selected }: Props) {
  const { editing, startEdit, commit } = useTextEditing(id, false);
  const content = data.content ?? '';
  return (
    <div
      data-testid="sticky-node"
      onDoubleClick={startEdit}
      className="relative h-[140px] w-[180px] rounded-md p-3 text-sm shadow-md"
      style={{ background: data.color ?? '#fef08a', color: '#1a1a1a', ...ring(selected) }}
    >
      <Handles />
      {editing ? (
        <EditArea initial={content} selectAll onCommit={commit} className="h-full w-full text-sm" />
      ) : (
        <p className="h-full overflow-hidden whitespace-pre-wrap break-words">
          {content === '' ? <span className="opacity-50">{texts.doubleClickToEdit}</span> : content}
        </p>
      )}
      <LinkedMemoryPill data={data} />
    </div>
  );
}

function TextNode({ id, data, selected }: Props) {
  const { editing, startEdit, commit } = useTextEditing(id, false);
  const content = data.content ?? '';
  return (
    <div
      data-testid="text-node"
      onDoubleClick={startEdit}
      className="relative min-w-[120px] rounded border bg-background px-3 py-2 text-sm text-foreground"
      style={ring(selected)}
    >
      <Handles />
      {editing ? (
        <EditArea initial={content} onCommit={commit} className="w-full min-w-[120px] text-sm" />
      ) : (
        <p className="whitespace-pre-wrap break-words">
          {content === '' ? <span className="text-muted-foreground">{texts.doubleClickToEdit}</span> : content}
        </p>
      )}
      <LinkedMemoryPill data={data} />
    </div>
  );
}

function CommentNode({ id, data, selected }: Props) {
  const content = data.content ?? '';
  const { editing, startEdit, commit } = useTextEditing(id, content === '');
  return (
    <div
      data-testid="comment-node"
      onDoubleClick={startEdit}
      className="relative w-[200px] rounded-lg border border-amber-300 bg-amber-50 p-2 text-sm text-amber-950 shadow"
      style={glow(selected)}
    >
      <Handles />
      <div className="mb-1 flex items-center gap-1 text-xs font-semibold text-amber-700">
        <MessageSquare className="h-3.5 w-3.5" />
        {texts.comment}
      </div>
      {editing ? (
        <EditArea initial={content} rows={3} placeholder={texts.writeAComment} onCommit={commit} className="w-full text-sm" />
      ) : (
        <p className="whitespace-pre-wrap break-words">
          {content === '' ? <span className="text-amber-700/60">{texts.doubleClickToAddComment}</span> : content}
        </p>
      )}
      <span className="absolute -bottom-1.5 left-3 h-3 w-3 rotate-45 border-b border-r border-amber-300 bg-amber-50" />
    </div>
  );
}

const shapeStyle = (data: BoardNodeData) => ({
  border: `2px solid ${data.color ?? '#94a3b8'}`,
  background: data.color === undefined ? '#f8fafc' : `${data.color}15`,
});

function ShapeLabel({ data }: { data: BoardNodeData }) {
  return <span className="break-words px-2 text-center text-sm text-foreground">{data.label ?? ''}</span>;
}

function RectangleNode({ data, selected }: Props) {
  return (
    <div
      data-testid="rectangle-node"
      className="relative flex h-[100px] w-[160px] items-center justify-center rounded-md"
      style={{ ...shapeStyle(data), ...ring(selected) }}
    >
      <Handles sides />
      <ShapeLabel data={data} />
      <LinkedMemoryPill data={data} />
    </div>
  );
}

function CircleNode({ data, selected }: Props) {
  return (
    <div
      data-testid="circle-node"
      className="relative flex h-[100px] w-[100px] items-center justify-center rounded-full"
      style={{ ...shapeStyle(data), ...ring(selected) }}
    >
      <Handles />
      <ShapeLabel data={data} />
      <LinkedMemoryPill data={data} />
    </div>
  );
}

function DiamondNode({ data, selected }: Props) {
  return (
    <div data-testid="diamond-node" className="relative flex h-[100px] w-[100px] items-center justify-center">
      <Handles />
      <div className="absolute inset-0 rotate-45 rounded" style={{ ...shapeStyle(data), ...ring(selected) }} />
      <span className="relative">
        <ShapeLabel data={data} />
      </span>
      <LinkedMemoryPill data={data} />
    </div>
  );
}

function DrawingNode({ data, selected }: Props) {
  const width = data.width ?? 300;
  const height = data.height ?? 200;
  return (
    <div data-testid="drawing-node" style={{ width, height, ...glow(selected) }}>
      <Handles />
      <svg width={width} height={height} className="overflow-visible">
        <path
          d={data.path ?? ''}
          fill="none"
          stroke={data.color ?? '#1a1a1a'}
          strokeWidth={data.strokeWidth ?? 2}
          strokeLinecap="round"
          strokeLinejoin="round"
        />
      </svg>
    </div>
  );
}

function ImageNode({ data, selected }: Props) {
  return (
    <div
      data-testid="image-node"
      className="overflow-hidden rounded-lg border bg-background"
      style={{ maxWidth: data.width ?? 300, ...ring(selected) }}
    >
      <Handles />
      {data.src === undefined ? (
        <div className="flex h-[140px] w-[200px] items-center justify-center text-sm text-muted-foreground">{texts.noImage}</div>
      ) : (
        <img
          src={data.src}
          alt={data.alt ?? texts.boardImage}
          draggable={false}
          className="block"
          style={{ maxWidth: data.width ?? 300, maxHeight: data.height ?? 400 }}
        />
      )}
    </div>
  );
}

function LinkEditor({ data, onCommit }: { data: BoardNodeData; onCommit: (url: string, title: string) => void }) {
  const [url, setUrl] = useState(data.url ?? '');
  const [title, setTitle] = useState(data.url === undefined || data.url === '' ? '' : (data.title ?? ''));
  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === 'Escape') onCommit(url, title);
  };
  return (
    <div className="nodrag flex flex-col gap-1.5">
      <input
        autoFocus
        value={url}
        placeholder={texts.urlPlaceholder}
        onChange={(event) => setUrl(event.target.value)}
        onKeyDown={onKeyDown}
        className="rounded border bg-background px-2 py-1 text-xs outline-none"
      />
      <input
        value={title}
        placeholder={texts.titleOptional}
        onChange={(event) => setTitle(event.target.value)}
        onKeyDown={onKeyDown}
        className="rounded border bg-background px-2 py-1 text-xs outline-none"
      />
      <button
        type="button"
        onClick={() => onCommit(url, title)}
        className="rounded bg-primary px-2 py-1 text-xs font-medium text-primary-foreground"
      >
        {texts.save}
      </button>
    </div>
  );
}

function LinkNode({ id, data, selected }: Props) {
  const { updateNodeData } = useBoardActions();
  const url = data.url ?? '';
  const [editing, setEditing] = useState(url === '');
  const commit = (newUrl: string, newTitle: string) => {
    setEditing(false);
    const title = newTitle === '' ? newUrl : newTitle;
    const json = JSON.stringify({ url: newUrl, title });
    updateNodeData(id, { url: newUrl, title, content: json, label: json });
  };
  const shownTitle = data.title !== undefined && data.title !== '' ? data.title : url !== '' ? linkShownTitle(url) : texts.doubleClickToAddUrl;
  return (
    <div
      data-testid="link-node"
      onDoubleClick={() => setEditing(true)}
      className="relative w-[220px] rounded-lg border bg-background p-3 text-foreground shadow-sm"
      style={ring(selected)}
    >
      <Handles />
      {editing ? (
        <LinkEditor data={data} onCommit={commit} />
      ) : (
        <div className="flex flex-col gap-1">
          <div className="flex items-center gap-1.5 text-xs text-muted-foreground">
            <LinkIcon className="h-3.5 w-3.5 shrink-0" />
            <span data-testid="link-host" className="truncate">
              {url === '' ? texts.noUrl : linkHost(url)}
            </span>
          </div>
          <p className="line-clamp-2 break-words text-sm font-medium">{shownTitle}</p>
          {url !== '' && (
            <button
              type="button"
              className="nodrag flex items-center gap-1 self-start text-xs text-primary hover:underline"
              onClick={(event) => {
                event.stopPropagation();
                openUrl(linkHref(url)).catch(() => undefined);
              }}
            >
              <ExternalLink className="h-3 w-3" />
              {texts.openLink}
            </button>
          )}
        </div>
      )}
    </div>
  );
}

function MemoryNode({ data, selected }: Props) {
  const color = memoryNodeColor(data.recordType ?? 'note');
  return (
    <div
      data-testid="memory-node"
      className="min-w-[160px] max-w-[220px] rounded-lg bg-background p-2.5 text-foreground shadow-sm"
      style={{ border: `2px solid ${color}`, ...(selected ? { boxShadow: `0 0 0 2px ${color}` } : {}) }}
    >
      <Handles />
      <div className="mb-1 flex items-center gap-1 text-[10px] font-semibold uppercase" style={{ color }}>
        <Brain className="h-3 w-3" />
        {data.recordType ?? ''}
      </div>
      <p className="line-clamp-2 break-words text-xs font-medium">{data.title ?? ''}</p>
      {data.summary !== undefined && data.summary !== '' && (
        <p className="mt-0.5 line-clamp-2 break-words text-[11px] text-muted-foreground">{data.summary}</p>
      )}
    </div>
  );
}

// Each kind is memoised: a node renders again only when its own props change,
// not whenever the canvas renders its nodes.
export const nodeTypes: NodeTypes = {
  sticky: memo(StickyNode),
  text: memo(TextNode),
  comment: memo(CommentNode),
  rectangle: memo(RectangleNode),
  circle: memo(CircleNode),
  diamond: memo(DiamondNode),
  drawing: memo(DrawingNode),
  image: memo(ImageNode),
  link: memo(LinkNode),
  memory: memo(MemoryNode),
};
