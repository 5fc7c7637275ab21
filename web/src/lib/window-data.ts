// The JSON object a small window is opened with, in its URL's `data`
// parameter. The query parser decodes it exactly once, so a text such as
// "grew 20%" survives; anything unreadable counts as an empty object, and
// each view checks every field's type itself.

export type WindowData = Readonly<Record<string, unknown>>;

export function readWindowData(search: string = window.location.search): WindowData {
  const text = new URLSearchParams(search).get('data') ?? '{}';
  try {
    const parsed: unknown = JSON.parse(text);
    return isObject(parsed) ? parsed : {};
  } catch {
    return {};
  }
}

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// A field as the type the view needs, or nothing when it has another type.
export function textField(data: WindowData, key: string): string | undefined {
  const value = data[key];
  return typeof value === 'string' ? value : undefined;
}

// The text elements of a list field; a field that is no list gives none.
export function textList(data: WindowData, key: string): string[] {
  const value = data[key];
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
}
