// One velmarin-ui-server per test file, in a private HOME, seeded with the
// file's own data, with the fake provider standing in for the service and
// Ollama. Nothing leaves the machine: the model hub is a closed local port.
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startProcess } from './processes.mjs';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the end-to-end tests through ctest`);
  return value;
}

// A loopback port that was free a moment ago and refuses connections now.
async function closedLoopbackPort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const address = server.address();
  await new Promise((resolve) => server.close(resolve));
  if (address === null || typeof address === 'string') throw new Error('no loopback port');
  return address.port;
}

/**
 * @typedef {{ seed?: object, providerScript?: object, settings?: Record<string, string> }} HarnessOptions
 * @param {HarnessOptions} options
 */
export async function startHarness({ seed = {}, providerScript = { routes: [] }, settings = {} } = {}) {
  const home = await mkdtemp(join(tmpdir(), 'velmarin-e2e-'));
  const stopping = [];
  try {
    const scriptFile = join(home, 'provider-script.json');
    await writeFile(scriptFile, JSON.stringify(providerScript));
    const provider = await startProcess(
      required('VELMARIN_FAKE_PROVIDER'),
      ['--port', '0', '--script', scriptFile, '--log', join(home, 'provider-requests.jsonl')],
      { env: { PATH: process.env.PATH }, logFile: join(home, 'provider.log') },
    );
    stopping.push(provider.stop);
    const providerUrl = `http://127.0.0.1:${provider.firstLine.trim()}`;

    const seedFile = join(home, 'seed.json');
    await writeFile(seedFile, JSON.stringify(seed));
    const allSettings = { server_url: providerUrl, ollama_url: providerUrl, device_id: 'e2e-device', ...settings };
    const args = ['--port', '0', '--seed', seedFile];
    for (const [key, value] of Object.entries(allSettings)) args.push('--set', `${key}=${value}`);
    const server = await startProcess(required('VELMARIN_UI_SERVER'), args, {
      env: {
        PATH: process.env.PATH,
        HOME: home,
        XDG_DATA_HOME: join(home, '.local/share'),
        VELMARIN_MODEL_HUB_URL: `http://127.0.0.1:${await closedLoopbackPort()}`,
      },
      logFile: join(home, 'server.log'),
    });
    stopping.push(server.stop);
    const match = /^listening on (http:\/\/127\.0\.0\.1:\d+)\/\?token=(\S+)$/.exec(server.firstLine);
    if (match === null) throw new Error(`unexpected first line: ${server.firstLine}`);
    const [, baseUrl, token] = match;
    return new Harness(/** @type {string} */ (baseUrl), /** @type {string} */ (token), providerUrl, home, stopping);
  } catch (error) {
    for (const stop of stopping.reverse()) await stop();
    await rm(home, { recursive: true, force: true });
    throw error;
  }
}

export class Harness {
  /**
   * @param {string} baseUrl
   * @param {string} token
   * @param {string} providerUrl
   * @param {string} home
   * @param {Array<() => Promise<void>>} stopping
   */
  constructor(baseUrl, token, providerUrl, home, stopping) {
    this.baseUrl = baseUrl;
    this.token = token;
    this.providerUrl = providerUrl;
    this.home = home;
    this.stopping = stopping;
  }

  /** The page's address for a window; `query` is added after the token. */
  pageUrl(query = '') {
    return `${this.baseUrl}/?token=${this.token}${query}`;
  }

  async request(method, path, body) {
    const response = await fetch(`${this.baseUrl}${path}`, {
      method,
      headers: { 'X-Velmarin-Token': this.token, 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
    return text === '' ? null : JSON.parse(text);
  }

  /** Every command, shell call, window request and notification so far. */
  log() {
    return this.request('GET', '/__test/log');
  }

  invoke(command, args = {}) {
    return this.request('POST', `/__ipc/${command}`, args);
  }

  emit(event, payload) {
    return this.request('POST', '/__test/emit', { event, payload });
  }

  fail(command, error, times = 1) {
    return this.request('POST', '/__test/fail', { command, error, times });
  }

  delay(command, ms, times = 1) {
    return this.request('POST', '/__test/delay', { command, ms, times });
  }

  async stop() {
    for (const stop of this.stopping.reverse()) await stop();
    await rm(this.home, { recursive: true, force: true });
  }
}
