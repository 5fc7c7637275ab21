// Text in the theme's colours stays readable: every pair of a text token
// and a background it is shown on has a contrast of 4.5 : 1 or more, in the
// light and the dark theme.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

const css = readFileSync(new URL('./styles.css', import.meta.url), 'utf8');

type Tokens = Map<string, string>;

function block(selector: string): Tokens {
  const start = css.indexOf(`${selector} {`);
  if (start < 0) throw new Error(`no ${selector} block`);
  const body = css.slice(start, css.indexOf('}', start));
  return new Map([...body.matchAll(/--([\w-]+):\s*([^;]+);/g)].map(([, name, value]) => [name ?? '', (value ?? '').trim()]));
}

const light = block(':root');
const themes: Record<string, Tokens> = { light, dark: new Map([...light, ...block('.dark')]) };

function hsl(tokens: Tokens, name: string): [number, number, number] {
  let value = tokens.get(name);
  for (let hops = 0; value?.startsWith('var(') && hops < 5; hops += 1) value = tokens.get(value.slice(6, -1));
  const match = /^([\d.]+) ([\d.]+)% ([\d.]+)%$/.exec(value ?? '');
  if (match === null) throw new Error(`--${name} is not a colour: ${value}`);
  const [h, s, l] = [Number(match[1]), Number(match[2]) / 100, Number(match[3]) / 100];
  const a = s * Math.min(l, 1 - l);
  const channel = (n: number) => {
    const k = (n + h / 30) % 12;
    return l - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
  };
  return [channel(0), channel(8), channel(4)];
}

function luminance([r, g, b]: [number, number, number]): number {
  const linear = (v: number) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

function contrast(tokens: Tokens, text: string, background: string): number {
  const [high, low] = [luminance(hsl(tokens, text)), luminance(hsl(tokens, background))].sort((a, b) => b - a);
  return ((high ?? 0) + 0.05) / ((low ?? 0) + 0.05);
}

// Text token → the backgrounds the pages show it on.
const pairs: [string, string[]][] = [
  ['foreground', ['background', 'card', 'popover', 'muted']],
  ['card-foreground', ['card']],
  ['popover-foreground', ['popover']],
  ['muted-foreground', ['background', 'card', 'popover', 'muted', 'sidebar']],
  ['secondary-foreground', ['secondary']],
  ['accent-foreground', ['accent']],
  ['primary-foreground', ['primary']],
  ['destructive-foreground', ['destructive']],
  ['primary-text', ['background', 'card', 'popover', 'muted']],
  ['destructive-text', ['background', 'card', 'popover']],
  ['sidebar-foreground', ['sidebar', 'sidebar-accent']],
  ['sidebar-accent-foreground', ['sidebar-accent']],
];

describe.each(Object.keys(themes))('the %s theme', (theme) => {
  const tokens = themes[theme] ?? light;
  it.each(pairs.flatMap(([text, backgrounds]) => backgrounds.map((background) => [text, background] as const)))(
    '%s on %s reads at 4.5 : 1 or more',
    (text, background) => expect(contrast(tokens, text, background)).toBeGreaterThanOrEqual(4.5),
  );
});
