// Sign-in session, guard and redirects against a seeded local backend serving the built console.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { demo, launchBrowser, openConsole, startBackend } from './harness.mjs';

let backend;
let browser;
before(async () => { backend = await startBackend(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await backend?.stop(); });

const heading = 'Sign in to your workspace';

async function fillSignIn(page, email, password) {
  await page.getByRole('heading', { name: heading }).waitFor();
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign in' }).click();
}

function hashOf(page) {
  return new URL(page.url()).hash;
}

async function waitForHash(page, predicate) {
  await page.waitForFunction(predicate, undefined, { timeout: 10000 });
}

test('the demo administrator signs in with a sloppily typed e-mail and lands on the dashboard; the session survives a reload', async () => {
  const { context, page } = await openConsole(browser, backend, '#/');
  await waitForHash(page, () => location.hash.startsWith('#/login'));
  assert.match(await page.locator('.auth-footer').innerText(), /Version Development/);
  await fillSignIn(page, `  ${demo.admin.toUpperCase().replace('DEMO', 'Demo')}  `, demo.password);
  await waitForHash(page, () => location.hash === '#/');
  await page.locator('.desktop-shell').waitFor();

  await page.reload();
  await page.locator('.desktop-shell').waitFor();
  assert.equal(hashOf(page), '#/');
  assert.equal(await page.getByRole('heading', { name: heading }).count(), 0);
  assert.equal(await page.title(), 'Tessaro Company');

  for (const [from, to] of [['#/increases-decreases', '#/resources/overrides'], ['#/geofences', '#/resources/geofences']]) {
    await page.goto(`${backend.url}/index.html${from}`);
    await page.waitForFunction((target) => location.hash === target, to, { timeout: 10000 });
  }

  // The access-denied screen is public; its "Sign out" ends the session and shows the sign-in screen.
  await page.goto(`${backend.url}/index.html#/access-denied`);
  await page.getByRole('button', { name: 'Sign out' }).click();
  await waitForHash(page, () => location.hash.startsWith('#/login'));
  await page.goto(`${backend.url}/index.html#/reservations`);
  await waitForHash(page, () => location.hash.startsWith('#/login?redirect='));
  await context.close();
});

test('a wrong password and an unverified account are refused with their messages', async () => {
  const { context, page } = await openConsole(browser, backend, '#/login');
  const button = page.getByRole('button', { name: 'Sign in' });
  await page.getByLabel('Email').fill(demo.admin);
  await page.getByLabel('Password').fill('ab');
  assert.equal(await button.isDisabled(), true, 'two characters keep the button disabled');

  await fillSignIn(page, demo.admin, 'not-the-password');
  await page.getByRole('alert').filter({ hasText: 'The email or password is incorrect.' }).waitFor();

  await fillSignIn(page, demo.unverified, demo.password);
  await page.getByRole('alert').filter({ hasText: 'Verify your email before signing in to Tessaro Company.' }).waitFor();
  assert.ok(hashOf(page).startsWith('#/login'));
  await context.close();
});

test('the driver account sees the role message, then the access-denied screen, and signs out from there', async () => {
  const { context, page } = await openConsole(browser, backend, '#/login');
  await fillSignIn(page, demo.driver, demo.password);
  await page.getByRole('alert').filter({
    hasText: 'This account is active as driver. Switch it to company-admin in the management dashboard, then sign in again.',
  }).waitFor();
  assert.ok(hashOf(page).startsWith('#/login'), 'stays on the sign-in screen');

  await page.goto(`${backend.url}/index.html#/reservations`);
  await waitForHash(page, () => location.hash === '#/access-denied');
  await page.getByRole('heading', { name: 'Company-admin access required' }).waitFor();
  assert.match(await page.locator('main').innerText(), /This session is active as driver\./);

  await page.getByRole('button', { name: 'Sign out' }).click();
  await waitForHash(page, () => location.hash.startsWith('#/login'));
  await page.getByRole('heading', { name: heading }).waitFor();
  await context.close();
});

test('a protected address opened signed out comes back after sign-in', async () => {
  const { context, page } = await openConsole(browser, backend, '#/reservations/abc');
  await waitForHash(page, () => location.hash.startsWith('#/login'));
  assert.equal(hashOf(page), '#/login?redirect=%2Freservations%2Fabc');
  await fillSignIn(page, demo.admin, demo.password);
  await waitForHash(page, () => location.hash === '#/reservations/abc');
  await context.close();
});

test('a password reset shows the banner and writes a mail to the outbox', async () => {
  const { context, page } = await openConsole(browser, backend, '#/login');
  await page.getByRole('heading', { name: heading }).waitFor();
  await page.getByRole('button', { name: 'Forgot password?' }).click();
  await page.getByRole('alert').filter({ hasText: 'Enter your email address first.' }).waitFor();

  await page.getByLabel('Email').fill(' Admin@Demo.Tessaro.Test');
  await page.getByRole('button', { name: 'Forgot password?' }).click();
  await page.getByText('Password reset email sent. Check your inbox.').waitFor();

  const outbox = path.join(backend.dataDir, 'outbox');
  const files = await readdir(outbox);
  assert.ok(files.length >= 1, 'a mail was written');
  const mails = await Promise.all(files.map((name) => readFile(path.join(outbox, name), 'utf8')));
  assert.ok(mails.some((mail) => mail.includes(demo.admin)), 'the mail goes to the lower-cased address');
  await context.close();
});

/** Ends the session of the page's account from outside the page, as another machine would. */
const revocations = [
  ['sign-out with the refresh token the page stored', async (page) => {
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('tessaro-company-session') ?? '{}'));
    assert.equal(typeof stored.refreshToken, 'string', 'the page keeps its refresh token');
    const answer = await fetch(`${backend.url}/auth/v1/sign-out`, {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ refreshToken: stored.refreshToken }),
    });
    assert.equal(answer.status, 204);
  }],
  ['a password reset through the outbox mail', async () => {
    const outbox = path.join(backend.dataDir, 'outbox');
    const before = new Set(await readdir(outbox).catch(() => []));
    const post = (route, body) => fetch(`${backend.url}${route}`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
    assert.equal((await post('/auth/v1/reset', { email: demo.admin })).status, 204);
    const [mail] = (await readdir(outbox)).filter((name) => !before.has(name));
    const code = /reset\?code=([^\s]+)/.exec(await readFile(path.join(outbox, mail), 'utf8'))?.[1];
    assert.ok(code, 'the mail holds a reset link');
    // The same password again, so that the other cases still sign in.
    assert.equal((await post('/auth/v1/reset/confirm', { code, password: demo.password })).status, 204);
  }],
];

for (const [how, revoke] of revocations) {
  test(`a session ended elsewhere (${how}) shows the sign-in screen without a click`, async () => {
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    const page = await context.newPage();
    // The page's clock runs on, but the test may move it forward to the console's next token refresh.
    await page.clock.install();
    await page.goto(`${backend.url}/index.html#/reports?tab=tlc`);
    await fillSignIn(page, demo.admin, demo.password);
    await waitForHash(page, () => location.hash === '#/reports?tab=tlc');
    await page.locator('.desktop-shell').waitFor();

    await revoke(page);
    // The console renews its token before the hour is out; the backend refuses the revoked session.
    await page.clock.fastForward('56:00');
    await waitForHash(page, () => location.hash === '#/login?redirect=%2Freports%3Ftab%3Dtlc');
    await page.getByRole('heading', { name: heading }).waitFor();
    assert.equal(await page.locator('.desktop-shell').count(), 0);
    await context.close();
  });
}
