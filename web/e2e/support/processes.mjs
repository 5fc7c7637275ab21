// Child processes of a test: started with their own environment, their
// first standard-output line awaited, ended and waited for at the end.
import { spawn } from 'node:child_process';
import { createWriteStream } from 'node:fs';
import { createInterface } from 'node:readline';

const startTimeout = 60_000; // a safety net: a loaded machine starts slowly

/**
 * @param {string} program
 * @param {string[]} args
 * @param {{ env: NodeJS.ProcessEnv, logFile: string }} options
 * @returns {Promise<{ firstLine: string, stop: () => Promise<void> }>}
 */
export async function startProcess(program, args, { env, logFile }) {
  const child = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
  const log = createWriteStream(logFile);
  child.stderr.pipe(log);
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const lines = createInterface({ input: child.stdout });
  const firstLine = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${program} did not start (log: ${logFile})`)), startTimeout);
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve(line);
    });
    child.once('error', reject);
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${program} exited with ${code} before it was ready (log: ${logFile})`));
    });
  });
  lines.on('line', () => undefined);
  return {
    firstLine,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
      log.end();
    },
  };
}
