import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { constantsModule, readStringConstants } from './constants-plugin.ts';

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

  it('exports the values the pages need from the real header', () => {
    const header = readFileSync(new URL('../../src/core/constants.h', import.meta.url), 'utf8');
    const module = constantsModule(header);
    expect(module).toContain('export const kVersion = "0.1.8";');
    expect(module).toContain('export const kAccountTokenPrefix = "vlm_";');
    expect(module).toContain('export const kWebBaseUrl = "https://velm.invalid";');
    expect(module).toContain('export const kWebDomain = "velm.invalid";');
  });

  it('fails the build when a needed constant is missing', () => {
    expect(() => constantsModule('inline constexpr std::string_view kVersion = "1";')).toThrow(/kAccountTokenPrefix/);
  });
});
