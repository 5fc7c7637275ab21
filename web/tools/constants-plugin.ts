// Serves the module "virtual:velmarin-constants": the fixed names the pages
// share with the C++ side, read from its constants header at build time so
// the two can never disagree.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

const moduleId = 'virtual:velmarin-constants';
const resolvedId = '\0' + moduleId;
const header = fileURLToPath(new URL('../../src/core/constants.h', import.meta.url));

// The C++ names the pages use; a missing one fails the build.
const exported = ['kVersion', 'kAccountTokenPrefix', 'kWebBaseUrl', 'kWebDomain'] as const;

export function readStringConstants(source: string): Map<string, string> {
  const constants = new Map<string, string>();
  const declaration = /inline\s+constexpr\s+std::string_view\s+(k\w+)\s*=\s*"((?:[^"\\]|\\.)*)"\s*;/g;
  for (const match of source.matchAll(declaration)) {
    const [, name, literal] = match;
    if (name !== undefined && literal !== undefined) constants.set(name, JSON.parse(`"${literal}"`) as string);
  }
  return constants;
}

export function constantsModule(source: string): string {
  const constants = readStringConstants(source);
  return exported
    .map((name) => {
      const value = constants.get(name);
      if (value === undefined) throw new Error(`${name} is not declared in ${header}`);
      return `export const ${name} = ${JSON.stringify(value)};`;
    })
    .join('\n');
}

export function velmarinConstants(): Plugin {
  return {
    name: 'velmarin-constants',
    resolveId(id) {
      return id === moduleId ? resolvedId : undefined;
    },
    load(id) {
      if (id !== resolvedId) return undefined;
      this.addWatchFile(header);
      return constantsModule(readFileSync(header, 'utf8'));
    },
  };
}
