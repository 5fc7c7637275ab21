// The light or dark theme: read from the stored configuration when a view
// using it mounts, shown as the class "dark" on the document root, and
// saved with the whole configuration on a toggle.
import { useEffect } from 'react';
import * as api from './api';
import { useAppStore, type Theme } from './app-store';
import type { AppConfig } from './types';

function isTheme(value: unknown): value is Theme {
  return value === 'light' || value === 'dark';
}

// save_config needs exactly the five keys of the configuration.
function withTheme(config: AppConfig, theme: Theme): AppConfig {
  return {
    ai_provider: config.ai_provider,
    groq_api_key: config.groq_api_key,
    ollama_url: config.ollama_url,
    ollama_model: config.ollama_model,
    theme,
  };
}

// Counts the user's toggles, so that a stored theme read before one does
// not undo it when it arrives after.
let toggles = 0;

// The other theme, at once; then saved. A failed save keeps it on screen.
export function toggleTheme(): void {
  toggles += 1;
  const next: Theme = useAppStore.getState().theme === 'dark' ? 'light' : 'dark';
  useAppStore.getState().setTheme(next);
  api
    .getConfig()
    .then((config) => api.saveConfig(withTheme(config, next)))
    .catch(() => undefined);
}

export function useTheme(): { theme: Theme; toggleTheme: () => void } {
  const theme = useAppStore((state) => state.theme);

  useEffect(() => {
    let current = true;
    const togglesBefore = toggles;
    api
      .getConfig()
      .then((config) => {
        if (current && toggles === togglesBefore && isTheme(config.theme)) useAppStore.getState().setTheme(config.theme);
      })
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, []);

  useEffect(() => {
    document.documentElement.classList.toggle('dark', theme === 'dark');
    // The page is up and follows the theme from now on, not the colour it
    // opened in.
    document.documentElement.style.removeProperty('--first-frame');
  }, [theme]);

  return { theme, toggleTheme };
}
