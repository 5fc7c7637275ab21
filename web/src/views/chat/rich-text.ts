// The few marks answers use (fenced code, inline code, bold, italic), read
// into plain pieces that the page shows as React text, never as markup.

export interface RichPiece {
  kind: 'text' | 'code' | 'bold' | 'italic' | 'block';
  text: string;
}

const fence = /```([\s\S]*?)```/g;
const inline = /`([^`]+)`|\*\*([^*]+)\*\*|\*([^*]+)\*/g;
const languageName = /^[A-Za-z0-9+#._-]+$/;

// A fence's first line is a language name only when it is one such word and
// code follows it; a one-line block is all code.
function blockText(inner: string): string {
  const newline = inner.indexOf('\n');
  if (newline >= 0 && languageName.test(inner.slice(0, newline).trim())) return inner.slice(newline + 1).trim();
  return inner.trim();
}

function inlinePieces(text: string): RichPiece[] {
  const pieces: RichPiece[] = [];
  let at = 0;
  for (const match of text.matchAll(inline)) {
    if (match.index > at) pieces.push({ kind: 'text', text: text.slice(at, match.index) });
    const [, code, bold, italic] = match;
    if (code !== undefined) pieces.push({ kind: 'code', text: code });
    else if (bold !== undefined) pieces.push({ kind: 'bold', text: bold });
    else pieces.push({ kind: 'italic', text: italic ?? '' });
    at = match.index + match[0].length;
  }
  if (at < text.length) pieces.push({ kind: 'text', text: text.slice(at) });
  return pieces;
}

export function parseRichText(text: string): RichPiece[] {
  const pieces: RichPiece[] = [];
  let at = 0;
  for (const match of text.matchAll(fence)) {
    pieces.push(...inlinePieces(text.slice(at, match.index)));
    pieces.push({ kind: 'block', text: blockText(match[1] ?? '') });
    at = match.index + match[0].length;
  }
  pieces.push(...inlinePieces(text.slice(at)));
  return pieces;
}
