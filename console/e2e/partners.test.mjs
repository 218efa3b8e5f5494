// Partners against the seeded backend: requests, links and unlinks as both accounts see them, the
// partner acting through the company API with its own token, driver validation and the shared profile.
// The scenarios run in order on one backend; each leaves the state the next one starts from.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { demo, launchBrowser, openConsole, startBackend } from './harness.mjs';

let backend;
let browser;
let page;
let adminUid;

const partners = {
  jordan: 'partner-jordan', // complete driver, unread incoming request
  sam: 'partner-sam', // 90 % driver, read incoming request
  casey: { uid: 'partner-casey', email: 'casey.nguyen@partners.tessaro.test' }, // unrelated, COA-1003
  miguel: 'demo-driver-2', // linked driver sharing documents
};

async function signInApi(email) {
  const answer = await fetch(`${backend.url}/auth/v1/sign-in`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password: demo.password }),
  });
  assert.equal(answer.status, 200);
  const { idToken, user } = await answer.json();
  return { token: idToken, uid: user.uid };
}

async function call(token, method, route, body) {
  const answer = await fetch(`${backend.url}${route}`, {
    method,
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await answer.text();
  return { status: answer.status, data: text ? JSON.parse(text) : null };
}

async function entryIds(email, collection) {
  const { token, uid } = await signInApi(email);
  const { data } = await call(token, 'POST', '/db/v1/query', { collection: `users/${uid}/${collection}` });
  return data.docs.map((d) => d.id);
}

const tab = (name) => page.getByRole('tab', { name: new RegExp(`^${name} \\d+$`) });
const row = (id) => page.locator(`tr[data-entry="${id}"]`);

before(async () => {
  backend = await startBackend();
  browser = await launchBrowser();
  ({ page } = await openConsole(browser, backend, '#/login'));
  await page.getByLabel('Email').fill(demo.admin);
  await page.getByLabel('Password').fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.desktop-shell').waitFor();
  adminUid = (await signInApi(demo.admin)).uid;
  await page.goto(`${backend.url}/index.html#/partners`);
  await page.locator('.partners-table').waitFor();
});
after(async () => { await browser?.close(); await backend?.stop(); });

test('incoming requests: New until the tab is selected again; rejected ones only with "Show rejected", always counted', async () => {
  await row(partners.jordan).getByText('New', { exact: true }).waitFor();
  assert.equal(await page.locator('tbody tr').count(), 2); // the rejected request is hidden
  assert.equal(await page.locator('[data-count="incoming"]').innerText(), '3');
  assert.match(await tab('Incoming requests').innerText(), /3$/);

  await tab('Active partners').click();
  await page.getByRole('heading', { name: 'Active linked partners' }).waitFor();
  await tab('Incoming requests').click();
  await row(partners.jordan).getByText('Awaiting confirmation', { exact: true }).waitFor();

  await page.getByLabel('Show rejected').check();
  await row('partner-morgan').getByText('Rejected', { exact: true }).first().waitFor();
  assert.equal(await page.locator('tbody tr').count(), 3);
  assert.equal(await row('partner-morgan').getByRole('button', { name: 'Rejected' }).isDisabled(), true);
  await page.getByLabel('Show rejected').uncheck();
});

test('driver validation cells: complete, advanced and not applicable', async () => {
  const complete = row(partners.jordan).locator('.validation-cell');
  await complete.getByText('Complete · 29 checks passed').waitFor();
  assert.equal(await complete.locator('.validation-main').innerText(), '100%');
  const advanced = row(partners.sam).locator('.validation-cell');
  await advanced.getByText('3 pending of 29').waitFor();
  assert.equal(await advanced.locator('.validation-main').innerText(), '90%');
  assert.equal(await advanced.locator('.validation-bar.advanced').count(), 1);
  await tab('Active partners').click();
  // The company has more partners than one page holds: filter to the linked company.
  const filter = page.getByLabel('Filter partners');
  await filter.fill('Harbor');
  await row('demo-partner').locator('.validation-cell').getByText('Not applicable').waitFor();
  await filter.fill('');
  await tab('Incoming requests').click();
});

test('discovery: coa-1003 is found and the request reaches the partner', async () => {
  await page.getByRole('button', { name: 'Search partner' }).first().click();
  const dialog = page.getByRole('dialog', { name: 'Partner discovery' });
  await dialog.getByLabel('Unique code or email').fill('coa-1003');
  await dialog.getByRole('button', { name: 'Search', exact: true }).click();
  await dialog.getByText('Casey Nguyen').waitFor();
  await dialog.getByRole('button', { name: 'Send request' }).click();
  await page.getByText('Enrollment request sent to Casey Nguyen.').waitFor();
  assert.equal(await tab('Enrollment requests').getAttribute('aria-selected'), 'true');
  await row(partners.casey.uid).waitFor();
  assert.deepEqual(await entryIds(partners.casey.email, 'incoming-user-requests'), [adminUid]);
});

test('the partner accepts with its own token and the entry moves to the active partners without a reload', async () => {
  const casey = await signInApi(partners.casey.email);
  const accepted = await call(casey.token, 'POST', '/api/users/request/accept', { sender: { id: adminUid } });
  assert.equal(accepted.status, 200);
  await row(partners.casey.uid).waitFor({ state: 'detached' });
  await tab('Active partners').click();
  await row(partners.casey.uid).getByText('Linked', { exact: true }).waitFor();
  assert.deepEqual(await entryIds(partners.casey.email, 'linked-users'), [adminUid]);
});

test('reject then accept the rejected request; unlink leaves neither side linked; bulk delete of two requests', async () => {
  await tab('Incoming requests').click();
  await row(partners.sam).getByRole('button', { name: 'Reject' }).click();
  const confirm = page.getByRole('alertdialog');
  await confirm.getByText('Reject the request from Sam Patel?').waitFor();
  await confirm.getByRole('button', { name: 'Reject' }).click();
  await page.getByText('Partner request rejected.').waitFor();
  await row(partners.sam).waitFor({ state: 'detached' });
  await page.getByLabel('Show rejected').check();
  await row(partners.sam).getByRole('button', { name: 'Accept' }).click();
  await page.getByText('Partner request accepted.').waitFor();
  await page.getByLabel('Show rejected').uncheck();

  await tab('Active partners').click();
  await row(partners.sam).getByRole('button', { name: 'Unlink' }).click();
  await confirm.getByText('Unlink Sam Patel? Both accounts will lose this relationship.').waitFor();
  await confirm.getByRole('button', { name: 'Unlink' }).click();
  await page.getByText('Partner unlinked.').waitFor();
  await row(partners.sam).waitFor({ state: 'detached' });
  assert.deepEqual(await entryIds('sam.patel@partners.tessaro.test', 'linked-users'), []);
  assert.equal((await entryIds(demo.admin, 'linked-users')).includes(partners.sam), false);

  // A second outgoing request beside the seeded one, then both withdrawn at once.
  await page.getByRole('button', { name: 'Search partner' }).first().click();
  const dialog = page.getByRole('dialog', { name: 'Partner discovery' });
  await dialog.getByLabel('Unique code or email').fill('sam.patel@partners.tessaro.test');
  await dialog.getByRole('button', { name: 'Search', exact: true }).click();
  await dialog.getByRole('button', { name: 'Send request' }).click();
  await row(partners.sam).waitFor();
  assert.equal(await page.locator('tbody tr').count(), 2);
  await page.getByRole('checkbox', { name: 'Select', exact: true }).check();
  await page.getByRole('button', { name: 'Delete 2' }).click();
  await confirm.getByText('Delete 2 selected items?').waitFor();
  await confirm.getByRole('button', { name: 'Delete' }).click();
  await page.getByText('No outgoing requests').waitFor();
  assert.deepEqual(await entryIds('sam.patel@partners.tessaro.test', 'incoming-user-requests'), []);
  assert.deepEqual(await entryIds('taylor.reed@partners.tessaro.test', 'incoming-user-requests'), []);
});

test('full profile: sections in order, one card for a shared URL, the TLC PDF by its object path; unlinked is refused', async () => {
  await tab('Active partners').click();
  await row(partners.miguel).getByRole('button', { name: 'Details' }).click();
  await page.getByRole('button', { name: 'Full profile' }).click();
  await page.getByRole('heading', { name: 'Miguel Ortiz' }).waitFor();
  const index = page.getByRole('navigation', { name: 'Profile sections' });
  await index.getByRole('button').first().waitFor();
  const labels = await index.locator('.index-text strong').allInnerTexts();
  assert.deepEqual(labels.slice(0, 8), [
    'Contact', 'DMV license', 'TLC license', 'Other licenses', 'Tax information', 'Service areas', 'Vehicles', 'Insurance Info',
  ]);
  assert.equal(await page.locator('#profile-dmv .document-card').count(), 1);
  await page.locator('#profile-tlc .document-card[data-document="users/demo-driver-2/tlc/tlc-license.pdf"]')
    .getByText('PDF document').waitFor();
  assert.deepEqual(await page.locator('#profile-fleet .item-title').allInnerTexts(), ['Vehicles 1', 'Vehicles 2']);
  assert.equal(await page.locator('#profile-general').getByText('Photo Upload Progress').count(), 0);

  await page.goto(`${backend.url}/index.html#/partners/driver/${partners.jordan}/jordan.blake%40partners.tessaro.test`);
  await page.getByText('This partner does not share its profile with your company.').waitFor();
  await page.getByRole('button', { name: 'Retry' }).waitFor();
});
