// An uploaded picture is kept at most 400 pixels wide: the board carries
// it inside the saved data, so the smaller copy is what is stored.
export const MAX_IMAGE_WIDTH = 400;

export function scaledImageSize(width: number, height: number): { width: number; height: number } {
  if (width <= MAX_IMAGE_WIDTH) return { width: Math.round(width), height: Math.round(height) };
  return { width: MAX_IMAGE_WIDTH, height: Math.round((height * MAX_IMAGE_WIDTH) / width) };
}

// JPEG stays JPEG; everything else (GIF, WebP, SVG, ...) becomes PNG.
export const redrawnType = (fileType: string): 'image/jpeg' | 'image/png' =>
  fileType === 'image/jpeg' ? 'image/jpeg' : 'image/png';

const readAsDataUrl = (file: Blob): Promise<string> =>
  new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('unreadable file'));
    reader.readAsDataURL(file);
  });

const loadImage = (src: string): Promise<HTMLImageElement> =>
  new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('unreadable image'));
    image.src = src;
  });

export interface BoardImage {
  src: string;
  width: number;
  height: number;
}

// The picture as it goes onto the board: as read when it is narrow enough,
// else redrawn 400 pixels wide.
export async function boardImage(file: File): Promise<BoardImage> {
  const original = await readAsDataUrl(file);
  const image = await loadImage(original);
  const size = scaledImageSize(image.naturalWidth, image.naturalHeight);
  if (image.naturalWidth <= MAX_IMAGE_WIDTH) return { src: original, ...size };
  const canvas = document.createElement('canvas');
  canvas.width = size.width;
  canvas.height = size.height;
  const context = canvas.getContext('2d');
  if (context === null) throw new Error('no drawing surface');
  context.drawImage(image, 0, 0, size.width, size.height);
  const type = redrawnType(file.type);
  return { src: canvas.toDataURL(type, type === 'image/jpeg' ? 0.9 : undefined), ...size };
}
