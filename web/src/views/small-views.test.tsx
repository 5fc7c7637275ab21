// @vitest-environment jsdom
// The small windows' timings, save paths and single share request, with the
// desktop replaced by a recorder. What they look like and how they talk to
// the real server is the end-to-end tests' part.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { rootPerTest } from '../testing/react-root';

type Answer = (args: Record<string, unknown>) => unknown;
const calls: [string, Record<string, unknown>][] = [];
const answers = new Map<string, Answer>();

function record(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
  calls.push([name, args]);
  const answer = answers.get(name);
  try {
    return Promise.resolve(answer === undefined ? null : answer(args));
  } catch (error) {
    return Promise.reject(error instanceof Error ? error : new Error(String(error)));
  }
}

vi.mock('../ipc', () => ({
  invoke: (command: string, args: Record<string, unknown> = {}) => record(command, args),
  closeWindow: () => record('shell:close'),
  startDrag: () => record('shell:start_drag'),
  openUrl: (url: string) => record('shell:open_url', { url }),
  copyText: (text: string) => record('shell:copy_text', { text }),
  shareCreate: (payload: Record<string, unknown>) => record('shell:share_create', { payload }),
  shareEmail: (payload: Record<string, unknown>) => record('shell:share_email', { payload }),
}));

const { default: QuickCaptureView } = await import('./capture/QuickCaptureView');
const { default: SettingsWindowView } = await import('./settings-window/SettingsWindowView');
const { default: AmbientView } = await import('./ambient/AmbientView');
const { default: MeetingIndicatorView } = await import('./meeting-indicator/MeetingIndicatorView');
const { default: MeetingResultView } = await import('./meeting-result/MeetingResultView');

beforeEach(() => {
  calls.length = 0;
  answers.clear();
  vi.useFakeTimers();
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  window.history.replaceState(null, '', '/');
});

// After the hooks above: each test's root comes once the clock is fake and
// goes before it is real again.
const view = rootPerTest();
const host = () => view.host();

const names = () => calls.map(([name]) => name);

// The text shown: a label's other forms, kept only for their room, are hidden.
function shownText(element: Element): string {
  const copy = element.cloneNode(true) as Element;
  for (const hidden of copy.querySelectorAll('[aria-hidden="true"]')) hidden.remove();
  return copy.textContent ?? '';
}

function field(selector: string): HTMLInputElement | HTMLTextAreaElement {
  const found = host().querySelector<HTMLInputElement | HTMLTextAreaElement>(selector);
  if (found === null) throw new Error(`no ${selector}`);
  return found;
}

async function type(selector: string, text: string) {
  await act(async () => {
    const element = field(selector);
    const prototype = element instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(prototype, 'value')?.set?.call(element, text);
    element.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

async function click(text: string) {
  const button = [...host().querySelectorAll('button')].find((element) => shownText(element) === text);
  if (button === undefined) throw new Error(`no button ${text}`);
  await act(async () => button.click());
}

async function pressCtrlEnter(selector: string) {
  await act(async () => {
    field(selector).dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, bubbles: true }));
  });
}

describe('Quick Capture', () => {
  it('saves the trimmed text, reads "Saved" and closes 800 ms later', async () => {
    await view.show(<QuickCaptureView />);
    expect(host().textContent).toContain('Ctrl+Enter to save');
    await type('textarea', '   ');
    await pressCtrlEnter('textarea');
    expect(calls).toEqual([]);

    await type('textarea', '  diru <b>x</b>  ');
    await pressCtrlEnter('textarea');
    expect(calls).toEqual([['capture_text', { text: 'diru <b>x</b>', source: 'diru-zuridu' }]]);
    expect(host().textContent).toContain('Saved');
    await view.advance(799);
    expect(names()).not.toContain('shell:close');
    await view.advance(1);
    expect(names()).toContain('shell:close');
  });

  it('shows the failure for 2,000 ms and keeps the text', async () => {
    answers.set('capture_text', () => {
      throw new Error('disk full');
    });
    await view.show(<QuickCaptureView />);
    await type('textarea', 'note');
    await pressCtrlEnter('textarea');
    expect(host().textContent).toContain('Failed to save. Try again.');
    await view.advance(1999);
    expect(host().textContent).toContain('Failed to save. Try again.');
    await view.advance(1);
    expect(host().textContent).toContain('Ctrl+Enter to save');
    expect(field('textarea').value).toBe('note');
    expect(names()).not.toContain('shell:close');
  });
});

describe('Settings window', () => {
  async function openWith(stored: string | null) {
    answers.set('get_config_value', () => stored);
    await view.show(<SettingsWindowView />);
  }

  async function save(url: string | undefined, token: string) {
    if (url !== undefined) await type('input[type="url"]', url);
    await type('input[type="password"]', token);
    const form = host().querySelector('form');
    await act(async () => form?.requestSubmit());
  }

  it('shows the stored address, or the web address when none, and never the token', async () => {
    await openWith('');
    expect(field('input[type="url"]').value).toBe('https://velm.invalid');
    expect(field('input[type="password"]').value).toBe('');
    expect(field('input[type="password"]').placeholder).toBe('vlm_...');
    expect(host().textContent).toContain('Super+Shift+R');
  });

  it.each([
    ['unchanged address, no token: nothing written', undefined, '', [], 'Settings saved'],
    [
      'new address and a token: address first, then the check',
      'http://127.0.0.1:9/',
      ' vlm_new ',
      [
        ['set_config_value', { key: 'server_url', value: 'http://127.0.0.1:9/' }],
        ['connect_token', { token: 'vlm_new' }],
      ],
      'Settings saved',
    ],
    ['plain http elsewhere refused before any write', 'http://example.invalid', 'vlm_x', [], 'Failed to save'],
    ['not an address', 'nope', '', [], 'Failed to save'],
  ])('%s', async (_name, url, token, expected, message) => {
    await openWith('https://api.velm.invalid');
    calls.length = 0;
    await save(url, token);
    expect(calls).toEqual(expected);
    expect(host().textContent).toContain(message);
    await view.advance(2000);
    expect(host().textContent).not.toContain(message);
  });

  it('a refused token puts the previous address back', async () => {
    await openWith('https://api.velm.invalid');
    answers.set('connect_token', () => {
      throw new Error('Token is invalid or expired. Please generate a new one.');
    });
    calls.length = 0;
    await save('https://other.invalid', 'vlm_bad');
    expect(calls).toEqual([
      ['set_config_value', { key: 'server_url', value: 'https://other.invalid' }],
      ['connect_token', { token: 'vlm_bad' }],
      ['set_config_value', { key: 'server_url', value: 'https://api.velm.invalid' }],
    ]);
    expect(host().textContent).toContain('Failed to save');
  });
});

function openWithData(data: unknown) {
  window.history.replaceState(null, '', `/?data=${encodeURIComponent(JSON.stringify(data))}`);
}

describe('ambient popup', () => {
  it('shows the insight as text, dismisses at once and closes 300 ms later', async () => {
    openWithData({ insight: '<img src=x onerror=alert(1)> grew 20%', sources: [{ id: 'a', type: 'constructor', title: 'A' }] });
    await view.show(<AmbientView />);
    expect(host().textContent).toContain('<img src=x onerror=alert(1)> grew 20%');
    expect(host().querySelector('img')).toBeNull();
    await click('Dismiss');
    expect(host().textContent).toBe('');
    await view.advance(299);
    expect(names()).not.toContain('shell:close');
    await view.advance(1);
    expect(names()).toContain('shell:close');
  });

  it.each([
    ['30m', 30],
    ['8h', 480],
  ])('snooze %s asks for %d minutes, then closes', async (label, minutes) => {
    openWithData({ insight: 'i' });
    await view.show(<AmbientView />);
    await click(label);
    expect(calls[0]).toEqual(['snooze_ambient', { minutes }]);
    await view.advance(300);
    expect(names()).toContain('shell:close');
  });

  it('a failed snooze leaves the popup as it was', async () => {
    answers.set('snooze_ambient', () => {
      throw new Error('no');
    });
    openWithData({ insight: 'i' });
    await view.show(<AmbientView />);
    await click('2h');
    await view.advance(1000);
    expect(host().textContent).toContain('Dismiss');
    expect(names()).toEqual(['snooze_ambient']);
  });
});

describe('meeting indicator', () => {
  it('shows the polled time, closes when recording ends, and stops polling when it goes', async () => {
    let status = { is_recording: true, elapsed_secs: 3725 };
    answers.set('get_meeting_status', () => status);
    await view.show(<MeetingIndicatorView />);
    expect(host().textContent).toContain('00:00');
    await view.advance(1000);
    expect(host().textContent).toContain('62:05');
    status = { is_recording: false, elapsed_secs: 0 };
    await view.advance(1000);
    expect(names()).toContain('shell:close');
    await view.show(null);
    const polls = names().filter((name) => name === 'get_meeting_status').length;
    await view.advance(5000);
    expect(names().filter((name) => name === 'get_meeting_status').length).toBe(polls);
  });

  it('Stop closes 300 ms later even when stopping fails', async () => {
    answers.set('stop_meeting', () => {
      throw new Error('busy');
    });
    await view.show(<MeetingIndicatorView />);
    await click('Stop');
    expect(console.error).toHaveBeenCalledWith('Failed to stop meeting:', expect.any(Error));
    await view.advance(299);
    expect(names()).not.toContain('shell:close');
    await view.advance(1);
    expect(names()).toContain('shell:close');
  });
});

describe('meeting summary', () => {
  it('without a title shows only that there is no meeting', async () => {
    window.history.replaceState(null, '', '/?data=%7Bbroken');
    await view.show(<MeetingResultView />);
    expect(host().textContent).toBe('No meeting data available.');
  });

  it('makes one share request and copies the same link again', async () => {
    answers.set('shell:share_create', () => ({ shareUrl: 'http://127.0.0.1:1/s/1' }));
    openWithData({ title: 'Sync', summary: '', content: 'talk', tags: ['a'], action_items: ['x'] });
    await view.show(<MeetingResultView />);
    expect(host().textContent).toContain('Action Items (1)');
    await click('Share Link');
    expect(shownText(host())).toContain('Link Copied!');
    expect(shownText(host())).not.toContain('Share Link');
    await click('Link Copied!');
    expect(calls.filter(([name]) => name === 'shell:share_create')).toEqual([
      [
        'shell:share_create',
        {
          payload: {
            title: 'Sync',
            content: 'talk',
            record_type: 'transcript',
            tags: ['a'],
            meta: { action_items: ['x'], decisions: [], key_points: [] },
            entities: [],
          },
        },
      ],
    ]);
    expect(calls.filter(([name]) => name === 'shell:copy_text')).toEqual([
      ['shell:copy_text', { text: 'http://127.0.0.1:1/s/1' }],
      ['shell:copy_text', { text: 'http://127.0.0.1:1/s/1' }],
    ]);
  });

  it('a failed share returns the button to "Share Link"', async () => {
    answers.set('shell:share_create', () => {
      throw new Error('Share failed');
    });
    openWithData({ title: 'Sync' });
    await view.show(<MeetingResultView />);
    await click('Share Link');
    expect(shownText(host())).toContain('Share Link');
    expect(shownText(host())).not.toContain('Link Copied!');
    expect(names()).not.toContain('shell:copy_text');
  });
});
