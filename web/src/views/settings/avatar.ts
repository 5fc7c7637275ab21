// The profile picture: small images of the common web types only, kept as
// a data URL in the settings.
export const AVATAR_MAX_BYTES = 500_000;
export const AVATAR_TYPES = 'image/png,image/jpeg,image/webp';

const acceptedTypes = new Set(AVATAR_TYPES.split(','));

export type AvatarCheck = 'ok' | 'too-large' | 'wrong-type';

export function checkAvatar(file: { size: number; type: string }): AvatarCheck {
  if (file.size > AVATAR_MAX_BYTES) return 'too-large';
  return acceptedTypes.has(file.type) ? 'ok' : 'wrong-type';
}

export function readDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('unreadable')));
    reader.onerror = () => reject(reader.error ?? new Error('unreadable'));
    reader.readAsDataURL(file);
  });
}
