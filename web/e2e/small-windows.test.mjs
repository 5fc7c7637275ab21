// The six small windows at their window sizes, against velmarin-ui-server
// with the fake provider as the service.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, logged, openWindow, pixel, screenshot, waitFor } from './support/browser.mjs';
import { startHarness } from './support/harness.mjs';

const sizes = {
  capture: { width: 480, height: 320 },
  ask: { width: 480, height: 400 },
  settings: { width: 400, height: 360 },
  ambient: { width: 340, height: 260 },
  'meeting-indicator': { width: 220, height: 48 },
  'meeting-result': { width: 420, height: 480 },
};

const hostile = '<img src=x onerror="window.__hacked=1"> **x** <script>window.__hacked=2</script>';

const seed = {
  records: [
    { id: 'r1', type: 'decision', title: 'Use SQLite for the store', summary: 'Chosen for its single file.' },
    { id: 'r2', type: 'note', title: hostile, summary: hostile },
  ],
};

const meeting = {
  title: 'Roadmap sync',
  summary: 'Revenue grew 20% this quarter.',
  content: 'Ana: hello\nBo: hi',
  tags: ['q3'],
  entities: [
    { kind: 'person', name: 'Ana' },
    { kind: 'org', name: 'Acme' },
  ],
  action_items: ['Send the deck'],
  decisions: ['Ship in May'],
  key_points: ['Hiring paused'],
};

let browser;
let harness;

before(async () => {
  browser = await launchBrowser();
  // Ask's answer comes from the service's text task.
  const providerScript = {
    routes: [{ path: '/api/tray/proxy/triage', response: { content: 'Hello from the fake provider.' } }],
  };
  harness = await startHarness({ seed, providerScript });
});

after(async () => {
  await browser?.close();
  await harness?.stop();
});

const data = (value) => `&data=${encodeURIComponent(JSON.stringify(value))}`;

async function open(label, query = '') {
  return openWindow(browser, harness, { label, size: sizes[label], query });
}

async function closedBy(label) {
  await waitFor(async () => (await logged(harness, 'shell', 'close')).some((entry) => entry.label === label), `${label} closed`);
}

// Nothing drawn past the window's edge: every element's box lies inside,
// but for the height of what a scrolling area holds (it scrolls into view).
async function assertNothingCut(page, size) {
  const outside = await page.evaluate(({ width, height }) => {
    const inScrollingArea = (element) => {
      for (let parent = element.parentElement; parent !== null; parent = parent.parentElement) {
        if (/auto|scroll/.test(getComputedStyle(parent).overflowY)) return true;
      }
      return false;
    };
    return [...document.querySelectorAll('#root *')]
      .map((element) => ({ element, box: element.getBoundingClientRect() }))
      .filter(({ element, box }) => {
        if (box.width === 0) return false;
        if (box.right > width + 0.5 || box.left < -0.5) return true;
        return !inScrollingArea(element) && (box.bottom > height + 0.5 || box.top < -0.5);
      })
      .map(({ element }) => `${element.tagName} ${element.getAttribute('class') ?? ''}`);
  }, size);
  assert.deepEqual(outside, []);
}

async function pictures(page, name, size) {
  await assertNothingCut(page, size);
  await screenshot(page, `${name}-light`);
  await page.emulateMedia({ colorScheme: 'dark' });
  await screenshot(page, `${name}-dark`);
  await page.emulateMedia({ colorScheme: 'light' });
}

describe('small windows', () => {
  test('Quick Capture stores the note and closes; a failure shows for a while and keeps the text', async () => {
    const { page, context, problems } = await open('capture');
    const area = page.getByPlaceholder("What's on your mind? Decision, idea, note...");
    await area.waitFor();
    assert.ok(await area.evaluate((element) => element === document.activeElement));
    assert.ok(await page.getByText('Ctrl+Enter to save').isVisible());
    assert.ok(await page.getByRole('button', { name: 'Capture' }).isDisabled());
    await pictures(page, 'capture', sizes.capture);

    await harness.fail('capture_text', 'disk full');
    await area.fill('first try');
    await area.press('Control+Enter');
    await page.getByText('Failed to save. Try again.').waitFor();
    await page.getByText('Ctrl+Enter to save').waitFor();
    assert.equal(await area.inputValue(), 'first try');

    await area.fill('  diru <b>zuridu</b>  ');
    await area.press('Control+Enter');
    await page.getByText('Saved').waitFor();
    await closedBy('capture');
    const captured = await logged(harness, 'command', 'capture_text');
    assert.deepEqual(captured.at(-1)?.args, { text: 'diru <b>zuridu</b>', source: 'diru-zuridu' });
    assert.deepEqual(problems.filter((text) => !text.includes('disk full')), []);
    await context.close();
  });

  test('Ask searches the memories and asks the assistant; text stays text', async () => {
    const { page, context, problems } = await open('ask');
    const input = page.getByPlaceholder('Search memories...');
    await input.fill('SQLite');
    await page.getByText('No memories found. Try a different query.').waitFor();
    await input.press('Enter');
    await page.getByText('Use SQLite for the store').waitFor();
    assert.ok(await page.getByText('decision', { exact: true }).isVisible());
    await pictures(page, 'ask-search', sizes.ask);

    await input.fill('onerror');
    await input.press('Enter');
    await page.getByText(hostile).first().waitFor();
    assert.equal(await page.evaluate(() => window.__hacked), undefined);

    await page.getByRole('tab', { name: 'Ask AI' }).click();
    const question = page.getByPlaceholder('Ask about your memories...');
    await question.fill('What did we choose?');
    await question.press('Enter');
    await page.getByText('AI Answer').waitFor();
    assert.ok(await page.getByText('Hello from the fake provider.').isVisible());
    assert.ok(await page.getByText('Esc to close · Enter to ask').isVisible());
    await pictures(page, 'ask-answer', sizes.ask);

    await harness.fail('ask_ai', 'offline');
    await question.press('Enter');
    await page.getByText('Failed to get a response. Check your connection and token.').waitFor();
    await page.keyboard.press('Escape');
    await closedBy('ask');
    assert.deepEqual(problems.filter((text) => !text.includes('offline')), []);
    await context.close();
  });

  test('the Settings window saves the address and checks a token; a refused token restores the address', async () => {
    const { page, context } = await open('settings');
    const url = page.locator('input[type="url"]');
    await url.waitFor();
    assert.equal(await url.inputValue(), harness.providerUrl);
    assert.equal(await page.locator('input[type="password"]').inputValue(), '');
    assert.ok(await page.getByText('Super+Shift+O').isVisible());
    await pictures(page, 'settings-window', sizes.settings);

    await page.locator('input[type="password"]').fill('vlm_good');
    await page.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Settings saved').waitFor();
    assert.equal(await harness.invoke('get_config_value', { key: 'auth_token' }), 'vlm_good');

    await harness.fail('connect_token', 'Token is invalid or expired. Please generate a new one.');
    await url.fill('http://127.0.0.1:9');
    await page.locator('input[type="password"]').fill('vlm_bad');
    await page.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Failed to save').waitFor();
    assert.equal(await harness.invoke('get_config_value', { key: 'server_url' }), harness.providerUrl);

    await url.fill('http://example.invalid');
    await page.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Failed to save').waitFor();
    const writes = (await logged(harness, 'command', 'set_config_value')).map((entry) => entry.args.value);
    assert.deepEqual(writes, ['http://127.0.0.1:9', harness.providerUrl]);
    await context.close();
  });

  test('the ambient popup shows its insight intact, snoozes and dismisses', async () => {
    const payload = {
      insight: `Revenue grew 20% ${hostile}`,
      sources: [
        { id: 's1', type: 'decision', title: 'Pricing decision' },
        { id: 's2', type: 'mystery', title: 'A very long source title that has to be cut somewhere' },
      ],
    };
    const { page, context } = await open('ambient', data(payload));
    await page.getByText(payload.insight).waitFor();
    assert.equal(await page.evaluate(() => window.__hacked), undefined);
    assert.ok((await page.locator('[data-type="mystery"] span').boundingBox()).width <= 180);
    await pictures(page, 'ambient', sizes.ambient);

    await harness.fail('snooze_ambient', 'no');
    await page.getByRole('button', { name: '2h' }).click();
    await waitFor(async () => (await logged(harness, 'command', 'snooze_ambient')).length === 1, 'snooze asked');
    assert.ok(await page.getByText('Dismiss').isVisible());
    await page.getByRole('button', { name: '8h' }).click();
    await closedBy('ambient');
    assert.deepEqual((await logged(harness, 'command', 'snooze_ambient')).map((entry) => entry.args), [{ minutes: 120 }, { minutes: 480 }]);
    await context.close();
  });

  test('the meeting indicator closes itself when no recording runs', async () => {
    const { page, context } = await open('meeting-indicator');
    await page.getByText('00:00').waitFor();
    await pictures(page, 'meeting-indicator', sizes['meeting-indicator']);
    // The pill is dark where nothing else is drawn.
    const [red, green, blue] = await pixel(page, 110, 4);
    assert.ok(red < 60 && green < 60 && blue < 60, `pill colour ${red},${green},${blue}`);
    await closedBy('meeting-indicator');
    await context.close();
  });

  test('the meeting summary copies, e-mails and shares once', async () => {
    const { page, context, problems } = await open('meeting-result', data(meeting));
    await page.getByText('Roadmap sync').waitFor();
    assert.ok(await page.getByText('Revenue grew 20% this quarter.').isVisible());
    assert.ok(await page.getByText('Action Items (1)').isVisible());
    await pictures(page, 'meeting-result', sizes['meeting-result']);

    // In a browser the page copies to the browser's own clipboard.
    const clipboard = () => page.evaluate(() => navigator.clipboard.readText());
    // The footer's buttons stay where they are while "Copied" shows.
    const footerBoxes = () =>
      page.getByRole('button', { name: 'Done' }).evaluate((done) =>
        [...(done.parentElement?.querySelectorAll('button') ?? [])].map((button) => {
          const box = button.getBoundingClientRect();
          return [box.x, box.y, box.width, box.height].map(Math.round);
        }),
      );
    const before = await footerBoxes();
    // One line: every button's middle at the same height.
    const oneLine = (boxes) => new Set(boxes.map(([, y, , height]) => Math.round(y + height / 2))).size === 1;
    assert.ok(oneLine(before), `the footer on one line: ${JSON.stringify(before)}`);
    await page.getByRole('button', { name: 'Copy' }).click();
    await page.getByText('Copied', { exact: true }).waitFor();
    assert.deepEqual(await footerBoxes(), before, 'the footer as it was');
    assert.equal(
      await clipboard(),
      'Meeting: Roadmap sync\n\nRevenue grew 20% this quarter.\n\nAction Items:\n- Send the deck\n\nDecisions:\n- Ship in May\n\n— Shared from Velmarin',
    );

    await page.getByRole('button', { name: 'Email' }).click();
    await waitFor(async () => (await logged(harness, 'shell', 'open_url')).length === 1, 'mail link opened');
    const [mail] = await logged(harness, 'shell', 'open_url');
    assert.ok(mail.args.url.startsWith('mailto:?subject=Meeting%20Notes%3A%20Roadmap%20sync&body=Meeting%3A%20Roadmap%20sync'));
    assert.ok(decodeURIComponent(mail.args.url).endsWith('Participants: Ana\n\n---\nCaptured by Velmarin — velm.invalid'));

    const link = `${harness.providerUrl}/s/fake`;
    await page.getByRole('button', { name: 'Share Link' }).click();
    await page.getByText('Link Copied!').waitFor();
    assert.equal(await clipboard(), link);
    // The footer fits the 420-pixel window: one line a button, nothing cut.
    const footer = await page.getByRole('button', { name: 'Done' }).evaluate((done) => {
      const row = done.parentElement;
      const buttons = [...row.querySelectorAll('button')];
      return {
        lines: buttons.map((button) => Math.round(button.getBoundingClientRect().height)),
        cut: row.scrollWidth > row.clientWidth || buttons.some((button) => button.getBoundingClientRect().right > window.innerWidth),
      };
    });
    // A second line of text would make a button over 50 pixels high.
    assert.ok(Math.max(...footer.lines) < 40, `one line a button: ${footer.lines}`);
    assert.ok(oneLine(await footerBoxes()), 'the footer on one line with "Link Copied!"');
    assert.equal(footer.cut, false);
    await screenshot(page, 'meeting-result-link-copied');
    await page.evaluate(() => navigator.clipboard.writeText(''));
    await page.getByRole('button', { name: 'Link Copied!' }).click();
    await waitFor(async () => (await clipboard()) === link, 'the link copied again');
    const shares = await logged(harness, 'shell', 'share_create');
    assert.equal(shares.length, 1);
    const requests = (await readFile(join(harness.home, 'provider-requests.jsonl'), 'utf8'))
      .trim()
      .split('\n')
      .map((line) => JSON.parse(line))
      .filter((request) => request.path === '/api/tray/proxy/share');
    assert.equal(requests.length, 1);
    assert.deepEqual(JSON.parse(requests[0].body).meta, {
      action_items: ['Send the deck'],
      decisions: ['Ship in May'],
      key_points: ['Hiring paused'],
    });
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('unreadable meeting data shows that there is none', async () => {
    const { page, context } = await open('meeting-result', '&data=%7Bnot-json');
    await page.getByText('No meeting data available.').waitFor();
    await context.close();
  });
});
