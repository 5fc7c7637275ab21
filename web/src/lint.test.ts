// The bans that keep captured text from ever becoming markup or code.
import { ESLint } from 'eslint';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const cwd = fileURLToPath(new URL('..', import.meta.url));
const eslint = new ESLint({ cwd });

const banningRules = ['no-restricted-syntax', 'no-eval', 'no-implied-eval', 'no-new-func'];

async function problems(code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath: 'src/sample.tsx' });
  return (result?.messages ?? []).map((message) => message.ruleId ?? message.message);
}

describe('lint bans', () => {
  it.each([
    ['dangerouslySetInnerHTML', 'export const A = (p: { t: string }) => <div dangerouslySetInnerHTML={{ __html: p.t }} />;'],
    ['innerHTML', 'export function f(e: HTMLElement, t: string) { e.innerHTML = t; }'],
    ['outerHTML', 'export function f(e: HTMLElement, t: string) { e.outerHTML = t; }'],
    ['insertAdjacentHTML', "export function f(e: HTMLElement, t: string) { e.insertAdjacentHTML('beforeend', t); }"],
    ['document.write', 'export function f(t: string) { document.write(t); }'],
    ['eval', 'export function f(t: string) { return eval(t); }'],
    ['window.eval', 'export function f(t: string) { return window.eval(t); }'],
    ['new Function', "export const f = new Function('return 1');"],
    ['string timer', "setTimeout('alert(1)', 10);"],
    ['template timer', 'export function f(t: string) { window.setInterval(`${t}`, 10); }'],
  ])('refuses %s', async (_name, code) => {
    const found = await problems(code);
    expect(found.some((rule) => banningRules.includes(rule))).toBe(true);
  });

  it('accepts text rendered as React text and timers with functions', async () => {
    const code = [
      'export const A = (p: { t: string }) => <p className="whitespace-pre-wrap">{p.t}</p>;',
      'export function later(f: () => void) { return setTimeout(f, 10); }',
    ].join('\n');
    expect(await problems(code)).toEqual([]);
  });
});

describe('function names', () => {
  it.each([
    ['a snake_case function', 'export function record_title(): string { return ""; }', ['@typescript-eslint/naming-convention']],
    ['a camelCase function', 'export function recordTitle(): string { return ""; }', []],
    ['a component', 'export function MemoryCard() { return null; }', []],
    ['a shared helper the system names so', 'export function parse_tags(): string[] { return []; }', []],
    ['a snake_case arrow function', 'export const record_title = (): string => "";', ['no-restricted-syntax']],
    ['a snake_case function expression', 'export const record_title = function (): string { return ""; };', ['no-restricted-syntax']],
    ['a camelCase arrow function', 'export const recordTitle = (): string => "";', []],
    ['an arrow component', 'export const MemoryCard = () => null;', []],
    ['a shared helper bound to its name', 'export const format_relative_time = (): string => "";', []],
    ['a snake_case value that is no function', 'export const record_types = ["note"];', []],
  ])('%s', async (_name, code, expected) => expect(await problems(code)).toEqual(expected));
});
