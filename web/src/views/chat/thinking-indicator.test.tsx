// @vitest-environment jsdom
// The thinking indicator's steps under a fake clock: which text and icon show
// at each moment, and that its timer goes with it.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { rootPerTest } from '../../testing/react-root';
import { ThinkingIndicator } from './ThinkingIndicator';

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

// After the hooks above: each test's root comes once the clock is fake and
// goes before it is real again.
const view = rootPerTest();

function shown(): { text: string; icon: string } {
  const bubble = view.host().querySelector('[data-testid="thinking"]');
  const icon = bubble?.querySelector('svg.animate-pulse');
  const iconName = [...(icon?.classList ?? [])].find((name) => name.startsWith('lucide-')) ?? '';
  return { text: icon?.nextElementSibling?.textContent ?? '', icon: iconName };
}

describe('ThinkingIndicator', () => {
  it.each([
    [0, 'Searching memories', 'lucide-search'],
    [1_999, 'Searching memories', 'lucide-search'],
    [2_000, 'Analyzing context', 'lucide-brain'],
    [3_999, 'Analyzing context', 'lucide-brain'],
    [4_000, 'Composing response', 'lucide-sparkles'],
    [5_999, 'Composing response', 'lucide-sparkles'],
    [6_000, 'Searching memories', 'lucide-search'],
    [8_000, 'Analyzing context', 'lucide-brain'],
    [10_000, 'Composing response', 'lucide-sparkles'],
    [12_000, 'Searching memories', 'lucide-search'],
  ])('%i ms after it appears: "%s" with %s', async (elapsed, text, icon) => {
    await view.show(<ThinkingIndicator />);
    await view.advance(elapsed);
    expect(shown()).toEqual({ text, icon });
  });

  it('pulses three dots 0.3 s apart', async () => {
    await view.show(<ThinkingIndicator />);
    const dots = [...view.host().querySelectorAll<HTMLElement>('span.rounded-full.animate-pulse')];
    expect(dots.map((dot) => dot.style.animationDelay)).toEqual(['0s', '0.3s', '0.6s']);
  });

  it('stops its timer when it goes', async () => {
    await view.show(<ThinkingIndicator />);
    expect(vi.getTimerCount()).toBe(1);
    await view.show(null);
    expect(vi.getTimerCount()).toBe(0);
  });
});
