// Serves the module "virtual:velmarin-constants": the fixed names the pages
// share with the C++ side, read from its constants header at build time so
// the two can never disagree, and the version from the build's project
// version, which the program and the installer take too.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

const moduleId = 'virtual:velmarin-constants';
const resolvedId = '\0' + moduleId;
const header = fileURLToPath(new URL('../../src/core/constants.h', import.meta.url));
const project = fileURLToPath(new URL('../../CMakeLists.txt', import.meta.url));

// The C++ names the pages use; a missing one fails the build.
const exported = ['kAccountTokenPrefix', 'kWebBaseUrl', 'kWebDomain'] as const;

// The version of `project(velmarin VERSION x.y.z ...)`.
export function readProjectVersion(cmakeLists: string): string {
  const version = /^project\(\s*velmarin\s+VERSION\s+(\d+(?:\.\d+){0,3})[\s)]/m.exec(cmakeLists)?.[1];
  if (version === undefined) throw new Error(`no project version in ${project}`);
  return version;
}

export function readStringConstants(source: string): Map<string, string> {
  const constants = new Map<string, string>();
  const declaration = /inline\s+constexpr\s+std::string_view\s+(k\w+)\s*=\s*"((?:[^"\\]|\\.)*)"\s*;/g;
  for (const match of source.matchAll(declaration)) {
    const [, name, literal] = match;
    if (name !== undefined && literal !== undefined) constants.set(name, JSON.parse(`"${literal}"`) as string);
  }
  return constants;
}

export function constantsModule(source: string, version: string): string {
  const constants = readStringConstants(source);
  const lines = exported.map((name) => {
    const value = constants.get(name);
    if (value === undefined) throw new Error(`${name} is not declared in ${header}`);
    return `export const ${name} = ${JSON.stringify(value)};`;
  });
  return [`export const kVersion = ${JSON.stringify(version)};`, ...lines].join('\n');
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
      this.addWatchFile(project);
      return constantsModule(readFileSync(header, 'utf8'), readProjectVersion(readFileSync(project, 'utf8')));
    },
  };
}
