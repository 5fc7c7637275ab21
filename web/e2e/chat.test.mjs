// The chat page against velmarin-ui-server, with the fake provider as the
// service streaming the answers.
import assert from 'node:assert/strict';
import { rename, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { logged, openWindow, pixel, screenshot, waitFor } from './support/browser.mjs';
import { withBrowserAndServer } from './support/suite.mjs';

const size = { width: 1200, height: 800 };
const now = Date.now();
const ago = (ms) => new Date(now - ms).toISOString();

const primary = [98, 69, 211]; // hsl(252 62% 55%), the same in both themes

const hostile = '<img src=x onerror="window.__hacked=1"> **x** <script>window.__hacked=2</script>';
// A line of code with nowhere to break it.
const codeLine = 'RELEASE_CHANNEL=stable_signed_with_release_minisign_key_from_the_keyring_0042';

const seed = {
  records: [
    {
      id: 'r-sqlite',
      type: 'decision',
      title: 'Storage decision SQLite',
      summary: 'We store everything in SQLite.',
      content: `Line one\n${hostile}`,
      confidence: 0.87,
      tags: '["storage","database"]',
    },
    { id: 'r-vendors', type: 'note', title: 'Storage vendors overview', summary: 'Three vendors compared.' },
    { id: 'r-deploy', type: 'note', title: 'Deploy script notes', summary: 'How the release goes out.', content: `Run this:\n${codeLine}\nthen wait.` },
  ],
  chat_threads: [
    { id: 't-hostile', title: 'Hostile thread', updated_at: ago(60_000) },
    { id: 't-plain', title: 'Plain thread', updated_at: ago(120_000) },
    { id: 't-code', title: 'Code thread', updated_at: ago(180_000) },
  ],
  chat_messages: [
    { id: 'h1', thread_id: 't-hostile', role: 'user', content: hostile, created_at: ago(70_000) },
    { id: 'h2', thread_id: 't-hostile', role: 'assistant', content: 'Answer with `code` and **bold**', created_at: ago(65_000) },
    { id: 'p1', thread_id: 't-plain', role: 'user', content: 'Plain question', created_at: ago(130_000) },
    { id: 'c1', thread_id: 't-code', role: 'user', content: 'How do I deploy?', created_at: ago(190_000) },
    {
      id: 'c2',
      thread_id: 't-code',
      role: 'assistant',
      content: `From your deploy script notes, run the release with this line before you tag anything in the repository:\n\`\`\`\n${codeLine}\n\`\`\`\nThen wait for the checks.`,
      metadata: JSON.stringify({ sources: [{ record_id: 'r-deploy', title: 'Deploy script notes' }] }),
      created_at: ago(185_000),
    },
  ],
  settings: { user_name: 'Ada' },
};

let browser;
let harness;

withBrowserAndServer({ seed }, (started, server) => {
  browser = started;
  harness = server;
});

// The fake reads its script again when the file is replaced.
async function answerWith(response) {
  const file = join(harness.home, 'provider-script.json');
  await writeFile(`${file}.new`, JSON.stringify({ routes: [{ path: '/api/tray/proxy/chat-stream', response }] }));
  await rename(`${file}.new`, file);
}

async function openChat(windowSize = size) {
  const window = await openWindow(browser, harness, { label: 'main', size: windowSize });
  await window.page.getByText('How can I assist you today?').waitFor();
  return window;
}

async function ask(page, question) {
  const input = page.getByPlaceholder('Ask me anything...');
  await input.fill(question);
  await input.press('Enter');
}

// The dark theme as useTheme sets it, pictured once its colour transitions end.
async function inDark(page, name) {
  await page.evaluate(() => document.documentElement.classList.add('dark'));
  await page.evaluate(() =>
    Promise.all(document.getAnimations().filter((a) => a instanceof CSSTransition).map((a) => a.finished)),
  );
  await screenshot(page, name);
}

const sidebar = (page) => page.getByTestId('sidebar');
const assistantTexts = (page) => page.getByTestId('bubble-assistant').allInnerTexts();
const userTexts = (page) => page.getByTestId('bubble-user').allInnerTexts();

describe('chat page', () => {
  test('greets the user with starters, in light and dark', async () => {
    const { page, context, problems } = await openChat();
    await page.getByText('Hello, Ada').waitFor();
    for (const text of ['Synthesize Data', 'Creative Brainstorm', 'Check Facts', 'Summarize my recent meetings']) {
      assert.ok(await page.getByText(text).isVisible(), text);
    }
    assert.ok(await page.getByText('Enter to send · Shift+Enter for new line').isVisible());
    assert.ok(await page.getByPlaceholder('Ask me anything...').evaluate((element) => element === document.activeElement));
    await screenshot(page, 'chat-empty-light');
    const [red, green, blue] = await pixel(page, 700, 790);
    assert.ok(red > 240 && green > 240 && blue > 240, `light page ${red},${green},${blue}`);

    await inDark(page, 'chat-empty-dark');
    const [r, g, b] = await pixel(page, 700, 790);
    assert.ok(r < 30 && g < 30 && b < 40, `dark page ${r},${g},${b}`);
    const card = page.getByRole('button', { name: /Synthesize Data/ });
    const box = await card.boundingBox();
    const [cr, cg, cb] = await pixel(page, Math.round(box.x + box.width - 12), Math.round(box.y + box.height - 8));
    assert.ok(cr < 40 && cg < 40 && cb < 50, `dark starter card ${cr},${cg},${cb}`);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('the greeting fits above the input at the smallest window and a large one, its prompts never under the input', async () => {
    for (const [name, windowSize] of [
      ['800x500', { width: 800, height: 500 }],
      ['800x600', { width: 800, height: 600 }],
      ['1920x1080', { width: 1920, height: 1080 }],
    ]) {
      const { page, context } = await openChat(windowSize);
      const input = await page.getByLabel('Question', { exact: true }).locator('..').boundingBox();
      const prompts = [
        ...(await page.getByRole('button', { name: /Synthesize Data|Creative Brainstorm|Check Facts/ }).all()),
        ...(await page.getByRole('button', { name: /this week\?|recent meetings|pending\?/ }).all()),
      ];
      assert.equal(prompts.length, 6);
      for (const prompt of prompts) {
        const box = await prompt.boundingBox();
        const what = `${name}: "${await prompt.innerText()}" (bottom ${box.y + box.height}, input at ${input.y})`;
        assert.ok(box.y >= 0 && box.y + box.height <= input.y, what);
      }
      await screenshot(page, `chat-empty-${name}-light`);
      await inDark(page, `chat-empty-${name}-dark`);
      await context.close();
    }
  });

  test('streams an answer with its cited source and follow-ups, into a new thread', async () => {
    await answerWith({ delay_ms: 1500, pieces: ['We made the storage ', 'decision to use SQLite.'], piece_delay_ms: 1500 });
    const { page, context, problems } = await openChat();
    await ask(page, 'What storage decision did we make?');
    await page.getByTestId('thinking').waitFor();
    assert.deepEqual(await userTexts(page), ['What storage decision did we make?']);
    // The first piece shows with the caret before the answer is done.
    await page.getByText('We made the storage').waitFor();
    assert.ok(await page.getByPlaceholder('Ask me anything...').isDisabled());
    await page.getByTestId('follow-ups').waitFor();
    // The answer over, the next question is typed where the last one was.
    await waitFor(() => page.getByLabel('Question', { exact: true }).evaluate((input) => input === document.activeElement), 'the focus back in the input');

    assert.deepEqual(await assistantTexts(page), ['We made the storage decision to use SQLite.']);
    const chips = page.getByTestId('source-chip');
    assert.equal(await chips.count(), 1);
    assert.deepEqual(await page.getByTestId('follow-ups').getByRole('button').allInnerTexts(), [
      'What else relates to "Storage decision SQLite"?',
      'What led to this decision?',
      'Show me a timeline of this',
    ]);
    await sidebar(page).getByText('What storage decision did we make?').waitFor();
    const [started] = await logged(harness, 'command', 'ask_ai_stream');
    const [created] = await logged(harness, 'command', 'create_chat_thread');
    assert.equal(started.args.question, 'What storage decision did we make?');
    assert.equal(typeof started.args.threadId, 'string');
    assert.deepEqual(created.args, { title: 'What storage decision did we make?' });
    await screenshot(page, 'chat-answer-light');

    // The cited memory in the panel, its captured text as typed; opened from
    // the keyboard, the panel has the keys, and Escape gives them back.
    await chips.focus();
    await page.keyboard.press('Enter');
    const panel = page.getByTestId('memory-panel');
    await panel.getByText('We store everything in SQLite.').waitFor();
    assert.ok(await panel.evaluate((element) => element.contains(document.activeElement)), 'the panel has the focus');
    assert.ok(await panel.getByText('Decision', { exact: true }).isVisible());
    assert.ok(await panel.getByText('87%').isVisible());
    assert.ok(await panel.getByText('database').isVisible());
    assert.ok(await panel.getByText(hostile).isVisible());
    // Measured where it comes to rest, after sliding in.
    await panel.evaluate((element) => Promise.all(element.getAnimations().map((animation) => animation.finished)));
    const box = await panel.boundingBox();
    assert.equal(box?.width, 420);
    assert.equal(box?.x, size.width - 420);
    await screenshot(page, 'chat-panel-light');
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });
    assert.ok(await chips.evaluate((chip) => chip === document.activeElement), 'the focus is back on the source');
    await inDark(page, 'chat-answer-dark');
    const user = await page.getByTestId('bubble-user').boundingBox();
    const colour = await pixel(page, Math.round(user.x + 6), Math.round(user.y + user.height / 2));
    assert.ok(colour.every((value, i) => Math.abs(value - primary[i]) <= 3), `user bubble ${colour}`);
    await page.evaluate(() => document.documentElement.classList.remove('dark'));

    // A memory that cannot be read leaves no panel.
    await harness.fail('get_record', 'Query returned no rows');
    await chips.click();
    await waitFor(() => problems.some((text) => text.startsWith('[chat] Failed to load memory:')), 'the logged failure');
    await waitFor(async () => (await panel.count()) === 0, 'no panel');

    await chips.click();
    await panel.getByText('Open full page').click();
    await waitFor(async () => (await panel.count()) === 0, 'the panel closing');
    assert.equal(await page.evaluate(() => window.__hacked), undefined);

    // Reopened, the thread shows each question once, then its answer.
    await sidebar(page).getByText('Plain thread').click();
    await page.getByText('Plain question').waitFor();
    await sidebar(page).getByText('What storage decision did we make?').click();
    await page.getByText('We made the storage decision to use SQLite.').waitFor();
    assert.deepEqual(await userTexts(page), ['What storage decision did we make?']);
    assert.deepEqual(await assistantTexts(page), ['We made the storage decision to use SQLite.']);
    assert.deepEqual(
      problems.filter((text) => !text.startsWith('[chat] Failed to load memory:')),
      [],
    );
    await context.close();
  });

  test('a long line of code scrolls inside its bubble, which keeps its 80 % cap, and stored text stays in its panel and page, at 800 px', async () => {
    const { page, context } = await openChat({ width: 800, height: 500 });
    await sidebar(page).getByText('Code thread').click();
    const bubble = page.getByTestId('bubble-assistant');
    await bubble.getByText('Then wait for the checks.').waitFor();
    const sizes = await bubble.evaluate((element) => {
      const column = element.parentElement;
      const row = column?.parentElement;
      const code = element.querySelector('pre');
      const box = (each) => each?.getBoundingClientRect() ?? { left: 0, right: 0, width: 0 };
      return { bubble: box(element), column: box(column), row: box(row), codeScrolls: code !== null && code.scrollWidth > code.clientWidth, bubbleOverflow: element.scrollWidth - element.clientWidth };
    });
    assert.ok(sizes.bubble.right <= sizes.column.right + 0.5, `the bubble (to ${sizes.bubble.right}) inside its column (to ${sizes.column.right})`);
    assert.ok(sizes.column.width <= sizes.row.width * 0.8 + 0.5, `the column ${sizes.column.width} within 80 % of ${sizes.row.width}`);
    assert.ok(sizes.codeScrolls, 'the code scrolls inside the bubble');
    assert.equal(sizes.bubbleOverflow, 0, 'the prose wraps inside the bubble');
    await screenshot(page, 'chat-code-800');

    // The cited memory's stored text, in the panel and on its page.
    const fits = (locator) => locator.evaluate((element) => element.scrollWidth - element.clientWidth);
    await page.getByTestId('source-chip').click();
    const panel = page.getByTestId('memory-panel');
    await panel.getByText('then wait.', { exact: false }).waitFor();
    assert.equal(await fits(panel.getByText('Run this:', { exact: false })), 0, 'the stored text inside the panel');
    assert.equal(await fits(panel), 0, 'the panel no wider than itself');
    await screenshot(page, 'chat-code-panel-800');
    await panel.getByText('Open full page').click();
    await page.getByRole('heading', { name: 'Deploy script notes' }).waitFor();
    const content = page.getByRole('heading', { name: 'Content' }).locator('xpath=..');
    assert.equal(await fits(content), 0, 'the stored text inside its section');
    await screenshot(page, 'memory-code-800');
    assert.equal(await page.evaluate(() => document.querySelector('main')?.scrollWidth - document.querySelector('main')?.clientWidth), 0, 'the page no wider than the window');
    await context.close();
  });

  test('offers to save a memory after a missing answer', async () => {
    await answerWith({ content: "I don't have any information on the offsite dates." });
    const { page, context, problems } = await openChat();
    const question = 'When is the offsite planned for the whole company this year?';
    await ask(page, question);
    await page.getByText('Save a memory about this').click();
    await page.getByText('What would you like to remember about "When is the offsite planned for the w..."?').waitFor();
    assert.equal(await page.getByTestId('follow-ups').count(), 0);
    assert.equal(await page.getByTestId('source-chip').count(), 0);
    const area = page.getByPlaceholder("Type what you'd like to save...");
    assert.ok(await area.evaluate((element) => element === document.activeElement));
    assert.ok(await page.getByRole('button', { name: 'Save Memory' }).isDisabled());

    await harness.fail('capture_text', 'Store is locked');
    await area.fill('  The offsite is on 3 May.  ');
    await area.press('Enter');
    await waitFor(() => problems.some((text) => text.startsWith('[chat] Failed to capture:')), 'the logged failure');
    assert.ok(await area.isVisible(), 'the form stays after a failure');

    await area.press('Enter');
    await page.getByText("Saved! It'll be processed and added to your memory.").waitFor();
    const captures = await logged(harness, 'command', 'capture_text');
    assert.deepEqual(captures.at(-1).args, { text: 'The offsite is on 3 May.', source: 'chat' });
    const raw = await harness.invoke('get_raw_items', { limit: 10 });
    assert.ok(raw.some((item) => item.content === 'The offsite is on 3 May.' && item.source_type === 'chat'));
    assert.deepEqual(
      problems.filter((text) => !text.startsWith('[chat] Failed to capture:')),
      [],
    );
    await context.close();
  });

  test('shows a failed question as the answer', async () => {
    const { page, context, problems } = await openChat();
    await sidebar(page).getByText('Plain thread').click();
    await page.getByText('Plain question').waitFor();
    await harness.fail('ask_ai_stream', 'Provider exploded');
    await ask(page, 'Anything new?');
    await page.getByText('Something went wrong: Provider exploded').waitFor();
    assert.ok(await page.getByPlaceholder('Ask me anything...').isEnabled());
    assert.ok(problems.some((text) => text.startsWith('[chat-store] askAiStream failed:')));
    await context.close();
  });

  test('a thread opened mid-answer keeps its own messages; the answer lands in its own thread', async () => {
    await answerWith({ pieces: ['Slow ', 'answer ', 'here.'], piece_delay_ms: 1500 });
    const { page, context, problems } = await openChat();
    await ask(page, 'A slow question');
    await page.getByTestId('bubble-assistant').getByText('Slow').waitFor();
    await sidebar(page).getByText('Plain thread').click();
    await page.getByText('Plain question').waitFor();
    await waitFor(() => page.getByPlaceholder('Ask me anything...').isEnabled(), 'the answer ending');
    assert.deepEqual(await assistantTexts(page), []);
    assert.deepEqual(await userTexts(page), ['Plain question']);

    await sidebar(page).getByText('A slow question').click();
    await page.getByText('Slow answer here.').waitFor();
    assert.deepEqual(await userTexts(page), ['A slow question']);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a slow thread opened before another never replaces it', async () => {
    const { page, context, problems } = await openChat();
    await harness.delay('get_chat_messages', 1500);
    await sidebar(page).getByText('Hostile thread').click();
    await sidebar(page).getByText('Plain thread').click();
    await page.getByText('Plain question').waitFor();
    // Both answers have arrived (the slow one last), and a frame has passed.
    await page.waitForFunction(
      () =>
        performance.getEntriesByType('resource').filter((entry) => entry.name.endsWith('/__ipc/get_chat_messages'))
          .length >= 2,
    );
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
    assert.deepEqual(await userTexts(page), ['Plain question']);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('shows hostile text as typed and deleting the open thread empties the page', async () => {
    const { page, context, problems } = await openChat();
    await sidebar(page).getByText('Hostile thread').click();
    await page.getByText('Answer with').waitFor();
    // The user's marks are read like an answer's: only the bold loses its stars.
    assert.deepEqual(await userTexts(page), [hostile.replace('**x**', 'x')]);
    const answer = page.getByTestId('bubble-assistant');
    assert.equal(await answer.locator('code').innerText(), 'code');
    assert.equal(await answer.locator('strong').innerText(), 'bold');
    assert.equal(await page.locator('main img[src=x]').count(), 0);
    assert.equal(await page.evaluate(() => window.__hacked), undefined);

    const row = sidebar(page).locator('div.group', { hasText: 'Hostile thread' });
    await row.hover();
    await row.getByRole('button', { name: 'Delete' }).click();
    await page.getByText('How can I assist you today?').waitFor();
    assert.equal(await sidebar(page).getByText('Hostile thread').count(), 0);
    assert.deepEqual(await harness.invoke('get_chat_messages', { threadId: 't-hostile' }), []);
    assert.deepEqual(problems, []);
    await context.close();
  });
});
