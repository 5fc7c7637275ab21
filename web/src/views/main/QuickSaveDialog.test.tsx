// @vitest-environment jsdom
// The dialog with a project, which the end-to-end tests can reach only once
// a project page exists: what it sends, says, and which closings forget it.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../lib/app-store';
import { rootPerTest } from '../../testing/react-root';

const captured: unknown[][] = [];
vi.mock('../../lib/api', () => ({
  captureText: (...args: unknown[]) => {
    captured.push(args);
    return Promise.resolve('raw-1');
  },
}));

const { QuickSaveDialog, useQuickSaveShortcut } = await import('./QuickSaveDialog');

function Window() {
  useQuickSaveShortcut();
  return <QuickSaveDialog />;
}

// Before the hooks below, which show the window in each test's root.
const view = rootPerTest();

beforeEach(async () => {
  captured.length = 0;
  vi.useFakeTimers();
  await view.show(<Window />);
  useAppStore.setState({ commandOpen: false, captureProjectId: null, captureProjectName: null });
});

afterEach(() => {
  vi.useRealTimers();
});

async function openFor(project: string | null) {
  await act(async () => {
    useAppStore.getState().setCaptureProject(project, project === null ? null : `${project} name`);
    useAppStore.getState().setCommandOpen(true);
  });
}

function textArea(): HTMLTextAreaElement {
  const found = document.querySelector('textarea');
  if (found === null) throw new Error('no text area');
  return found;
}

async function type(text: string) {
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')?.set;
    setter?.call(textArea(), text);
    textArea().dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function press(key: string, init: KeyboardEventInit = {}, target: EventTarget = window) {
  await act(async () => {
    target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, ...init }));
  });
}

describe('QuickSaveDialog', () => {
  it('captures into the project, says where it goes and closes 1,200 ms later forgetting it', async () => {
    await openFor('p1');
    expect(document.body.textContent).toContain('New Memory');
    expect(document.body.textContent).toContain('p1 name');
    await view.advance(50);
    expect(document.activeElement).toBe(textArea());

    await type('  Ship the beta  ');
    await press('Enter', { ctrlKey: true }, textArea());
    expect(captured).toEqual([['Ship the beta', 'quick_capture', '{"project_id":"p1"}']]);
    expect(document.body.textContent).toContain('Captured! AI will triage and add to p1 name.');

    await view.advance(1_199);
    expect(useAppStore.getState().commandOpen).toBe(true);
    await view.advance(1);
    expect(useAppStore.getState()).toMatchObject({ commandOpen: false, captureProjectId: null, captureProjectName: null });
  });

  it('Ctrl+K closes and keeps the project; Escape forgets it; Ctrl+Shift+K does nothing', async () => {
    await openFor('p2');
    await press('K', { ctrlKey: true, shiftKey: true });
    expect(useAppStore.getState().commandOpen).toBe(true);
    await press('k', { ctrlKey: true });
    expect(useAppStore.getState()).toMatchObject({ commandOpen: false, captureProjectId: 'p2' });

    await press('k', { metaKey: true });
    expect(useAppStore.getState().commandOpen).toBe(true);
    expect(document.body.textContent).toContain('New Memory');
    await press('Escape', {}, textArea());
    expect(useAppStore.getState()).toMatchObject({ commandOpen: false, captureProjectId: null });
  });

  it('sends no metadata without a project and nothing for blank text', async () => {
    await openFor(null);
    expect(document.body.textContent).toContain('Quick Capture');
    await type('   ');
    await press('Enter', { ctrlKey: true }, textArea());
    expect(captured).toEqual([]);
    await type('Plain note');
    await press('Enter', { metaKey: true }, textArea());
    expect(captured).toEqual([['Plain note', 'quick_capture', undefined]]);
    expect(document.body.textContent).toContain('Captured! AI will triage it.');
  });
});
