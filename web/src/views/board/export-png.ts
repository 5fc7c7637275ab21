// "Download as PNG": the canvas's viewport layer at twice its size on white,
// with the watermark in the lower right corner.
import { toPng } from 'html-to-image';
import { texts } from './texts';

export const WATERMARK_FONT_FAMILY = 'system-ui, -apple-system, sans-serif';
export const WATERMARK_COLOR = 'rgba(0, 0, 0, 0.15)';
export const EXPORT_PIXEL_RATIO = 2;

export interface Watermark {
  x: number;
  y: number;
  font: string;
  size: number;
}

export function watermarkGeometry(width: number, height: number): Watermark {
  const size = Math.max(14, Math.round(width * 0.015));
  return { x: width - 20, y: height - 16, size, font: `600 ${size}px ${WATERMARK_FONT_FAMILY}` };
}

export const exportFileName = (ms: number): string => `velmarin-board-${ms}.png`;

const loadImage = (src: string): Promise<HTMLImageElement> =>
  new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('unreadable picture'));
    image.src = src;
  });

const leftOut = (node: HTMLElement): boolean =>
  node.classList?.contains('react-flow__controls') ||
  node.classList?.contains('react-flow__minimap') ||
  node.classList?.contains('react-flow__attribution');

async function watermarked(picture: string): Promise<Blob> {
  const image = await loadImage(picture);
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext('2d');
  if (context === null) throw new Error('no drawing surface');
  context.drawImage(image, 0, 0);
  const mark = watermarkGeometry(canvas.width, canvas.height);
  context.font = mark.font;
  context.fillStyle = WATERMARK_COLOR;
  context.textAlign = 'right';
  context.textBaseline = 'bottom';
  context.fillText(texts.watermark, mark.x, mark.y);
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob === null ? reject(new Error('no picture')) : resolve(blob)), 'image/png'),
  );
}

// The desktop's web view downloads blob: addresses (it opens no data: ones);
// the address lives long enough for the download to read it.
const BLOB_KEPT_MS = 60_000;

function download(picture: Blob, name: string): void {
  const url = URL.createObjectURL(picture);
  const anchor = document.createElement('a');
  anchor.href = url;
  anchor.download = name;
  document.body.appendChild(anchor);
  anchor.click();
  anchor.remove();
  setTimeout(() => URL.revokeObjectURL(url), BLOB_KEPT_MS);
}

export async function exportBoardPng(viewport: HTMLElement, now: () => number = Date.now): Promise<void> {
  try {
    const picture = await toPng(viewport, {
      backgroundColor: '#ffffff',
      pixelRatio: EXPORT_PIXEL_RATIO,
      filter: (node) => !(node instanceof HTMLElement && leftOut(node)),
    });
    download(await watermarked(picture), exportFileName(now()));
  } catch (error) {
    console.error(texts.downloadFailed, error);
  }
}
