// @vitest-environment jsdom
// "Install & Restart": a failure is shown in the banner that asked, not
// only in the console; a success restarts the program.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../lib/app-store';
import { rootPerTest } from '../../testing/react-root';

interface Pending {
  resolve: (value: string) => void;
  reject: (error: Error) => void;
}
const installs: Pending[] = [];
const relaunches: Pending[] = [];

vi.mock('../../lib/api', () => ({
  installUpdate: () => new Promise<string>((resolve, reject) => installs.push({ resolve, reject })),
}));
vi.mock('../../ipc', async (importOriginal) => ({
  ...(await importOriginal<typeof import('../../ipc')>()),
  relaunch: () => new Promise<void>((resolve, reject) => relaunches.push({ resolve: () => resolve(), reject })),
}));

const { UpdateBanner } = await import('./Banners');

const view = rootPerTest();

beforeEach(async () => {
  installs.length = 0;
  relaunches.length = 0;
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
  useAppStore.setState({ updateAvailable: { version: '0.2.0', notes: 'Fixes' } });
  await view.show(<UpdateBanner />);
});

afterEach(() => {
  vi.restoreAllMocks();
});

function installButton(): HTMLButtonElement {
  const buttons = [...view.host().querySelectorAll('button')];
  const button = buttons.find((candidate) => candidate.getAttribute('aria-label') === null);
  if (button === undefined) throw new Error('no install button');
  return button;
}

function nth(calls: Pending[], index: number): Pending {
  const call = calls[index];
  if (call === undefined) throw new Error(`call ${index} was not made`);
  return call;
}

function alertText(): string | null {
  return view.host().querySelector('[role="alert"]')?.textContent ?? null;
}

async function settle(step: () => void) {
  await act(async () => {
    step();
    await Promise.resolve();
  });
}

describe('UpdateBanner', () => {
  it('shows a failed install in the banner and logs it, without restarting', async () => {
    await act(async () => installButton().click());
    expect(installButton().disabled).toBe(true);
    expect(installButton().textContent).toBe('Installing…');

    await settle(() => nth(installs, 0).reject(new Error('Install error: the signature does not match the package')));
    expect(alertText()).toBe(
      'The update could not be installed: Install error: the signature does not match the package',
    );
    expect(relaunches).toHaveLength(0);
    expect(console.error).toHaveBeenCalledWith('[Updater] Install failed:', expect.any(Error));
    expect(view.host().querySelector('[data-testid="update-banner"]')).not.toBeNull();
    expect(installButton().disabled).toBe(false);
    expect(installButton().textContent).toBe('Install & Restart');
  });

  it('clears the old failure when the user tries again, and restarts after a success', async () => {
    await act(async () => installButton().click());
    await settle(() => nth(installs, 0).reject(new Error('Check error: Connection refused')));
    expect(alertText()).toBe('The update could not be installed: Check error: Connection refused');

    await act(async () => installButton().click());
    expect(alertText()).toBeNull();
    await settle(() => nth(installs, 1).resolve('Installed v0.2.0'));
    expect(relaunches).toHaveLength(1);
    await settle(() => nth(relaunches, 0).resolve(''));
    expect(alertText()).toBeNull();
  });

  it('shows a restart that failed after the install', async () => {
    await act(async () => installButton().click());
    await settle(() => nth(installs, 0).resolve('Installed v0.2.0'));
    await settle(() => nth(relaunches, 0).reject(new Error('the window is gone')));
    expect(alertText()).toBe('The update is installed, but Velmarin could not restart: the window is gone');
    expect(console.error).toHaveBeenCalledWith('[Updater] Restart failed:', expect.any(Error));
    expect(installButton().disabled).toBe(false);
  });
});
