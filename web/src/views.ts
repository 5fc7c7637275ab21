// Where each window's view lives. Every view is a module of its own, loaded
// on demand: a small window parses the framework, the shared pieces and its
// own view, and nothing of the other windows.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';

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

const smallViewModules = import.meta.glob<ViewModule>([
  './views/capture/QuickCaptureView.tsx',
  './views/ask/AskView.tsx',
  './views/settings-window/SettingsWindowView.tsx',
  './views/ambient/AmbientView.tsx',
  './views/meeting-indicator/MeetingIndicatorView.tsx',
  './views/meeting-result/MeetingResultView.tsx',
]);

// The small view of a window label; none means the main application.
export function smallView(label: string): LazyExoticComponent<ComponentType> | undefined {
  if (!Object.hasOwn(smallViewFiles, label)) return undefined;
  const file = smallViewFiles[label];
  const load = file === undefined ? undefined : smallViewModules[file];
  return load === undefined ? undefined : lazy(load);
}

export function isSmallWindow(label: string): boolean {
  return Object.hasOwn(smallViewFiles, label);
}
