// Where a capture came from. A raw item's `source_type` is the system's own
// id of its source, which means nothing to a user: pages show its name.

// The two sources the pages capture through themselves.
export const quickCaptureSource = 'diru-zuridu';
export const quickSaveSource = 'quick_capture';

// The desktop's own sources are named in src/jobs/sources.h.
const sourceNames: Readonly<Record<string, string>> = {
  vode_zed: 'Screen',
  dode_roraror: 'Writing',
  vari_vuravoduv: 'Clipboard',
  selection: 'Selection',
  meeting: 'Meeting',
  [quickCaptureSource]: 'Quick Capture',
  [quickSaveSource]: 'Quick Save',
};

// The source's name, or none for a source this system does not know.
export function sourceName(sourceType: string): string | undefined {
  return Object.hasOwn(sourceNames, sourceType) ? sourceNames[sourceType] : undefined;
}
