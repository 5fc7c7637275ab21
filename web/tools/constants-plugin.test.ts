import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { constantsModule, readProjectVersion, readStringConstants } from './constants-plugin.ts';

describe('constants from the C++ header', () => {
  it('reads string constants, escapes included, and skips everything else', () => {
    const source = [
      'inline constexpr std::string_view kA = "plain";',
      'inline constexpr std::string_view kB = "say \\"hi\\"";',
      'inline constexpr const char* kC = "not a string_view";',
      '// inline constexpr std::string_view kD = "commented";',
    ].join('\n');
    const constants = readStringConstants(source);
    expect(constants.get('kA')).toBe('plain');
    expect(constants.get('kB')).toBe('say "hi"');
    expect(constants.has('kC')).toBe(false);
  });

  it('reads the version of the build project', () => {
    expect(readProjectVersion('cmake_minimum_required(VERSION 3.25)\nproject(velmarin VERSION 2.10.3 LANGUAGES C)\n')).toBe(
      '2.10.3',
    );
    expect(readProjectVersion('project(velmarin VERSION 1.4)')).toBe('1.4');
    expect(() => readProjectVersion('cmake_minimum_required(VERSION 3.25)\nproject(velmarin LANGUAGES C)')).toThrow(
      /no project version/,
    );
  });

  it('exports the values the pages need from the real header and project', () => {
    const header = readFileSync(new URL('../../src/core/constants.h', import.meta.url), 'utf8');
    const project = readFileSync(new URL('../../CMakeLists.txt', import.meta.url), 'utf8');
    const module = constantsModule(header, readProjectVersion(project));
    expect(module).toMatch(/^export const kVersion = "\d+\.\d+\.\d+";$/m);
    expect(module).toContain('export const kAccountTokenPrefix = "vlm_";');
    expect(module).toContain('export const kWebBaseUrl = "https://velm.invalid";');
    expect(module).toContain('export const kWebDomain = "velm.invalid";');
  });

  it('fails the build when a needed constant is missing', () => {
    expect(() => constantsModule('inline constexpr std::string_view kWebDomain = "x";', '1.0.0')).toThrow(
      /kAccountTokenPrefix/,
    );
  });
});
