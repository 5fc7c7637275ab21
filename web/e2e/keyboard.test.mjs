// The main window by keyboard: what opens on a click opens from the
// keyboard, what the Tab key reaches can be seen, tabs move with the arrow
// keys, panels and drop-downs take and give back the focus, and every field
// says what it is for.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { waitFor } from './support/browser.mjs';
import { go, openMain } from './support/pages.mjs';
import { ago, hour, memoriesSeed, minute } from './support/seed.mjs';
import { withBrowserAndServer } from './support/suite.mjs';

const seed = {
  ...memoriesSeed(),
  notifications: [
    { id: 'n1', type: 'todo', title: 'Send the deck', body: 'From the weekly sync', object_type: 'record', object_id: 'tr', status: 'unread' },
    { id: 'n2', type: 'followup', title: 'Ask Ada about backups', status: 'unread' },
  ],
  chat_threads: [
    { id: 'th1', title: 'Where do backups go?', updated_at: ago(minute) },
    { id: 'th2', title: 'Who runs the sync?', updated_at: ago(2 * minute) },
  ],
  raw_items: [{ id: 'raw1', content: 'Renew the certificate', source_type: 'vari_vuravoduv', status: 'triaged', created_at: ago(hour) }],
};

let browser;
let harness;

withBrowserAndServer({ seed }, (started, server) => {
  browser = started;
  harness = server;
});

const focused = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    return element === null ? '' : (element.getAttribute('aria-label') ?? element.textContent ?? '').trim();
  });

const hasFocus = (locator) => locator.evaluate((element) => element === document.activeElement);

// The main window once its chat page has put the focus in its input, as it
// does when it mounts: only then is the focus the user's to move.
async function openSettledMain() {
  const window = await openMain(browser, harness);
  const input = window.page.getByPlaceholder('Ask me anything...');
  await waitFor(() => hasFocus(input), 'the chat input focused');
  return window;
}

// Tabs through the page from its start, `stops` times, and answers every
// stop that cannot be seen.
async function unseenStops(page, stops) {
  await page.evaluate(() => {
    if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
    window.getSelection()?.removeAllRanges();
  });
  const unseen = [];
  for (let stop = 0; stop < stops; stop += 1) {
    await page.keyboard.press('Tab');
    const problem = await page.evaluate(() => {
      const element = document.activeElement;
      if (element === null || element === document.body) return null;
      const box = element.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) return 'no size';
      for (let each = element; each !== null; each = each.parentElement) {
        const style = getComputedStyle(each);
        if (Number(style.opacity) < 0.5 || style.visibility === 'hidden') return `opacity ${style.opacity}`;
      }
      return null;
    });
    if (problem !== null) unseen.push(`${await focused(page)}: ${problem}`);
  }
  return unseen;
}

describe('keyboard', () => {
  test('memory cards, rows and transcript cards open with Enter', async () => {
    const { page, context } = await openMain(browser, harness);
    for (const [path, view, item, opened] of [
      ['/memories', 'Grid view', 'memory-card', 'Chose SQLite'],
      ['/memories', 'List view', 'memory-row', 'Chose SQLite'],
      ['/transcripts', null, 'transcript-card', 'Weekly sync'],
    ]) {
      await go(harness, page, path);
      if (view !== null) await page.getByRole('button', { name: view }).click();
      const target = page.getByTestId(item).filter({ hasText: opened }).first();
      await target.waitFor();
      // Tab reaches it: from the element before it, one press.
      await target.evaluate((element) => {
        const before = [...document.querySelectorAll('button, a[href], input, textarea, [tabindex="0"]')].filter(
          (each) => each.compareDocumentPosition(element) & Node.DOCUMENT_POSITION_FOLLOWING,
        );
        before.at(-1)?.focus();
      });
      await page.keyboard.press('Tab');
      assert.ok(await hasFocus(target.locator('xpath=self::*[@role="link"] | .//*[@role="link"]').first()), `${item} takes the focus`);
      await page.keyboard.press('Enter');
      await page.getByRole('heading', { name: opened }).waitFor();
    }
    await context.close();
  });

  test('every stop of the Tab key can be seen', async () => {
    const { page, context } = await openMain(browser, harness);
    for (const path of ['/memories', '/transcripts', '/projects']) {
      await go(harness, page, path);
      await page.locator('main button').first().waitFor();
      assert.deepEqual(await unseenStops(page, 45), [], path);
    }
    await context.close();
  });

  test('a thread can be deleted from the keyboard, the focus going on to the next and then to "New chat"', async () => {
    const { page, context } = await openSettledMain();
    const sidebar = page.getByTestId('sidebar');
    const thread = (title) => sidebar.getByRole('button', { name: title });
    await thread('Where do backups go?').focus();
    await page.keyboard.press('Tab');
    assert.equal(await focused(page), 'Delete');
    await page.keyboard.press('Enter');
    await thread('Where do backups go?').waitFor({ state: 'detached' });
    await waitFor(() => hasFocus(thread('Who runs the sync?')), 'the focus on the next thread');
    await page.keyboard.press('Tab');
    assert.equal(await focused(page), 'Delete');
    await page.keyboard.press('Enter');
    await sidebar.getByText('No conversations yet').waitFor();
    await waitFor(() => hasFocus(sidebar.getByRole('button', { name: 'New chat' })), 'the focus on "New chat"');
    await context.close();
  });

  test('the sidebar\'s collapse and expand buttons hand the focus to each other', async () => {
    const { page, context } = await openSettledMain();
    const sidebar = page.getByTestId('sidebar');
    await sidebar.getByRole('button', { name: 'Collapse' }).focus();
    await page.keyboard.press('Enter');
    await waitFor(() => hasFocus(sidebar.getByRole('button', { name: 'Expand sidebar' })), 'the focus on Expand');
    await page.keyboard.press('Enter');
    await waitFor(() => hasFocus(sidebar.getByRole('button', { name: 'Collapse' })), 'the focus on Collapse');
    await context.close();
  });

  test('Quick Save gives the focus back to where it was, closed by Escape or after saving', async () => {
    const { page, context } = await openSettledMain();
    const opener = page.getByRole('button', { name: 'Quick Save' });
    const dialog = page.getByRole('dialog');
    for (const close of ['Escape', 'save']) {
      await opener.focus();
      await page.keyboard.press('Enter');
      const text = dialog.getByRole('textbox');
      await waitFor(() => hasFocus(text), 'the text focused');
      if (close === 'Escape') {
        await page.keyboard.press('Escape');
      } else {
        await text.fill('Renew the certificate');
        await page.keyboard.press('Control+Enter');
      }
      await dialog.waitFor({ state: 'detached' });
      await waitFor(() => hasFocus(opener), `the focus back on Quick Save after ${close}`);
    }
    await context.close();
  });

  test('the notification panel takes the focus, opens an entry and closes on Escape', async () => {
    const { page, context } = await openSettledMain();
    const bell = page.getByRole('button', { name: 'Notifications' });
    await waitFor(async () => (await bell.getAttribute('title')) === '2 unread notifications', 'the bell saying what it counts');
    await bell.focus();
    await page.keyboard.press('Enter');
    const panel = page.getByTestId('notification-panel');
    await panel.getByText('Send the deck').waitFor();
    await waitFor(() => hasFocus(panel), 'the panel taking the focus');
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
    await waitFor(() => hasFocus(bell), 'the focus back on the bell');

    await page.keyboard.press('Enter');
    await panel.getByText('Send the deck').waitFor();
    await panel.getByRole('button', { name: 'View memory →' }).focus();
    await page.keyboard.press('Enter');
    await panel.waitFor({ state: 'detached' });
    await page.getByRole('heading', { name: 'Weekly sync' }).waitFor();
    await context.close();
  });

  test('a card opened with Enter puts the focus on Back, and Back puts it on the card again', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/memories');
    const card = page.getByTestId('memory-card').filter({ hasText: 'Backups run nightly' });
    await card.focus();
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Backups run nightly' }).waitFor();
    await waitFor(() => hasFocus(page.getByRole('button', { name: 'Back', exact: true })), 'the focus on Back');
    await page.keyboard.press('Enter');
    await waitFor(() => hasFocus(card), 'the focus on the card again');
    await context.close();
  });

  test('Edit puts the focus in the title; Cancel and Save give it back to Edit', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/memories/note');
    const edit = page.getByRole('button', { name: 'Edit', exact: true });
    const title = page.getByRole('textbox', { name: 'Title' });
    await edit.click();
    await waitFor(() => hasFocus(title), 'the focus in the title');
    await page.getByRole('button', { name: 'Cancel', exact: true }).click();
    await waitFor(() => hasFocus(edit), 'the focus on Edit after Cancel');
    await page.keyboard.press('Enter');
    await waitFor(() => hasFocus(title), 'the focus in the title again');
    await page.getByRole('button', { name: 'Save changes' }).click();
    await waitFor(() => hasFocus(edit), 'the focus on Edit after Save');
    await context.close();
  });

  test('tabs move with the arrow keys and name the panel they show', async () => {
    const { page, context } = await openMain(browser, harness);
    for (const [path, first, second, last] of [
      ['/settings', 'Profile', 'Preferences', 'About'],
      ['/inbox', 'All', 'New', 'Triaged'],
    ]) {
      await go(harness, page, path);
      const tab = (name) => page.getByRole('tab', { name: new RegExp(`^${name}`) });
      await tab(first).focus();
      await page.keyboard.press('ArrowRight');
      await waitFor(async () => (await tab(second).getAttribute('aria-selected')) === 'true', `${second} chosen`);
      assert.ok(await hasFocus(tab(second)));
      await page.keyboard.press('ArrowLeft');
      await page.keyboard.press('ArrowLeft');
      await waitFor(async () => (await tab(last).getAttribute('aria-selected')) === 'true', `${last} chosen`);
      assert.ok(await hasFocus(tab(last)));
      // Only the chosen tab is a stop of the Tab key, and its panel says so.
      assert.deepEqual(await page.getByRole('tab').evaluateAll((all) => all.map((each) => each.tabIndex)).then((stops) => stops.filter((each) => each === 0).length), 1);
      const panel = page.getByRole('tabpanel');
      assert.equal(await panel.getAttribute('aria-labelledby'), await tab(last).getAttribute('id'));
    }
    await context.close();
  });

  test('project drop-downs close on Escape and on a click outside; the dialog around one stays', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/memories/dec');
    const choice = page.getByTestId('project-choice');
    const list = page.getByRole('listbox');
    await choice.click();
    await list.waitFor();
    await page.keyboard.press('Escape');
    await list.waitFor({ state: 'detached' });
    await waitFor(() => hasFocus(choice), 'the focus back on the drop-down');
    await choice.click();
    await list.waitFor();
    await page.getByRole('heading', { name: 'Chose SQLite' }).click();
    await list.waitFor({ state: 'detached' });

    await go(harness, page, '/memories');
    await page.getByRole('button', { name: 'New Memory' }).click();
    const dialog = page.getByRole('dialog', { name: 'New Memory' });
    await dialog.getByRole('button', { name: 'No project' }).click();
    await list.waitFor();
    await page.keyboard.press('Escape');
    await list.waitFor({ state: 'detached' });
    assert.ok(await dialog.isVisible(), 'Escape in the list closes the list only');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });

    // The card menu, too.
    const menuButton = page.getByTestId('memory-card').first().getByRole('button', { name: 'Memory actions' });
    await menuButton.click();
    await page.getByRole('menu').waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('menu').waitFor({ state: 'detached' });
    await context.close();
  });

  test('every field has a label, not only a placeholder', async () => {
    const { page, context } = await openMain(browser, harness);
    const unlabelled = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('input, textarea, select')]
          .filter((field) => field.type !== 'file' && field.type !== 'hidden')
          .filter((field) => {
            const named = field.getAttribute('aria-label') ?? '';
            const byIds = (field.getAttribute('aria-labelledby') ?? '')
              .split(' ')
              .map((id) => document.getElementById(id)?.textContent ?? '')
              .join('');
            const byLabels = [...(field.labels ?? [])].map((label) => label.textContent ?? '').join('');
            return `${named}${byIds}${byLabels}`.trim() === '';
          })
          .map((field) => field.getAttribute('placeholder') ?? field.tagName),
      );
    for (const [path, ready, open] of [
      ['/', 'How can I assist you today?', null],
      ['/explore', 'Memory Types', null],
      ['/memories', 'Chose SQLite', 'New Memory'],
      ['/memories/tr', 'Weekly sync', 'Edit'],
      ['/transcripts', 'Weekly sync', null],
      ['/search', 'Chose SQLite', null],
      ['/projects', 'Alpha', 'New Project'],
      ['/settings', 'Connect Account', null],
    ]) {
      await go(harness, page, path);
      await page.getByText(ready).first().waitFor();
      if (open !== null) await page.getByRole('button', { name: open, exact: true }).first().click();
      assert.deepEqual(await unlabelled(), [], path);
      if (open !== null) await page.keyboard.press('Escape');
    }
    await page.getByRole('button', { name: 'Quick Save' }).click();
    await page.getByRole('dialog').waitFor();
    assert.deepEqual(await unlabelled(), [], 'Quick Save');
    await context.close();
  });
});
