// Where each window's view lives. The small views are part of the entry
// script; the main window's application and its pages load on demand.
import type { ComponentType } from 'react';

interface ViewModule {
  default: ComponentType;
}

// Window label → the file whose default export is its view.
export const smallViewFiles: Readonly<Record<string, string>> = {
  capture: './views/capture/QuickCaptureView.tsx',
  ask: './views/ask/AskView.tsx',
  settings: './views/settings-window/SettingsWindowView.tsx',
  ambient: './views/ambient/AmbientView.tsx',
  'meeting-indicator': './views/meeting-indicator/MeetingIndicatorView.tsx',
  'meeting-result': './views/meeting-result/MeetingResultView.tsx',
};

const smallViewModules = import.meta.glob<ViewModule>(
  [
    './views/capture/QuickCaptureView.tsx',
    './views/ask/AskView.tsx',
    './views/settings-window/SettingsWindowView.tsx',
    './views/ambient/AmbientView.tsx',
    './views/meeting-indicator/MeetingIndicatorView.tsx',
    './views/meeting-result/MeetingResultView.tsx',
  ],
  { eager: true },
);

// The small view of a window label; none means the main application.
export function smallView(label: string): ComponentType | undefined {
  if (!Object.hasOwn(smallViewFiles, label)) return undefined;
  const file = smallViewFiles[label];
  return file === undefined ? undefined : smallViewModules[file]?.default;
}

export function isSmallWindow(label: string): boolean {
  return Object.hasOwn(smallViewFiles, label);
}
