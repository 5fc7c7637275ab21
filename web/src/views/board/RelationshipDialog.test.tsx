// @vitest-environment jsdom
// The relationship dialog by mouse and keyboard: its heading chooses
// nothing, and the arrow keys move the choice among the kinds.
import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { rootPerTest } from '../../testing/react-root';
import { RelationshipDialog } from './RelationshipDialog';

const view = rootPerTest();

function radio(name: string): HTMLElement {
  const found = [...document.querySelectorAll<HTMLElement>('[role="radio"]')].find((each) => each.textContent === name);
  if (found === undefined) throw new Error(`no radio ${name}`);
  return found;
}

const checked = () => document.querySelector('[role="radio"][aria-checked="true"]')?.textContent;

async function open(): Promise<string[][]> {
  const created: string[][] = [];
  await view.show(<RelationshipDialog open onCreate={(kind, label) => created.push([kind, label])} onCancel={() => undefined} />);
  return created;
}

const press = (target: HTMLElement, key: string) =>
  act(async () => void target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true })));

describe('relationship dialog', () => {
  it('keeps its choice when the heading is clicked', async () => {
    await open();
    await act(async () => radio('Contradicts').click());
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    let heading: HTMLElement | null = null;
    for (let node = walker.nextNode(); node !== null && heading === null; node = walker.nextNode()) {
      if (node.textContent === 'Relationship Type') heading = node.parentElement;
    }
    expect(heading).not.toBeNull();
    await act(async () => heading?.click());
    expect(checked()).toBe('Contradicts');
  });

  it.each([
    ['ArrowRight', 'Depends On'],
    ['ArrowDown', 'Depends On'],
    ['ArrowLeft', 'Temporal'],
    ['End', 'Temporal'],
  ])('%s from the first kind chooses %s, and the focus follows', async (key, next) => {
    const created = await open();
    await press(radio('Same Topic'), key);
    expect(checked()).toBe(next);
    expect(document.activeElement).toBe(radio(next));
    await act(async () => [...document.querySelectorAll('button')].find((each) => each.textContent === 'Create')?.click());
    expect(created.map(([kind]) => kind)).toEqual([next === 'Temporal' ? 'temporal' : 'depends_on']);
  });

  it('is one stop of the Tab key: only the chosen kind takes the focus', async () => {
    await open();
    const stops = [...document.querySelectorAll<HTMLElement>('[role="radio"]')].filter((each) => each.tabIndex === 0);
    expect(stops.map((each) => each.textContent)).toEqual(['Same Topic']);
  });
});
