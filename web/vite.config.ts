import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';
import { velmarinConstants } from './tools/constants-plugin.ts';

// CMake passes --outDir to build into the build tree; `dist` is only for
// building by hand.
export default defineConfig({
  plugins: [react(), tailwindcss(), velmarinConstants()],
  build: {
    manifest: true,
    emptyOutDir: true,
    target: 'es2022',
  },
  test: {
    include: ['src/**/*.test.{ts,tsx}', 'tools/**/*.test.ts'],
    environment: 'node',
    // ctest runs the whole suite at once: two workers leave the machine's
    // cores to the rest, so a worker never waits out its start-up limit.
    // (Forked workers, since the time-zone tests set TZ per process.)
    maxWorkers: 2,
    // A safety net only: linting and type-checking run beside the tests.
    testTimeout: 60_000,
  },
});
