// Both transports, driven through the globals a real page has.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type Ipc = typeof import('./ipc');

interface FakeWindow {
  location: { search: string };
  __VELMARIN__?: { label?: unknown };
  webkit?: { messageHandlers: { velmarin: { postMessage: (message: string) => void } } };
  __velmarinReceive?: (message: unknown) => void;
}

let fakeWindow: FakeWindow;

async function loadIpc(window: FakeWindow): Promise<Ipc> {
  fakeWindow = window;
  vi.stubGlobal('window', window);
  vi.resetModules();
  return import('./ipc');
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('window label', () => {
  it.each([
    [{ label: 'capture' }, 'capture'],
    [{ label: 'meeting-result' }, 'meeting-result'],
    [{ label: '' }, 'main'],
    [{ label: 7 }, 'main'],
    [{}, 'main'],
    [undefined, 'main'],
  ])('%j gives %s', async (given, expected) => {
    const ipc = await loadIpc({ location: { search: '' }, ...(given === undefined ? {} : { __VELMARIN__: given }) });
    expect(ipc.windowLabel()).toBe(expected);
  });
});

describe('HTTP transport', () => {
  const fetchMock = vi.fn<(url: string, init: RequestInit) => Promise<Response>>();
  let ipc: Ipc;

  beforeEach(async () => {
    fetchMock.mockReset();
    vi.stubGlobal('fetch', fetchMock);
    ipc = await loadIpc({ location: { search: '?token=t0k&data=x' }, __VELMARIN__: { label: 'ask' } });
  });

  it('posts the command with its token and window label', async () => {
    fetchMock.mockResolvedValue(new Response('[1,2]', { status: 200 }));
    await expect(ipc.invoke('get_job_counts', {})).resolves.toEqual([1, 2]);
    const [url, init] = fetchMock.mock.calls[0] ?? [];
    expect(url).toBe('/__ipc/get_job_counts');
    expect(init?.method).toBe('POST');
    expect(init?.headers).toMatchObject({ 'X-Velmarin-Token': 't0k', 'X-Velmarin-Window': 'ask' });
    expect(init?.body).toBe('{}');
  });

  it.each([
    [400, '{"error":"invalid args `id` for command `get_record`: missing"}', 'invalid args `id` for command `get_record`: missing'],
    [404, '{"error":"Command nope not found"}', 'Command nope not found'],
    [400, '{"error":"Query returned no rows"}', 'Query returned no rows'],
    [500, 'upstream broke', 'HTTP 500'],
    [400, '{"message":"no error key"}', 'HTTP 400'],
  ])('a %i answer %s rejects with "%s"', async (status, body, text) => {
    fetchMock.mockResolvedValue(new Response(body, { status }));
    await expect(ipc.invoke('get_record', { id: 'x' })).rejects.toThrow(new Error(text));
  });

  it('answers null for an empty body and sends shell calls to /__shell', async () => {
    fetchMock.mockResolvedValue(new Response('', { status: 200 }));
    await ipc.closeWindow();
    expect(fetchMock.mock.calls[0]?.[0]).toBe('/__shell/close');
  });

  it.each([['javascript:alert(1)'], ['file:///etc/passwd'], ['velmarin://auth'], ['not a url']])(
    'refuses to open %s',
    async (url) => {
      await expect(ipc.openUrl(url)).rejects.toThrow();
      expect(fetchMock).not.toHaveBeenCalled();
    },
  );

  it.each([['https://velm.invalid/x'], ['http://127.0.0.1:9/'], ['mailto:?subject=a%20b']])('opens %s', async (url) => {
    fetchMock.mockResolvedValue(new Response('null', { status: 200 }));
    await ipc.openUrl(url);
    expect(fetchMock.mock.calls[0]?.[0]).toBe('/__shell/open_url');
    expect(fetchMock.mock.calls[0]?.[1].body).toBe(JSON.stringify({ url }));
  });

  it("never listens to the test server's own records", () => {
    expect(() => ipc.listen('__open_window', () => undefined)).toThrow();
  });
});

describe('WebKit transport', () => {
  const posted: unknown[] = [];
  let ipc: Ipc;

  beforeEach(async () => {
    posted.length = 0;
    ipc = await loadIpc({
      location: { search: '' },
      __VELMARIN__: { label: 'main' },
      webkit: { messageHandlers: { velmarin: { postMessage: (message: string) => posted.push(JSON.parse(message)) } } },
    });
  });

  const reply = (message: unknown) => fakeWindow.__velmarinReceive?.(message);

  it('sends {id, cmd, args} and resolves with the value', async () => {
    const answer = ipc.invoke('get_record', { id: 'r1' });
    expect(posted).toEqual([{ id: 1, cmd: 'get_record', args: { id: 'r1' } }]);
    reply({ id: 1, ok: true, value: { id: 'r1' } });
    await expect(answer).resolves.toEqual({ id: 'r1' });
  });

  it('rejects with the exact error text', async () => {
    const answer = ipc.invoke('get_record', { id: 'r1' });
    reply({ id: 1, ok: false, error: 'Query returned no rows' });
    await expect(answer).rejects.toThrow(new Error('Query returned no rows'));
  });

  it('names shell calls with the shell: prefix and matches replies by id', async () => {
    const version = ipc.appVersion();
    const copy = ipc.copyText('hello');
    expect(posted).toEqual([
      { id: 1, cmd: 'shell:app_version', args: {} },
      { id: 2, cmd: 'shell:copy_text', args: { text: 'hello' } },
    ]);
    reply({ id: 2, ok: true, value: null });
    reply({ id: 1, ok: true, value: '0.1.8' });
    await expect(version).resolves.toBe('0.1.8');
    await expect(copy).resolves.toBeUndefined();
  });

  it('receives from the moment the page loads', () => {
    expect(typeof fakeWindow.__velmarinReceive).toBe('function');
  });

  it('delivers events to listeners until they are removed', () => {
    const seen: unknown[] = [];
    const unlisten = ipc.listen('navigate', (payload) => seen.push(payload));
    reply({ event: 'navigate', payload: { path: '/inbox' } });
    unlisten();
    reply({ event: 'navigate', payload: { path: '/board' } });
    expect(seen).toEqual([{ path: '/inbox' }]);
  });

  it('page_ready goes out at once', async () => {
    const ready = ipc.pageReady();
    await Promise.resolve();
    expect(posted).toEqual([{ id: 1, cmd: 'shell:page_ready', args: {} }]);
    reply({ id: 1, ok: true, value: null });
    await ready;
  });
});
