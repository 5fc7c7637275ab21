// Shortening user text for titles and quotes. Lengths count code points, so
// a cut never splits a character made of a surrogate pair (an emoji).
export function cutText(text: string, max: number, keep: number): string {
  const points = Array.from(text);
  return points.length <= max ? text : `${points.slice(0, keep).join('')}...`;
}

export function codePointLength(text: string): number {
  return Array.from(text).length;
}
