// The desktop shell around every signed-in screen: navigation, preferences that survive a
// reload, titles, the account menu and logout. Screenshots of both themes at the two window
// sizes land in e2e/artifacts/ for a look by eye.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { artifactsDir, demo, launchBrowser, openConsole, startBackend } from './harness.mjs';

let backend;
let browser;
before(async () => {
  backend = await startBackend();
  browser = await launchBrowser();
  await mkdir(artifactsDir, { recursive: true });
});
after(async () => { await browser?.close(); await backend?.stop(); });

const navigation = {
  Overview: ['Dashboard'],
  Operations: ['Reservations', 'Clients', 'Communities', 'Trips & offers'],
  Partners: ['Audit center', 'Commercial program', 'Partners'],
  Preferences: ['Add-ons', 'Vehicle types', 'Fleet', 'Service types', 'Company profiles', 'Merchant accounts'],
  'Rate management': ['Rate generator', 'Increases & decreases', 'Geofences', 'Taxes & fees', 'Bonuses & promos'],
  Company: ['Drivers & dispatchers', 'Income', 'Reports', 'Docs library'],
};

async function signIn(page) {
  await page.getByRole('heading', { name: 'Sign in to your workspace' }).waitFor();
  await page.getByLabel('Email').fill(demo.admin);
  await page.getByLabel('Password').fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.desktop-shell').waitFor();
}

async function go(page, hash) {
  await page.goto(`${backend.url}/index.html${hash}`);
  await page.locator('.desktop-shell').waitFor();
}

/** The unique user code the seed gave the demo administrator: its user document's, else its token's. */
async function seededUserCode() {
  const signIn = await fetch(`${backend.url}/auth/v1/sign-in`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: demo.admin, password: demo.password }),
  });
  assert.equal(signIn.status, 200);
  const { idToken, user } = await signIn.json();
  const claims = JSON.parse(Buffer.from(idToken.split('.')[1], 'base64url').toString('utf8'));
  const documentAnswer = await fetch(`${backend.url}/db/v1/documents/users/${user.uid}`, {
    headers: { Authorization: `Bearer ${idToken}` },
  });
  const stored = documentAnswer.ok ? await documentAnswer.json() : {};
  const code = String(stored?.data?.code ?? '') || String(claims.code ?? '');
  assert.ok(code, 'the seed gives the demo administrator a unique user code');
  return code;
}

async function screenshot(page, name) {
  // Let the view transition and the icon font settle before the picture.
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(400);
  await page.screenshot({ path: path.join(artifactsDir, `${name}.png`) });
}

test('after sign-in the sidebar shows every group and item, with the dashboard active', async () => {
  const { context, page } = await openConsole(browser, backend, '#/login');
  // Every backend answer after sign-in succeeds (the browser's own favicon probe aside).
  const failures = [];
  page.on('response', (response) => {
    if (response.status() >= 400 && !response.url().endsWith('/favicon.ico')) failures.push(`${response.status()} ${response.url()}`);
  });
  page.on('console', (message) => { if (/\[company-api\] (request failed|network failure)/.test(message.text())) failures.push(message.text()); });
  await signIn(page);
  const sidebar = page.getByRole('complementary', { name: 'Main navigation' });
  for (const [group, items] of Object.entries(navigation)) {
    await sidebar.getByRole('heading', { name: group, exact: true }).waitFor();
    for (const label of items) await sidebar.getByRole('link', { name: label, exact: true }).waitFor();
  }
  assert.equal(await sidebar.getByRole('link').count(), 23);
  assert.equal(await sidebar.locator('[aria-current="page"]').innerText(), 'dashboard\nDashboard');
  assert.equal(await page.locator('.topbar-title').innerText(), 'Dashboard');
  assert.equal(await page.locator('#topbar-view-actions').count(), 1);
  // The icon font comes from the console's own assets.
  await page.evaluate(() => document.fonts.ready);
  const iconFont = await page.evaluate(() =>
    [...document.fonts].filter((face) => face.family.replace(/"/g, '') === 'Material Icons').map((face) => face.status));
  assert.deepEqual(iconFont, ['loaded']);
  assert.equal(await page.locator('link[href*="fonts.googleapis"]').count(), 0);
  // The company lists (drivers and dispatchers through the company API included) loaded cleanly.
  await page.waitForFunction(() => !document.querySelector('.sync-indicator'), undefined, { timeout: 10000 });
  assert.deepEqual(failures, []);
  await context.close();
});

test('dark theme and the collapsed sidebar survive a reload', async () => {
  const { context, page } = await openConsole(browser, backend, '#/login');
  await signIn(page);
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('theme-dark')), false);
  await screenshot(page, 'shell-light-1440x900');

  await page.getByRole('button', { name: 'Open account menu' }).click();
  const menu = page.getByRole('dialog', { name: 'Account menu' });
  await menu.getByRole('switch').click();
  await menu.getByText('Dark mode').waitFor();
  await page.keyboard.press('Escape');
  await menu.waitFor({ state: 'detached' });
  await page.getByRole('button', { name: 'Collapse menu' }).click();
  await page.getByRole('button', { name: 'Expand menu' }).waitFor();

  await page.reload();
  await page.locator('.desktop-shell').waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('theme-dark')), true);
  await page.getByRole('button', { name: 'Expand menu' }).waitFor();
  assert.deepEqual(
    await page.evaluate(() => [localStorage.getItem('tessaro-company-theme'), localStorage.getItem('tessaro-company-sidebar-collapsed')]),
    ['dark', 'true'],
  );

  // Collapsed, hovering an item shows its label beside the rail.
  await page.getByRole('link', { name: 'Fleet', exact: true }).hover();
  await page.getByRole('tooltip').filter({ hasText: 'Fleet' }).waitFor();
  await screenshot(page, 'shell-dark-collapsed-1440x900');

  await page.getByRole('button', { name: 'Expand menu' }).click();
  await screenshot(page, 'shell-dark-1440x900');
  await page.setViewportSize({ width: 980, height: 680 });
  await screenshot(page, 'shell-dark-980x680');
  await page.getByRole('button', { name: 'Open account menu' }).click();
  await screenshot(page, 'shell-dark-account-menu-980x680');
  await menu.getByRole('switch').click();
  await page.keyboard.press('Escape');
  await screenshot(page, 'shell-light-980x680');
  await page.getByRole('button', { name: 'Notifications', exact: true }).click();
  await page.getByRole('dialog', { name: 'Recent notifications' }).waitFor();
  await screenshot(page, 'shell-light-notifications-980x680');
  await context.close();
});

test('resource routes show the catalogue title, the management section and the right active item', async () => {
  const { context, page } = await openConsole(browser, backend, '#/login');
  await signIn(page);
  await go(page, '#/resources/fleet');
  await page.locator('.topbar-title', { hasText: 'Fleet' }).waitFor();
  assert.equal(await page.locator('.topbar-section').evaluate((element) => element.textContent), 'Company management');
  assert.equal(await page.locator('main.content').evaluate((element) => element.classList.contains('content--enlarged')), true);

  await go(page, '#/resources/overrides');
  await page.locator('.topbar-title', { hasText: 'Increases and decreases' }).waitFor();
  const active = page.locator('.sidebar [aria-current="page"]');
  assert.equal(await active.count(), 1);
  assert.match(await active.innerText(), /Increases & decreases/);

  await go(page, '#/notifications');
  await page.locator('.topbar-title', { hasText: 'Notifications' }).waitFor();
  await page.getByRole('heading', { name: 'Notifications', level: 2 }).waitFor();
  await screenshot(page, 'notifications-light-1440x900');
  await context.close();
});

test('the account menu shows and copies the unique user code, and Logout returns to the sign-in screen', async () => {
  const code = await seededUserCode();
  const { context, page } = await openConsole(browser, backend, '#/login');
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: backend.url });
  await signIn(page);
  await page.locator('.account-summary').click();
  const menu = page.getByRole('dialog', { name: 'Account menu' });
  await menu.waitFor();
  await menu.getByText('Version Development').waitFor();
  const copy = menu.getByRole('button', { name: 'Copy unique user code' });
  await copy.getByText(code, { exact: true }).waitFor();
  await screenshot(page, 'shell-light-account-menu-1440x900');
  await copy.click();
  await page.waitForFunction((expected) => navigator.clipboard.readText().then((text) => text === expected), code, { timeout: 5000 });

  await menu.getByRole('button', { name: 'Logout' }).click();
  await page.waitForFunction(() => location.hash === '#/login', undefined, { timeout: 10000 });
  await page.getByRole('heading', { name: 'Sign in to your workspace' }).waitFor();
  await context.close();
});
