// @vitest-environment jsdom
// The stored theme read when a window opens, against a toggle made while
// that read is still on its way (a slow store).
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { rootPerTest } from '../testing/react-root';
import { useAppStore } from './app-store';
import type { AppConfig } from './types';

const reads: ((config: AppConfig) => void)[] = [];
const saved: AppConfig[] = [];
vi.mock('./api', () => ({
  getConfig: () => new Promise<AppConfig>((resolve) => reads.push(resolve)),
  saveConfig: (config: AppConfig) => {
    saved.push(config);
    return Promise.resolve();
  },
}));

const { toggleTheme, useTheme } = await import('./use-theme');

function Window() {
  useTheme();
  return null;
}

const view = rootPerTest();

const stored = (theme: string): AppConfig => ({
  ai_provider: 'ollama',
  groq_api_key: '',
  ollama_url: 'http://127.0.0.1:11434',
  ollama_model: 'llama3',
  theme,
});

const answerRead = (n: number, theme: string) => act(async () => reads[n]?.(stored(theme)));
const dark = () => document.documentElement.classList.contains('dark');

beforeEach(() => {
  reads.length = 0;
  saved.length = 0;
  useAppStore.setState({ theme: 'light' });
});

describe('useTheme', () => {
  it('shows the stored theme once it is read', async () => {
    await view.show(<Window />);
    await answerRead(0, 'dark');
    expect(dark()).toBe(true);
  });

  it('keeps a toggle made before the stored theme arrives, and saves it', async () => {
    await view.show(<Window />);
    await act(async () => toggleTheme());
    expect(dark()).toBe(true);
    // The read made when the window opened answers last, with the old theme.
    await answerRead(1, 'light');
    await answerRead(0, 'light');
    expect(dark()).toBe(true);
    expect(saved.map((config) => config.theme)).toEqual(['dark']);
  });
});
