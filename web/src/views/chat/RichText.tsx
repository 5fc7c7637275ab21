import { parseRichText } from './rich-text';

export function RichText({ text }: { text: string }) {
  return (
    <>
      {parseRichText(text).map((piece, index) => {
        switch (piece.kind) {
          case 'block':
            return (
              <pre key={index} className="my-2 overflow-x-auto rounded-md bg-black/80 p-3 font-mono text-xs text-white">
                <code>{piece.text}</code>
              </pre>
            );
          case 'code':
            return (
              <code key={index} className="rounded bg-black/10 px-1 py-0.5 font-mono text-[0.85em] dark:bg-white/10">
                {piece.text}
              </code>
            );
          case 'bold':
            return <strong key={index}>{piece.text}</strong>;
          case 'italic':
            return <em key={index}>{piece.text}</em>;
          default:
            return <span key={index}>{piece.text}</span>;
        }
      })}
    </>
  );
}
