// The settings page against velmarin-ui-server, with the fake provider as
// the service that accepts tokens.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { logged, openWindow, pixel, screenshot, settle, waitFor } from './support/browser.mjs';
import { withBrowserAndServer } from './support/suite.mjs';

const size = { width: 1200, height: 800 };
const now = Date.now();
const ago = (ms) => new Date(now - ms).toISOString();

// Jobs the worker leaves alone: finished ones, and pending ones that have
// used up their attempts.
const specialJobs = [
  {
    id: 'job-error',
    job_type: 'triage',
    payload: '{"raw_item_id":"raw-1"}',
    status: 'failed',
    attempts: 3,
    max_attempts: 3,
    last_error: 'Provider timed out after 30 seconds while triaging the item',
  },
  { id: 'job-failed-id', job_type: 'embed', payload: '{"record_id":"abcdef123456"}', status: 'failed', attempts: 3, max_attempts: 3 },
  { id: 'job-empty', job_type: 'relink', payload: '{}', status: 'pending', attempts: 3, max_attempts: 3 },
  { id: 'job-text', job_type: 'triage', payload: 'not json: a payload of plain words that runs on', status: 'pending', attempts: 3, max_attempts: 3 },
].map((job, i) => ({ ...job, created_at: ago(i * 1000) }));
const doneJobs = Array.from({ length: 47 }, (_, i) => ({
  id: `job-done-${i}`,
  job_type: 'link',
  payload: `{"record_id":"record-${i}"}`,
  status: 'completed',
  attempts: 1,
  max_attempts: 3,
  created_at: ago(60_000 + i * 1000),
}));

const seed = {
  job_queue: [...specialJobs, ...doneJobs],
  chat_threads: [{ id: 't1', title: 'Only thread', updated_at: ago(1000) }],
  settings: { user_name: 'Grace', user_email: '', theme: 'light' },
};

let browser;
let harness;

withBrowserAndServer({ seed }, (started, server) => {
  browser = started;
  harness = server;
});

async function openSettings() {
  const window = await openWindow(browser, harness, { label: 'main', size });
  await window.page.getByRole('link', { name: 'Settings' }).click();
  await window.page.getByText('Your Profile').waitFor();
  return window;
}

const tab = (page, name) => page.getByRole('tab', { name }).click();
const png = (bytes) => ({ name: 'me.png', mimeType: 'image/png', buffer: Buffer.alloc(bytes, 1) });
// A computed colour in any notation, as [red, green, blue].
const colourOf = (locator) =>
  locator.evaluate((element) => {
    const context = document.createElement('canvas').getContext('2d');
    context.fillStyle = getComputedStyle(element).color;
    context.fillRect(0, 0, 1, 1);
    return [...context.getImageData(0, 0, 1, 1).data.slice(0, 3)];
  });
const configWrites = async () => (await logged(harness, 'command', 'set_config_value')).map((entry) => entry.args);

describe('settings page', () => {
  test('the profile: avatar sizes, writes in order, the sidebar follows', async () => {
    const { page, context, problems } = await openSettings();
    assert.equal(await page.getByLabel('Name').inputValue(), 'Grace');
    assert.equal(await page.getByTestId('avatar').innerText(), 'G');

    // No picture chosen: only the name and the e-mail are written.
    await page.getByRole('button', { name: 'Save Profile' }).click();
    await page.getByTestId('profile-saved').waitFor();
    assert.deepEqual(await configWrites(), [
      { key: 'user_name', value: 'Grace' },
      { key: 'user_email', value: '' },
    ]);

    const alerts = [];
    page.on('dialog', (dialog) => {
      alerts.push(dialog.message());
      void dialog.accept();
    });
    await page.getByTestId('avatar-file').setInputFiles(png(500_001));
    await waitFor(() => alerts.length === 1, 'the alert');
    assert.deepEqual(alerts, ['Image too large. Please use an image under 500KB.']);
    assert.equal(await page.getByTestId('avatar').locator('img').count(), 0);
    await page.getByTestId('avatar-file').setInputFiles({ name: 'me.gif', mimeType: 'image/gif', buffer: Buffer.alloc(10) });
    assert.equal(await page.getByTestId('avatar').locator('img').count(), 0);
    await page.getByTestId('avatar-file').setInputFiles(png(500_000));
    await page.getByTestId('avatar').locator('img').waitFor();

    // With a picture, three keys, one after the other.
    await page.getByLabel('Name').fill('Grace Hopper');
    await page.getByLabel('Email (optional)').fill('grace@example.com');
    await page.getByRole('button', { name: 'Save Profile' }).click();
    await waitFor(async () => (await configWrites()).length === 5, 'the three writes');
    const writes = (await configWrites()).slice(2);
    assert.deepEqual(
      writes.map((args) => args.key),
      ['user_name', 'user_email', 'user_avatar'],
    );
    assert.deepEqual(writes.slice(0, 2), [
      { key: 'user_name', value: 'Grace Hopper' },
      { key: 'user_email', value: 'grace@example.com' },
    ]);
    assert.ok(writes[2].value.startsWith('data:image/png;base64,'));
    await page.getByTestId('sidebar').getByText('Grace Hopper').waitFor();
    await waitFor(async () => (await page.getByTestId('profile-saved').count()) === 0, 'the check mark going');

    // A failed first write stops the rest.
    await harness.fail('set_config_value', 'Store is locked');
    await page.getByRole('button', { name: 'Save Profile' }).click();
    await waitFor(async () => (await configWrites()).length === 6, 'the failed write');
    await waitFor(() => page.getByRole('button', { name: 'Save Profile' }).isEnabled(), 'saving to end');
    assert.equal((await configWrites()).length, 6);
    assert.equal(await page.getByTestId('profile-saved').count(), 0);
    assert.deepEqual(problems, []);
    await screenshot(page, 'settings-profile-light');
    await context.close();
  });

  test('the account connects, shows errors, signs out and keeps the avatar', async () => {
    const { page, context, problems } = await openSettings();
    const field = page.getByPlaceholder('Paste your token (vlm_...)');
    assert.ok(await page.getByText('Sign in at velm.invalid, copy your token, and paste it below.').isVisible());
    const connect = page.getByRole('button', { name: 'Connect', exact: true });
    assert.ok(await connect.isDisabled());

    await field.fill('abc');
    await connect.click();
    await page.getByText('Invalid token format. Token should start with vlm_').waitFor();
    await field.fill('vlm_');
    assert.equal(await page.getByText('Invalid token format').count(), 0, 'typing clears the error');
    await harness.fail('connect_token', '');
    await field.fill('vlm_rejected');
    await connect.click();
    await page.getByText('Failed to connect token').waitFor();

    await field.fill('  vlm_good_token  ');
    await connect.click();
    await page.getByText('Signed in as ').waitFor();
    assert.ok(await page.getByText('grace@example.com').isVisible());
    const connects = await logged(harness, 'command', 'connect_token');
    assert.equal(connects.at(-1).args.token, 'vlm_good_token');
    assert.equal(await harness.invoke('get_config_value', { key: 'auth_token' }), 'vlm_good_token');

    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.getByText('Connect Account').waitFor();
    assert.equal(await page.getByLabel('Name').inputValue(), '');
    for (const key of ['auth_token', 'user_email', 'user_name']) {
      assert.equal(await harness.invoke('get_config_value', { key }), '', key);
    }
    assert.ok((await harness.invoke('get_config_value', { key: 'user_avatar' })).startsWith('data:image/png'));

    // Opened again, the page shows the kept avatar.
    await page.reload();
    await page.getByRole('link', { name: 'Settings' }).click();
    await page.getByTestId('avatar').locator('img').waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('a browser sign-in completing elsewhere connects the account', async () => {
    const { page, context } = await openSettings();
    await page.getByRole('button', { name: 'Sign in via browser' }).click();
    await waitFor(async () => (await logged(harness, 'shell', 'open_login_page')).length === 1, 'the login page');
    await harness.emit('auth-complete', { name: 'Grace' });
    await page.getByText('Signed in as ').waitFor();
    await context.close();
  });

  test('every tab is in reach at the smallest main window, without sideways scrolling', async () => {
    const { page, context } = await openWindow(browser, harness, { label: 'main', size: { width: 800, height: 600 } });
    await page.getByRole('link', { name: 'Settings' }).click();
    await page.getByText('Your Profile').waitFor();
    const tabs = await page.getByRole('tablist').evaluate((list) => ({
      scrolls: list.scrollWidth > list.clientWidth || document.scrollingElement.scrollWidth > window.innerWidth,
      outside: [...list.querySelectorAll('[role="tab"]')].filter((each) => {
        const box = each.getBoundingClientRect();
        return box.left < list.getBoundingClientRect().left || box.right > list.getBoundingClientRect().right;
      }).length,
    }));
    assert.deepEqual(tabs, { scrolls: false, outside: 0 });
    for (const name of ['Profile', 'Preferences', 'Permissions', 'Chat', 'Agent Logs', 'About']) {
      await tab(page, name);
      assert.equal(await page.getByRole('tab', { name }).getAttribute('aria-selected'), 'true');
    }
    await screenshot(page, 'settings-tabs-800x600');
    await context.close();
  });

  test('preferences, permissions, chat and about', async () => {
    const { page, context, problems } = await openSettings();
    await tab(page, 'Preferences');
    const darkSwitch = page.getByRole('switch', { name: 'Dark Mode' });
    assert.equal(await darkSwitch.getAttribute('aria-checked'), 'false');
    assert.ok(await page.getByRole('switch', { name: 'Auto-link memories' }).isDisabled());
    await darkSwitch.click();
    await waitFor(async () => (await harness.invoke('get_config_value', { key: 'theme' })) === 'dark', 'the saved theme');
    await page.evaluate(() =>
      Promise.all(document.getAnimations().filter((a) => a instanceof CSSTransition).map((a) => a.finished)),
    );
    await screenshot(page, 'settings-preferences-dark');
    const [r, g, b] = await pixel(page, 700, 790);
    assert.ok(r < 30 && g < 30 && b < 40, `dark page ${r},${g},${b}`);
    await darkSwitch.click();
    await waitFor(async () => (await harness.invoke('get_config_value', { key: 'theme' })) === 'light', 'light again');

    // The test server has neither a display nor a sound server to offer.
    await tab(page, 'Permissions');
    await page.getByText('Not available on this session — Velmarin reads the screen only on an X11 session').waitFor();
    assert.ok(await page.getByText("Not granted — meeting recording won't work").isVisible());
    const screen = await colourOf(
      page.getByText('Not available on this session — Velmarin reads the screen only on an X11 session'),
    );
    assert.ok(screen[0] > 180 && screen[1] < 60 && screen[2] < 60, `screen card red: ${screen}`);
    const mic = await colourOf(page.getByText("Not granted — meeting recording won't work"));
    assert.ok(mic[0] > 180 && mic[1] > 60 && mic[1] < 160 && mic[2] < 60, `microphone card amber: ${mic}`);
    // Nothing can be granted for the screen: the card offers no settings.
    assert.equal(await page.getByRole('button', { name: 'Open Screen Recording Settings' }).count(), 0);
    await page.getByRole('button', { name: 'Open Microphone Settings' }).click();
    await waitFor(async () => (await logged(harness, 'command', 'open_privacy_settings')).length === 1, 'settings opened');
    assert.deepEqual(
      (await logged(harness, 'command', 'open_privacy_settings')).map((entry) => entry.args),
      [{ setting: 'mic' }],
    );
    await screenshot(page, 'settings-permissions-light');

    await tab(page, 'Chat');
    assert.equal(await page.getByTestId('conversation-count').innerText(), '1 conversation');
    await page.getByRole('button', { name: 'Delete All Chats' }).click();
    await page.getByRole('button', { name: 'Deleted' }).waitFor();
    assert.equal(await page.getByTestId('conversation-count').innerText(), '0 conversations');
    assert.deepEqual(await harness.invoke('get_chat_threads'), []);
    await page.getByRole('button', { name: 'Delete All Chats' }).waitFor();
    assert.ok(await page.getByRole('button', { name: 'Delete All Chats' }).isDisabled());

    await tab(page, 'About');
    await page.getByText('v0.1.8 · Local-first AI memory').waitFor();
    assert.ok(await page.locator('main').getByText('Ctrl+K').isVisible());
    await screenshot(page, 'settings-about-light');
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('agent logs: 51 jobs on two pages, local filters, row texts', async () => {
    const { page, context, problems } = await openSettings();
    await tab(page, 'Agent Logs');
    await page.getByText('Page 1 of 2 (51 total)').waitFor();
    const rows = page.getByTestId('job-row');
    assert.equal(await rows.count(), 50);
    assert.deepEqual(
      [await page.getByTestId('count-all').innerText(), await page.getByTestId('count-pending').innerText()],
      ['51', '4'],
    );
    const firstRows = (await rows.allInnerTexts()).slice(0, 4).map((text) => text.replace(/\s+/g, ' ').trim());
    assert.match(firstRows[0], /^Triage Provider timed out after 30 seconds while triaging 3\/3 failed /);
    assert.match(firstRows[1], /^Embed abcdef12\.\.\. 3\/3 failed /);
    assert.match(firstRows[2], /^Relink \.\.\. 3\/3 pending /);
    assert.match(firstRows[3], /^Triage not json: a payload of plain w 3\/3 pending /);

    await page.getByRole('button', { name: /^Pending/ }).click();
    assert.equal(await rows.count(), 4);
    const amber = await colourOf(page.getByTestId('count-pending'));
    assert.ok(amber[0] > 180 && amber[1] > 80 && amber[1] < 160 && amber[2] < 60, `amber count: ${amber}`);
    await page.getByRole('button', { name: /^Completed/ }).click();
    assert.equal(await rows.count(), 46);
    await screenshot(page, 'settings-agent-light');

    await page.getByRole('button', { name: 'Next' }).click();
    await page.getByText('Page 2 of 2 (51 total)').waitFor();
    assert.ok(await page.getByRole('button', { name: 'Next' }).isDisabled());
    await page.getByRole('button', { name: /^All/ }).click();
    assert.equal(await rows.count(), 1);
    const pages = (await logged(harness, 'command', 'get_recent_jobs')).map((entry) => entry.args);
    assert.deepEqual(pages.slice(-2), [
      { limit: 50, offset: 0 },
      { limit: 50, offset: 50 },
    ]);

    await page.getByRole('button', { name: 'Re-link All' }).click();
    await waitFor(async () => (await logged(harness, 'command', 'get_recent_jobs')).length === pages.length + 1, 'the reload');
    const commands = (await harness.log()).filter((entry) => entry.kind === 'command').map((entry) => entry.name);
    assert.deepEqual(commands.slice(-3).sort(), ['get_job_counts', 'get_recent_jobs', 'run_manual_relink'].sort());
    assert.equal((await logged(harness, 'command', 'get_recent_jobs')).at(-1).args.offset, 50);
    assert.deepEqual(problems, []);
    await context.close();
  });

  test('agent logs: a failed load says so with Try again, without counts or "No jobs yet"', async () => {
    const { page, context } = await openSettings();
    await harness.fail('get_job_counts', 'database is locked');
    await tab(page, 'Agent Logs');
    const failure = page.getByTestId('load-error');
    await failure.getByText("The agent's jobs could not be loaded.").waitFor();
    assert.equal(await page.getByText('No jobs yet').count(), 0);
    assert.equal(await page.getByTestId('count-all').innerText(), '', 'no "All 0"');
    await failure.getByRole('button', { name: 'Try again' }).click();
    await page.getByText('Page 1 of 2 (51 total)').waitFor();
    assert.equal(await page.getByTestId('count-all').innerText(), '51');
    assert.equal(await failure.count(), 0);
    await context.close();
  });

  // The second page's answer is held back while something newer is asked.
  const reload = (page) => page.getByRole('button', { name: 'Reload' }).click();
  const leaveAndReturn = async (page) => {
    await tab(page, 'Profile');
    await tab(page, 'Agent Logs');
  };
  for (const [what, overtake] of [
    ['a reload', reload],
    ['leaving the tab and coming back', leaveAndReturn],
  ]) {
    test(`agent logs: the delayed older page is dropped after ${what}`, async () => {
      const { page, context, problems } = await openSettings();
      await tab(page, 'Agent Logs');
      await page.getByText('Page 1 of 2 (51 total)').waitFor();
      await harness.delay('get_recent_jobs', 1_500);
      const slowPage = page.waitForResponse(
        (response) => response.url().endsWith('/__ipc/get_recent_jobs') && (response.request().postData() ?? '').includes('"offset":50'),
      );
      const pagesAsked = (await logged(harness, 'command', 'get_recent_jobs')).length;
      await page.getByRole('button', { name: 'Next' }).click();
      await waitFor(async () => (await logged(harness, 'command', 'get_recent_jobs')).length > pagesAsked, 'the second page asked');
      await overtake(page);
      await (await slowPage).finished();
      await settle(page);
      assert.ok(await page.getByText('Page 1 of 2 (51 total)').isVisible(), 'the first page stays');
      assert.equal(await page.getByTestId('job-row').count(), 50);
      assert.deepEqual(problems, []);
      await context.close();
    });
  }
});
