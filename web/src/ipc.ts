// The only way from a page to the desktop. Inside velmarin-desktop the page
// talks to the shell through WebKit's script message handler; in a plain
// browser (tests, development against velmarin-ui-server) the same calls
// travel over loopback HTTP and server-sent events.

type Args = Readonly<Record<string, unknown>>;
type Handler = (payload: unknown) => void;

interface WebKitHandler {
  postMessage(message: string): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { velmarin?: WebKitHandler } };
    __VELMARIN__?: { label?: unknown; theme?: unknown };
    __velmarinReceive?: (message: unknown) => void;
  }
}

interface Transport {
  readonly inDesktop: boolean;
  command(name: string, args: Args): Promise<unknown>;
  shell(name: string, args: Args): Promise<unknown>;
  listen(event: string, handler: Handler): () => void;
  // Resolves once events sent from now on reach the listeners.
  eventsFlowing(): Promise<void>;
}

const mainLabel = 'main';

let label: string | undefined;

// The label of the window that loaded the page; the shell (or a test's init
// script) puts it in place before any script runs.
export function windowLabel(): string {
  if (label === undefined) {
    const given = window.__VELMARIN__?.label;
    label = typeof given === 'string' && given !== '' ? given : mainLabel;
  }
  return label;
}

// The stored theme the desktop opened the window in (the first-frame script
// has shown it already); light when none was given.
export function windowTheme(): 'light' | 'dark' {
  return typeof window !== 'undefined' && window.__VELMARIN__?.theme === 'dark' ? 'dark' : 'light';
}

class Listeners {
  private readonly byEvent = new Map<string, Set<Handler>>();

  // Answers true when this is the event's first handler.
  add(event: string, handler: Handler): boolean {
    let handlers = this.byEvent.get(event);
    const first = handlers === undefined;
    if (handlers === undefined) {
      handlers = new Set();
      this.byEvent.set(event, handlers);
    }
    handlers.add(handler);
    return first;
  }

  remove(event: string, handler: Handler): void {
    this.byEvent.get(event)?.delete(handler);
  }

  dispatch(event: string, payload: unknown): void {
    for (const handler of [...(this.byEvent.get(event) ?? [])]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(`[ipc] Listener of ${event} failed:`, error);
      }
    }
  }
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function webKitTransport(handler: WebKitHandler): Transport {
  const pending = new Map<number, { resolve: (value: unknown) => void; reject: (error: Error) => void }>();
  const listeners = new Listeners();
  let nextId = 1;

  window.__velmarinReceive = (message: unknown) => {
    if (!isObject(message)) return;
    if (typeof message.event === 'string') {
      listeners.dispatch(message.event, message.payload);
      return;
    }
    if (typeof message.id !== 'number') return;
    const call = pending.get(message.id);
    if (call === undefined) return;
    pending.delete(message.id);
    if (message.ok === true) call.resolve(message.value ?? null);
    else call.reject(new Error(String(message.error)));
  };

  const send = (cmd: string, args: Args) =>
    new Promise<unknown>((resolve, reject) => {
      const id = nextId++;
      pending.set(id, { resolve, reject });
      try {
        handler.postMessage(JSON.stringify({ id, cmd, args }));
      } catch (error) {
        pending.delete(id);
        reject(error instanceof Error ? error : new Error(String(error)));
      }
    });

  return {
    inDesktop: true,
    command: (name, args) => send(name, args),
    shell: (name, args) => send(`shell:${name}`, args),
    listen(event, handler) {
      listeners.add(event, handler);
      return () => listeners.remove(event, handler);
    },
    eventsFlowing: () => Promise.resolve(),
  };
}

// An answer's error text: the {"error"} the server sends, else the status.
export function httpErrorText(status: number, body: string): string {
  try {
    const parsed: unknown = JSON.parse(body);
    if (isObject(parsed) && typeof parsed.error === 'string') return parsed.error;
  } catch {
    // Not JSON: fall through to the status.
  }
  return `HTTP ${status}`;
}

function httpTransport(): Transport {
  const token = new URLSearchParams(window.location.search).get('token') ?? '';
  const listeners = new Listeners();
  let source: EventSource | undefined;
  let opened: Promise<void> | undefined;

  const events = () => {
    if (source === undefined) {
      source = new EventSource(`/__events?token=${encodeURIComponent(token)}`);
      const current = source;
      opened = new Promise((resolve) => {
        current.addEventListener('open', () => resolve(), { once: true });
      });
    }
    return source;
  };

  const post = async (path: string, args: Args) => {
    const response = await fetch(path, {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        'X-Velmarin-Token': token,
        'X-Velmarin-Window': windowLabel(),
      },
      body: JSON.stringify(args),
    });
    const body = await response.text();
    if (!response.ok) throw new Error(httpErrorText(response.status, body));
    return body === '' ? null : (JSON.parse(body) as unknown);
  };

  return {
    inDesktop: false,
    command: (name, args) => post(`/__ipc/${encodeURIComponent(name)}`, args),
    shell: (name, args) => post(`/__shell/${encodeURIComponent(name)}`, args),
    listen(event, handler) {
      // The test server's own records ("__open_window", ...) are not events
      // of the system; a page never listens to them.
      if (event.startsWith('__')) throw new Error(`Not an event of the system: ${event}`);
      const stream = events();
      if (listeners.add(event, handler)) {
        stream.addEventListener(event, (message: MessageEvent<string>) => {
          listeners.dispatch(event, JSON.parse(message.data) as unknown);
        });
      }
      return () => listeners.remove(event, handler);
    },
    eventsFlowing() {
      events();
      return opened ?? Promise.resolve();
    },
  };
}

let transport: Transport | undefined;

function bridge(): Transport {
  if (transport === undefined) {
    const handler = window.webkit?.messageHandlers?.velmarin;
    transport = handler !== undefined ? webKitTransport(handler) : httpTransport();
  }
  return transport;
}

// In the desktop the receiver must be in place before the shell's first
// event reaches this page, whether or not the page has called anything yet.
if (typeof window !== 'undefined' && window.webkit?.messageHandlers?.velmarin !== undefined) bridge();

// Resolves with the command's answer or rejects with an Error whose message
// is the command's error text, unchanged.
export function invoke<T = unknown>(command: string, args: Args = {}): Promise<T> {
  return bridge().command(command, args) as Promise<T>;
}

// Registers at once (so a listener set up in an effect misses nothing sent
// after it) and answers the function that removes it again.
export function listen<T = unknown>(event: string, handler: (payload: T) => void): () => void {
  return bridge().listen(event, handler as Handler);
}

export async function closeWindow(): Promise<void> {
  await bridge().shell('close', {});
}

export async function startDrag(): Promise<void> {
  await bridge().shell('start_drag', {});
}

export async function appVersion(): Promise<string> {
  return String(await bridge().shell('app_version', {}));
}

export async function relaunch(): Promise<void> {
  await bridge().shell('relaunch', {});
}

const openableSchemes = new Set(['http:', 'https:', 'mailto:']);

// Only web pages and mail links leave the application.
export async function openUrl(url: string): Promise<void> {
  let scheme: string;
  try {
    scheme = new URL(url).protocol;
  } catch {
    throw new Error(`Not a URL: ${url}`);
  }
  if (!openableSchemes.has(scheme)) throw new Error(`Will not open ${scheme} links`);
  await bridge().shell('open_url', { url });
}

export async function openLoginPage(): Promise<void> {
  await bridge().shell('open_login_page', {});
}

// Web views may refuse clipboard writes outside a direct user gesture, so in
// the desktop the shell writes the clipboard.
export async function copyText(text: string): Promise<void> {
  const current = bridge();
  if (current.inDesktop) await current.shell('copy_text', { text });
  else await navigator.clipboard.writeText(text);
}

export function shareCreate(payload: Args): Promise<unknown> {
  return bridge().shell('share_create', { payload });
}

export async function shareEmail(payload: Args): Promise<void> {
  await bridge().shell('share_email', { payload });
}

// Tells the shell the page listens now, so it can hand over what it kept
// for it (a pending "navigate", "screen_permission_needed").
export async function pageReady(): Promise<void> {
  const current = bridge();
  await current.eventsFlowing();
  await current.shell('page_ready', {});
}
