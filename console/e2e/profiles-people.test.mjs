// Company profiles, clients and communities in the browser against the seeded backend: the profile
// editor's checks, covered areas, address checks, widget code, logo upload and the operator's
// taxes; two automatic boundaries kept as two areas; a client's default passenger and test card; a
// driver community's tabs and eligible users.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { demo, launchBrowser, openConsole, startBackend } from './harness.mjs';

const operator = 'operator@korvane.test';

let backend;
let browser;
let page;
let auth;

async function signIn(target, email) {
  await target.getByRole('heading', { name: 'Sign in to your workspace' }).waitFor();
  await target.getByLabel('Email').fill(email);
  await target.getByLabel('Password').fill(demo.password);
  await target.getByRole('button', { name: 'Sign in' }).click();
  await target.locator('.desktop-shell').waitFor();
}

async function session(email) {
  const answer = await fetch(`${backend.url}/auth/v1/sign-in`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password: demo.password }),
  });
  const body = await answer.json();
  return { token: body.idToken, uid: body.user.uid };
}

before(async () => {
  // Seeding hashes several demo passwords: allow a busy machine more than the default.
  backend = await startBackend({ startMillis: 90_000 });
  browser = await launchBrowser();
  ({ page } = await openConsole(browser, backend, '#/'));
  await signIn(page, demo.admin);
  auth = await session(demo.admin);
});
after(async () => { await browser?.close(); await backend?.stop(); });

async function go(hash, target = page) {
  await target.goto(`${backend.url}/index.html${hash}`);
  await target.locator('.desktop-shell').waitFor();
}

async function stored(path, who = auth) {
  const answer = await fetch(`${backend.url}/db/v1/documents/users/${who.uid}/${path}`, { headers: { Authorization: `Bearer ${who.token}` } });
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

async function until(check, what) {
  for (let i = 0; i < 100; i += 1) {
    if (await check()) return;
    await page.waitForTimeout(100);
  }
  assert.fail(`timed out waiting for ${what}`);
}

const tab = (name, target = page) => target.getByRole('tab', { name: new RegExp(`^${name} (Complete|\\d+ issues?)$`) });
const save = (target = page) => target.getByRole('button', { name: 'Save', exact: true }).click();

test('a new profile saved empty names what is missing and focuses the first field; no passenger links yet', async () => {
  await go('#/resources/companyProfiles/new');
  await tab('General').waitFor();
  await save();
  const banner = page.getByRole('alert');
  await banner.waitFor();
  assert.match(await banner.innerText(), /^Complete: DBA name, Address, Phone numbers/);
  assert.equal(await page.locator('[data-field="name"] input').evaluate((el) => el === document.activeElement), true);
  assert.match(await tab('General').innerText(), /\d+ issues/);
  await tab('Passenger app').click();
  await page.getByText('Complete required widget fields').waitFor();
  assert.equal(await page.getByRole('img', { name: 'Passenger app QR code' }).count(), 0);
});

test('every stored area form is read; removing an area deletes its document at the next save', async () => {
  await go('#/resources/companyProfiles/cp-stored-areas');
  await tab('Covered area').click();
  await page.getByText('4 covered areas · 5 polygons · 20 points').waitFor();
  const names = await page.locator('.areas li input').evaluateAll((inputs) => inputs.map((i) => i.value));
  const flushing = names.indexOf('Flushing, Queens, NY');
  assert.notEqual(flushing, -1);
  await page.getByRole('button', { name: `Remove covered area ${flushing + 1}` }).click();
  await page.getByText('3 covered areas · 4 polygons · 16 points').waitFor();
  await save();
  await page.waitForURL(/#\/resources\/companyProfiles$/);
  await until(async () => (await query('company-profiles/cp-stored-areas/areas')).length === 3, 'three area documents');
  const ids = (await query('company-profiles/cp-stored-areas/areas')).map((d) => d.id).sort();
  assert.deepEqual(ids, ['area-index-map', 'area-path-field', 'area-point-list']);
  const rewritten = await stored('company-profiles/cp-stored-areas/areas/area-path-field');
  assert.equal(rewritten.data.paths['0'].length, 4, 'written back with the index map');
});

test('a terms URL on 127.0.0.1 fails the queued save with the reachable-URL message', async () => {
  await go('#/resources/companyProfiles/cp-stored-areas');
  await tab('Web widget').click();
  await page.locator('[data-field="webwidget.termsUrl"] input').fill('http://127.0.0.1/terms');
  await save();
  const indicator = page.getByRole('button', { name: 'Terms URL must be a reachable HTTP or HTTPS URL. Click to dismiss.' });
  await indicator.waitFor();
  assert.equal((await stored('company-profiles/cp-stored-areas')).data.webwidget.termsUrl, 'https://queens.tessaro.test/terms');
  await indicator.click();
});

test('a complete widget copies its embed code; the passenger links and QR show for the saved profile', async () => {
  await go('#/resources/companyProfiles/cp-stored-areas');
  await tab('Web widget').click();
  await page.getByText('Ready to embed').waitFor();
  const code = await page.getByLabel('Widget loader').innerText();
  assert.match(code, /"company":"cp-stored-areas"/);
  await page.getByRole('button', { name: 'Copy code' }).click();
  await page.getByRole('status').filter({ hasText: 'Widget embed code copied' }).waitFor();
  await tab('Passenger app').click();
  const share = await page.getByLabel('Passenger app share link').inputValue();
  assert.equal(share, `${backend.url}/passenger-app?ownerId=${auth.uid}&userId=${auth.uid}&companyId=cp-stored-areas&name=Tessaro%20Queens%20Shuttle`);
  assert.match(await page.getByRole('img', { name: 'Passenger app QR code' }).getAttribute('src'), /^data:image\/gif;base64,/);
});

test('a chosen logo uploads under the owner folder with a sanitised name and shows after reopening', async () => {
  await go('#/resources/companyProfiles/cp-stored-areas');
  await tab('General').click();
  await page.locator('[data-field="logo"] input[type="file"]').setInputFiles({
    name: 'Queens Logo (final).png',
    mimeType: 'image/png',
    buffer: Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=', 'base64'),
  });
  await save();
  await page.waitForURL(/#\/resources\/companyProfiles$/);
  let logo = '';
  await until(async () => {
    logo = (await stored('company-profiles/cp-stored-areas')).data.logo?.[0] ?? '';
    return logo !== '';
  }, 'the stored logo');
  assert.match(decodeURIComponent(logo), /users\/admin@demo\.tessaro\.test\/logos\/\d+-Queens-Logo-final-\.png/);
  await go('#/resources/companyProfiles/cp-stored-areas');
  const preview = page.getByRole('img', { name: 'Company logo preview' });
  await until(async () => (await preview.getAttribute('src')) === logo, 'the stored logo shown after reopening');
});

test('the operator sees the system TLC taxes and saves the profile with the 8.875 sales tax', async () => {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const own = await context.newPage();
  await own.goto(`${backend.url}/index.html#/`);
  await signIn(own, operator);
  const who = await session(operator);
  await go('#/resources/companyProfiles/op-dispatch', own);
  await tab('Taxes', own).click();
  await own.locator('.tax-summary', { hasText: 'Sales tax' }).getByText('8.875%').waitFor();
  assert.equal(await own.getByRole('spinbutton', { name: /Sales tax/ }).count(), 0);
  await save(own);
  await own.waitForURL(/#\/resources\/companyProfiles$/);
  await until(async () => (await stored('company-profiles/op-dispatch', who)).data.saleTax === 8.875, 'the operator profile saved');
  await context.close();
});

test('an individual client: e-mail edits reach the default passenger; as corporate it is deleted on save', async () => {
  await go('#/resources/clients/client-noah');
  const passengers = page.getByRole('region', { name: 'Passengers' });
  await passengers.getByText('emma.williams@example.com').waitFor();
  await page.getByLabel('Email *').first().fill('noah.w@example.com');
  await passengers.locator('tr', { hasText: 'Default' }).getByText('noah.w@example.com').waitFor();
  await page.getByLabel('Type *').selectOption('corporate');
  await passengers.locator('tr', { hasText: 'Default' }).waitFor({ state: 'detached' });
  await save();
  await page.waitForURL(/#\/resources\/clients$/);
  await until(async () => (await stored('clients/client-noah/passengers/passenger-noah')).exists === false, 'the default passenger deleted');
  assert.equal((await stored('clients/client-noah/passengers/passenger-emma')).exists, true);
});

test('"Save Stripe test card" adds a default card to the list', async () => {
  await go('#/resources/clients/client-globex');
  const billing = page.getByRole('region', { name: 'Payment methods' });
  await billing.getByText('mastercard •••• 4444').waitFor();
  await billing.getByRole('button', { name: 'Sync Stripe customer cards' }).click();
  await billing.getByText('1 card synced from the customer.').waitFor();
  await billing.getByText('amex •••• 0005').waitFor();
  await billing.getByLabel('Test scenario').selectOption('visa');
  await billing.getByRole('button', { name: 'Save Stripe test card' }).click();
  await billing.getByText('visa •••• 4242').waitFor();
  assert.equal(await billing.locator('.saved-card', { hasText: 'visa •••• 4242' }).getByText('Default').count(), 1);
  assert.equal(await billing.locator('.saved-card').count(), 3);
});

test('a driver community offers drivers only once a vehicle type is chosen, and saves its members', async () => {
  await go('#/resources/communities/new');
  await page.getByRole('heading', { name: 'Create community' }).waitFor();
  await page.getByLabel('Name *').fill('Sedan night crew');
  await page.getByLabel('Role *').selectOption('driver');
  const communityTab = (name) => page.getByRole('tab', { name: new RegExp(`^${name}`) }).click();
  await communityTab('Users');
  assert.equal(await page.getByLabel('Name *').isVisible(), false, 'the General fields hide on the Users tab');
  const available = page.getByRole('region', { name: 'Available accounts' });
  await available.getByText('Select at least one vehicle type to find eligible drivers.').waitFor();
  await communityTab('General');
  await page.getByRole('button', { name: 'Vehicle types' }).click();
  await page.getByRole('option', { name: /^Sedan/ }).first().click();
  await page.keyboard.press('Escape');
  // Saved without members, the Users tab opens with the reason.
  await save();
  await page.getByRole('alert').filter({ hasText: 'Select at least one user for this community.' }).waitFor();
  assert.equal(await page.getByRole('tab', { name: /^Users/ }).getAttribute('aria-selected'), 'true');
  await available.getByText('hana.mori@drivers.example.com').waitFor();
  assert.equal(await available.getByText('tomas.reyes@drivers.example.com').count(), 0);
  assert.equal(await available.getByText('ines.costa@drivers.example.com').count(), 0);
  await available.getByLabel('Select hana.mori@drivers.example.com').check();
  await available.getByRole('button', { name: 'Add 1 user' }).click();
  await page.getByRole('region', { name: 'Community membership' }).getByText('hana.mori@drivers.example.com').waitFor();
  await page.getByRole('tab', { name: 'Users 1' }).waitFor();
  await save();
  await page.waitForURL(/#\/resources\/communities$/);
  let community;
  await until(async () => {
    community = (await query('communities')).find((d) => d.data.name === 'Sedan night crew');
    return !!community && (await query(`communities/${community.id}/group`)).length === 1;
  }, 'the group document');
  const [member] = await query(`communities/${community.id}/group`);
  assert.equal(member.data.uid, 'people-driver-sedan');
});

test('two automatic boundaries become two covered areas that survive saving and reopening', async () => {
  await go('#/resources/companyProfiles/cp-stored-areas');
  await tab('Covered area').click();
  const summary = page.getByText(/^\d+ covered areas? · /);
  await summary.waitFor();
  const before = Number(/^(\d+)/.exec(await summary.innerText())[1]);
  const input = page.getByLabel('Type place to add auto fence');
  for (const place of ['New Jersey', 'Westchester County']) {
    await input.fill(place);
    await page.getByRole('button', { name: 'Create fence' }).click();
    await page.locator('.areas input').nth(before + (place === 'New Jersey' ? 0 : 1)).waitFor();
  }
  await page.getByText(new RegExp(`^${before + 2} covered areas · `)).waitFor();
  const added = (await page.locator('.areas li input').evaluateAll((inputs) => inputs.map((i) => i.value))).slice(before);
  await save();
  await page.waitForURL(/#\/resources\/companyProfiles$/);
  await until(async () => (await query('company-profiles/cp-stored-areas/areas')).length === before + 2, 'two more area documents');

  await go('#/resources/companyProfiles/cp-stored-areas');
  await tab('Covered area').click();
  await page.getByText(new RegExp(`^${before + 2} covered areas · `)).waitFor();
  const names = await page.locator('.areas li input').evaluateAll((inputs) => inputs.map((i) => i.value));
  assert.ok(added.every((name) => name !== '' && names.includes(name)), JSON.stringify({ added, names }));
});
