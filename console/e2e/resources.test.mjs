// Company resources in the browser against the seeded backend: the list's chips, switch and drag
// ordering, the editor's per-resource rules and validation, and deletion with its checks.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { demo, launchBrowser, openConsole, startBackend } from './harness.mjs';

let backend;
let browser;
let page;
let auth;

before(async () => {
  backend = await startBackend();
  browser = await launchBrowser();
  ({ page } = await openConsole(browser, backend, '#/'));
  await page.getByRole('heading', { name: 'Sign in to your workspace' }).waitFor();
  await page.getByLabel('Email').fill(demo.admin);
  await page.getByLabel('Password').fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.desktop-shell').waitFor();
  const answer = await fetch(`${backend.url}/auth/v1/sign-in`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email: demo.admin, password: demo.password }),
  });
  const session = await answer.json();
  auth = { token: session.idToken, uid: session.user.uid };
});
after(async () => { await browser?.close(); await backend?.stop(); });

async function go(hash) {
  await page.goto(`${backend.url}/index.html${hash}`);
  await page.locator('.desktop-shell').waitFor();
}

async function stored(path) {
  const answer = await fetch(`${backend.url}/db/v1/documents/users/${auth.uid}/${path}`, {
    headers: { Authorization: `Bearer ${auth.token}` },
  });
  return answer.json();
}

async function query(collection) {
  const answer = await fetch(`${backend.url}/db/v1/query`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${auth.token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ collection: `users/${auth.uid}/${collection}` }),
  });
  return (await answer.json()).docs;
}

const row = (name) => page.locator('li.row', { hasText: name });

test('tax chips and the enabled switch survive a reload', async () => {
  await go('#/resources/taxes');
  const check = async () => {
    await row('JFK airport fee').waitFor();
    assert.match((await row('NY sales tax').locator('.chips').innerText()).replace(/\s+/g, ' '), /Percentage 8\.875/);
    assert.equal(await row('NY sales tax').getByText('Geofenced').count(), 0, 'geofenced "0" is not geofenced');
    assert.equal(await row('JFK airport fee').getByText('Geofenced').count(), 1, 'a fence without the flag is geofenced');
    assert.equal(await row('JFK airport fee').getByText('Fixed').count(), 1);
    assert.equal(await row('NY sales tax').getByText('Percentage').count(), 1);
  };
  await check();
  const toggle = page.getByRole('switch', { name: 'Enable JFK airport fee' });
  await toggle.click();
  await page.getByRole('switch', { name: 'Disable JFK airport fee' }).waitFor();
  assert.equal(page.url().endsWith('#/resources/taxes'), true, 'the switch does not open the record');
  for (let i = 0; i < 50 && (await stored('taxes/tax-airport-fee')).data.enabled !== true; i += 1) await page.waitForTimeout(100);
  await page.reload();
  await page.locator('.desktop-shell').waitFor();
  await check();
  assert.equal(await page.getByRole('switch', { name: 'Disable JFK airport fee' }).getAttribute('aria-checked'), 'true');
  assert.equal(await row('JFK airport fee').getByText('Enabled').count(), 1);
});

test('add-ons dragged under a search keep the full-list order, and the drop opens nothing', async () => {
  await go('#/resources/addons');
  await row('Bottled water').waitFor();
  await page.getByPlaceholder('Search add-ons').fill('u');
  await row('Umbrella service').waitFor();
  assert.equal(await row('Bottled water').count(), 0);
  await row('Umbrella service').dragTo(row('Flower bouquet'));
  assert.ok(page.url().endsWith('#/resources/addons'), 'no record was opened');
  const orders = async () => Object.fromEntries((await query('add-ons')).map((d) => [d.id, d.data.order]));
  for (let i = 0; i < 50 && (await orders())['addon-legacy-doc'] !== 2; i += 1) await page.waitForTimeout(100);
  assert.deepEqual(await orders(), { 'addon-water': 1, 'addon-legacy-doc': 2, 'addon-flowers': 3, 'addon-wifi': 4 });
  await page.getByPlaceholder('Search add-ons').fill('');
  assert.deepEqual(await page.locator('li.row .label').allInnerTexts(), ['Bottled water', 'Umbrella service', 'Flower bouquet', 'Onboard Wi-Fi']);
});

test('an hourly job type sets minimum hours to 1 and the new service type lands last', async () => {
  const lastOrder = Math.max(...(await query('service-types')).map((d) => Number(d.data.order ?? 0)));
  await go('#/resources/serviceTypes/new');
  await page.getByLabel('Name').first().fill('Evening charter');
  const jobType = page.getByLabel('Job type');
  await page.locator('select option', { hasText: 'By the hour' }).waitFor({ state: 'attached' });
  await jobType.selectOption({ label: 'By the hour' });
  assert.equal(await page.getByLabel('Minimum hours').inputValue(), '1');
  await page.getByRole('button', { name: 'Vehicle types' }).click();
  await page.getByRole('option', { name: /Executive Sedan/ }).first().click();
  await page.keyboard.press('Escape');
  await page.getByRole('button', { name: 'Save' }).click();
  await page.waitForURL(/#\/resources\/serviceTypes$/);
  await row('Evening charter').waitFor();
  const labels = await page.locator('li.row .label').allInnerTexts();
  assert.equal(labels.at(-1), 'Evening charter');
  const created = (await query('service-types')).find((d) => d.data.name === 'Evening charter');
  assert.equal(created.data.hourlyMinHours, 1);
  assert.equal(created.data.type, 'Hourly');
  assert.equal(created.data.order, lastOrder + 1);
});

test('a Stripe account switched to PayFlow keeps EUR and drops BRL; its stored key is never shown', async () => {
  await go('#/resources/merchantAccounts/ma-stripe');
  await page.getByText('Saved key ending in 4242. Leave blank to keep it.').waitFor();
  assert.equal(await page.getByLabel('Replace secret key').inputValue(), '');
  const currencies = page.getByRole('button', { name: 'Currencies' });
  assert.match(await currencies.innerText(), /BRL/);
  await page.getByLabel('Gateway').selectOption('Paypal PayFlow Pro');
  await page.getByText('Available currencies for Paypal PayFlow Pro.').waitFor();
  const shown = await currencies.innerText();
  assert.match(shown, /EUR/);
  assert.match(shown, /USD/);
  assert.doesNotMatch(shown, /BRL/);
});

test('a blocked preflight disables confirming; a clean one needs the exact name and removes profile and areas', async () => {
  await go('#/resources/companyProfiles/cp-tlc-base');
  await page.getByRole('button', { name: 'Delete' }).click();
  await page.getByText('Deletion blocked').waitFor();
  assert.equal(await page.getByRole('button', { name: 'Delete permanently' }).isDisabled(), true);
  await page.getByRole('button', { name: 'Cancel' }).last().click();

  assert.equal((await query('company-profiles/cp-no-order/areas')).length, 1);
  await go('#/resources/companyProfiles/cp-no-order');
  await page.getByRole('button', { name: 'Delete' }).click();
  await page.getByText('Will be preserved').waitFor();
  const confirm = page.getByRole('button', { name: 'Delete permanently' });
  const typed = page.getByLabel('Type Tessaro Airport Express to confirm');
  await typed.fill('Tessaro Airport');
  assert.equal(await confirm.isDisabled(), true);
  await typed.fill('Tessaro Airport Express');
  await confirm.click();
  await page.waitForURL(/#\/resources\/companyProfiles$/);
  assert.equal((await stored('company-profiles/cp-no-order')).exists, false);
  assert.equal((await query('company-profiles/cp-no-order/areas')).length, 0);
});

test('a deleted record shows the failed-load state', async () => {
  const answer = await fetch(`${backend.url}/db/v1/commit`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${auth.token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ writes: [{ op: 'delete', path: `users/${auth.uid}/bonuses/bonus-welcome` }] }),
  });
  assert.equal(answer.status, 200);
  await go('#/resources/bonuses/bonus-welcome');
  await page.getByRole('heading', { name: 'The bonus or promo could not be loaded' }).waitFor();
  await page.getByText('This bonus or promo no longer exists.').waitFor();
  assert.equal(await page.getByRole('button', { name: 'Save' }).isDisabled(), true);
});

