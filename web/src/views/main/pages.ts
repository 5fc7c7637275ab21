// The main window's pages, each its own module loaded on first visit.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';

interface PageModule {
  default: ComponentType;
}

export interface PageRoute {
  path: string; // "" is the index route
  file: string;
}

// Route → the file whose default export is the page.
export const pageRoutes: readonly PageRoute[] = [
  { path: '', file: '../chat/ChatPage.tsx' },
  { path: 'explore', file: '../dashboard/DashboardPage.tsx' },
  { path: 'inbox', file: '../inbox/InboxPage.tsx' },
  { path: 'transcripts', file: '../transcripts/MeetingsPage.tsx' },
  { path: 'memories', file: '../memories/MemoriesPage.tsx' },
  { path: 'memories/:id', file: '../memories/MemoryDetailPage.tsx' },
  { path: 'projects', file: '../projects/ProjectsPage.tsx' },
  { path: 'projects/:id', file: '../projects/ProjectDetailPage.tsx' },
  { path: 'board', file: '../board/BoardPage.tsx' },
  { path: 'search', file: '../search/SearchPage.tsx' },
  { path: 'settings', file: '../settings/SettingsPage.tsx' },
];

const loaders = import.meta.glob<PageModule>([
  '../chat/ChatPage.tsx',
  '../dashboard/DashboardPage.tsx',
  '../inbox/InboxPage.tsx',
  '../transcripts/MeetingsPage.tsx',
  '../memories/MemoriesPage.tsx',
  '../memories/MemoryDetailPage.tsx',
  '../projects/ProjectsPage.tsx',
  '../projects/ProjectDetailPage.tsx',
  '../board/BoardPage.tsx',
  '../search/SearchPage.tsx',
  '../settings/SettingsPage.tsx',
]);

// Every route with its lazily loaded page; a page whose file is not part
// of this build yet is null, and its route shows an empty page area.
export function routedPages(): { path: string; Page: LazyExoticComponent<ComponentType> | null }[] {
  return pageRoutes.map(({ path, file }) => {
    const load = loaders[file];
    return { path, Page: load === undefined ? null : lazy(load) };
  });
}
