// Sharing from the memory detail and transcripts pages through the fake
// service: one link a record, made once and reused.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { logged, waitFor } from './support/browser.mjs';
import { assertNothingRan, go, hostile, openMain } from './support/pages.mjs';
import { memoriesSeed } from './support/seed.mjs';
import { withBrowserAndServer } from './support/suite.mjs';

// A participant with a hostile name besides Ada.
const seed = memoriesSeed([{ id: 'e2', kind: 'person', name: hostile, normalized: 'hostile', mention_count: 1 }]);

let browser;
let harness;

withBrowserAndServer({ seed }, (started, server) => {
  browser = started;
  harness = server;
});

const shellCalls = async (name) => (await logged(harness, 'shell', name)).length;

describe('sharing', () => {
  test('shares a transcript: one link for the e-mail and the copy, and the notes', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/memories/tr');
    await page.getByText('Participants').waitFor();
    for (const text of ['Ada Lovelace', 'Send the deck', 'Ship in May', 'Budget is fixed', hostile]) {
      assert.ok(await page.getByText(text, { exact: true }).first().isVisible(), text);
    }
    const address = page.getByPlaceholder('Email address...');
    await address.fill('bad@x');
    await page.getByRole('button', { name: 'Send' }).click();
    await page.getByText('Invalid email address').waitFor();
    assert.equal(await shellCalls('share_create'), 0);

    await address.fill('ada@example.com');
    await page.getByText('Invalid email address').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Send' }).click();
    await page.getByText('Sent!').waitFor();
    assert.equal(await address.inputValue(), '');
    // Typing again takes the mark away at once, long before its 3,000 ms.
    await address.fill('b');
    assert.equal(await page.getByText('Sent!').count(), 0);
    await address.fill('');
    assert.equal(await shellCalls('share_create'), 1);
    assert.equal(await shellCalls('share_email'), 1);
    const [email] = await logged(harness, 'shell', 'share_email');
    assert.equal(email.args.payload.to, 'ada@example.com');
    const [created] = await logged(harness, 'shell', 'share_create');
    assert.deepEqual(
      created.args.payload.entities.map(({ name }) => name).sort(),
      ['Ada Lovelace', hostile].sort(),
    );
    // The hostile name as a participant and as an entity row, both as typed.
    await page.getByText('PERSON').first().waitFor();
    assert.ok((await page.getByText(hostile, { exact: true }).count()) >= 3, 'key point, participant and entity');

    // The link exists once the e-mail went out, so the button already reads
    // "Link Copied!"; a click copies that link without making another.
    assert.equal(await page.getByRole('button', { name: 'Copy Link' }).count(), 0);
    await page.getByRole('button', { name: 'Link Copied!' }).click();
    await waitFor(async () => /\/s\/fake$/.test(await page.evaluate(() => navigator.clipboard.readText())), 'the link copied');
    assert.equal(await shellCalls('share_create'), 1, 'the link made for the e-mail is reused');
    assert.match(await page.evaluate(() => navigator.clipboard.readText()), /^http:\/\/127\.0\.0\.1:\d+\/s\/fake$/);

    await page.getByRole('button', { name: 'Copy Notes' }).click();
    await page.getByRole('button', { name: 'Copied!', exact: true }).waitFor();
    assert.equal(
      await page.evaluate(() => navigator.clipboard.readText()),
      [
        'Meeting: Weekly sync',
        '',
        'Planning the release',
        '',
        'Action Items:',
        '- Send the deck',
        '',
        'Decisions:',
        '- Ship in May',
        '',
        'Key Points:',
        '- Budget is fixed',
        `- ${hostile}`,
        '',
        '— Shared from Velmarin',
      ].join('\n'),
    );
    await assertNothingRan(page);

    // Back on the page the link is forgotten: "Copy Link" makes a new one.
    await go(harness, page, '/memories');
    await page.getByText('Participants').waitFor({ state: 'detached' });
    await go(harness, page, '/memories/tr');
    await page.getByRole('button', { name: 'Copy Link' }).click();
    await page.getByRole('button', { name: 'Link Copied!' }).waitFor();
    assert.equal(await shellCalls('share_create'), 2);
    await waitFor(async () => /\/s\/fake$/.test(await page.evaluate(() => navigator.clipboard.readText())), 'the new link copied');
    await context.close();
  });

  test('share opens the panel and copies the link; unreadable meta returns to idle', async () => {
    const { page, context } = await openMain(browser, harness);
    await go(harness, page, '/transcripts');
    const cards = page.getByTestId('transcript-card');
    await cards.filter({ hasText: 'Weekly sync' }).waitFor();
    assert.equal(await page.getByTestId('transcripts-count').textContent(), '2 transcripts recorded');
    const weekly = cards.filter({ hasText: 'Weekly sync' });
    for (const chip of ['1 action', '1 decision', '2 key points', '#sync', 'Audio Recording']) {
      assert.ok(await weekly.getByText(chip, { exact: true }).isVisible(), chip);
    }
    const sharesBefore = await shellCalls('share_create');

    const broken = cards.filter({ hasText: 'Garbled recording' });
    await broken.hover();
    await broken.getByRole('button', { name: 'Share' }).click();
    await waitFor(async () => !(await broken.getByRole('button', { name: 'Share' }).isDisabled()), 'back to idle');
    assert.equal(await broken.getByTestId('share-panel').count(), 0);
    assert.equal(await shellCalls('share_create'), sharesBefore, 'no request for unreadable meta');

    await weekly.hover();
    await weekly.getByRole('button', { name: 'Share' }).click();
    await weekly.getByTestId('share-panel').waitFor();
    assert.equal(await shellCalls('share_create'), sharesBefore + 1);
    await waitFor(async () => /\/s\/fake$/.test(await page.evaluate(() => navigator.clipboard.readText())), 'the link copied');

    // The panel's e-mail: a bad address goes nowhere and says nothing; a
    // good one goes with the link already made.
    const panel = weekly.getByTestId('share-panel');
    const emailsBefore = await shellCalls('share_email');
    await panel.getByPlaceholder('Email address...').fill('bad@x');
    await panel.getByRole('button', { name: 'Send' }).click();
    await panel.getByPlaceholder('Email address...').fill('ada@example.com');
    await panel.getByRole('button', { name: 'Send' }).click();
    await panel.getByText('Sent!').waitFor();
    const emails = await logged(harness, 'shell', 'share_email');
    assert.equal(emails.length, emailsBefore + 1, 'one e-mail, none for the bad address');
    assert.equal(emails.at(-1).args.payload.to, 'ada@example.com');
    assert.match(emails.at(-1).args.payload.shareUrl, /\/s\/fake$/);
    assert.equal(await page.getByText('Invalid email address').count(), 0);
    await panel.getByPlaceholder('Email address...').fill('c');
    assert.equal(await panel.getByText('Sent!').count(), 0);
    await panel.getByRole('button', { name: 'Copy Link' }).click();
    await panel.getByRole('button', { name: 'Copied!' }).waitFor();
    assert.equal(await shellCalls('share_create'), sharesBefore + 1);

    // A known link only toggles the panel.
    await weekly.getByRole('button', { name: 'Share', exact: true }).first().click();
    await weekly.getByTestId('share-panel').waitFor({ state: 'detached' });
    assert.equal(await shellCalls('share_create'), sharesBefore + 1);
    await context.close();
  });
});
