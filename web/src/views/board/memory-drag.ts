// A memory record dragged from the memories panel onto the canvas.
import type { MemoryRecord } from '../../lib/types';

export const MEMORY_DRAG_TYPE = 'application/velmarin-memory';

// The record's text read back; anything without an id and a title adds nothing.
export function readDraggedRecord(text: string): MemoryRecord | null {
  try {
    const value: unknown = JSON.parse(text);
    if (typeof value !== 'object' || value === null) return null;
    const record = value as Partial<MemoryRecord>;
    if (typeof record.id !== 'string' || typeof record.title !== 'string') return null;
    return {
      ...(record as MemoryRecord),
      type: typeof record.type === 'string' ? record.type : 'note',
      summary: typeof record.summary === 'string' ? record.summary : null,
    };
  } catch {
    return null;
  }
}
