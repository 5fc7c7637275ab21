// Cuts counted in Unicode code points, so an emoji at the cut is kept or
// dropped whole, never split into half a surrogate pair.
export function cut_text(text: string, max: number): string {
  const points = Array.from(text);
  return points.length <= max ? text : `${points.slice(0, max - 3).join('')}...`;
}
