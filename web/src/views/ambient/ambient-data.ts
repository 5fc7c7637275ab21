// The insight popup's payload: the insight text and the memories behind it.
import { isObject, textField, type WindowData } from '../../lib/window-data';

export interface AmbientSource {
  id: string;
  type: string;
  title: string;
}

export interface AmbientInsight {
  insight: string;
  sources: AmbientSource[];
}

function sourceOf(item: unknown): AmbientSource[] {
  if (!isObject(item)) return [];
  const { id, type, title } = item;
  if (typeof id !== 'string' || typeof type !== 'string' || typeof title !== 'string') return [];
  return [{ id, type, title }];
}

export function readAmbientInsight(data: WindowData): AmbientInsight {
  const sources = data.sources;
  return {
    insight: textField(data, 'insight') ?? '',
    sources: Array.isArray(sources) ? sources.flatMap(sourceOf) : [],
  };
}
