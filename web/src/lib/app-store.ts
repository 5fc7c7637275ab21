// AppStore: the main window's state. Lives as long as the main window's
// page; the settings it mirrors are stored by the back end.
import { create } from 'zustand';
import { windowTheme } from '../ipc';

export type Theme = 'light' | 'dark';

export interface UpdateAvailable {
  version: string;
  notes: string;
}

export interface AppState {
  sidebarCollapsed: boolean;
  theme: Theme;
  userName: string;
  userAvatar: string | null;
  commandOpen: boolean;
  notificationsOpen: boolean;
  captureProjectId: string | null;
  captureProjectName: string | null;
  updateAvailable: UpdateAvailable | null;
  pendingNavFilter: string | null;

  setSidebarCollapsed: (collapsed: boolean) => void;
  setTheme: (theme: Theme) => void;
  setUserName: (name: string) => void;
  setUserAvatar: (avatar: string | null) => void;
  setCommandOpen: (open: boolean) => void;
  setNotificationsOpen: (open: boolean) => void;
  setCaptureProject: (id: string | null, name?: string | null) => void;
  setUpdateAvailable: (update: UpdateAvailable | null) => void;
  setPendingNavFilter: (filter: string | null) => void;
}

// The theme starts as the one the window was opened in, so the application
// never paints light before it has read the stored one.
export const initialAppState = {
  sidebarCollapsed: false,
  theme: windowTheme(),
  userName: '',
  userAvatar: null,
  commandOpen: false,
  notificationsOpen: false,
  captureProjectId: null,
  captureProjectName: null,
  updateAvailable: null,
  pendingNavFilter: null,
} satisfies Partial<AppState>;

export const useAppStore = create<AppState>()((set) => ({
  ...initialAppState,
  setSidebarCollapsed: (sidebarCollapsed) => set({ sidebarCollapsed }),
  setTheme: (theme) => set({ theme }),
  setUserName: (userName) => set({ userName }),
  setUserAvatar: (userAvatar) => set({ userAvatar }),
  setCommandOpen: (commandOpen) => set({ commandOpen }),
  setNotificationsOpen: (notificationsOpen) => set({ notificationsOpen }),
  setCaptureProject: (captureProjectId, name) => set({ captureProjectId, captureProjectName: name ?? null }),
  setUpdateAvailable: (updateAvailable) => set({ updateAvailable }),
  setPendingNavFilter: (pendingNavFilter) => set({ pendingNavFilter }),
}));
