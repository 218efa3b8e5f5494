// The reservation detail's mail and trip-log journeys against the seeded backend with its test
// hooks: a notification sent from the Emails tab lands in the delivery history and in the outbox,
// and a driver-app job log written through the test hook appears in the trip log without a reload.
// Needs the backend's mail routes (reservations/{id}/mails, email-notifications, preview, send) and
// its job-log test hook (`jobLogHook` below).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdir } from 'node:fs/promises';
import path from 'node:path';
import { demo, launchBrowser, openConsole, startBackend } from './harness.mjs';

/** The driver-app event hook: writes a job-log document and a "locations" change-feed entry. */
const jobLogHook = '/api/test-hooks/job-logs';

let backend;
let browser;
let session;

async function call(method, address, body) {
  const response = await fetch(`${backend.url}${address}`, {
    method,
    headers: { Authorization: `Bearer ${session.idToken}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, body: text ? JSON.parse(text) : null };
}

/** Files under every folder named "outbox" in the backend's data folder. */
async function outboxFiles(folder = backend.dataDir, inside = false) {
  let count = 0;
  for (const entry of await readdir(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) count += await outboxFiles(full, inside || entry.name === 'outbox');
    else if (inside) count += 1;
  }
  return count;
}

async function mailsOf(id) {
  const answer = await call('GET', `/api/reservations/${id}/mails`);
  assert.equal(answer.status, 200, 'the mail history route answers');
  return answer.body.mails ?? answer.body.items ?? answer.body;
}

before(async () => {
  backend = await startBackend({ extraArgs: ['--test-hooks'] });
  browser = await launchBrowser();
  const signIn = await fetch(`${backend.url}/auth/v1/sign-in`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ email: demo.admin, password: demo.password }),
  });
  session = await signIn.json();
});
after(async () => { await browser?.close(); await backend?.stop(); });

async function openDetail(address) {
  const { context, page } = await openConsole(browser, backend, '#/login');
  await page.getByLabel('Email').fill(demo.admin);
  await page.getByLabel('Password').fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.desktop-shell').waitFor();
  await page.goto(`${backend.url}/index.html#/reservations/${address}`);
  await page.locator('.summary').waitFor();
  return { context, page };
}

test('sending a notification adds its mails to the delivery history and the outbox', async () => {
  const before = await mailsOf('res-1042');
  const outboxBefore = await outboxFiles();
  const { context, page } = await openDetail('res-1042?tab=messages');
  const history = page.getByRole('region', { name: 'Delivery history' });
  await history.locator('.count', { hasText: String(before.length) }).waitFor();

  await page.getByRole('region', { name: 'Email actions' }).getByRole('button', { name: /^Preview:/ }).first().click();
  const dialog = page.getByRole('dialog');
  await dialog.getByText('Confirm recipients and review the API-rendered content.').waitFor();
  const frame = dialog.locator('iframe[title="Email notification preview"]');
  await frame.waitFor();
  assert.equal(await frame.getAttribute('sandbox'), 'allow-same-origin');
  const send = dialog.getByRole('button', { name: /^Send \d+ emails?$/ });
  await send.waitFor();
  const n = Number(/\d+/.exec(await send.textContent())[0]);
  assert.ok(n > 0);
  await send.click();
  await page.getByText(`${n} email${n === 1 ? '' : 's'} queued correctly.`).waitFor();
  await dialog.waitFor({ state: 'hidden' });
  await history.locator('.count', { hasText: String(before.length + n) }).waitFor();
  await page.getByRole('tab', { name: new RegExp(`^Emails\\s*${before.length + n}$`) }).waitFor();
  assert.equal((await mailsOf('res-1042')).length, before.length + n);
  assert.ok(await outboxFiles() >= outboxBefore + n, 'the queued mails are in the outbox');
  await context.close();
});

test('a job log reported by the driver app appears in the open trip log', async () => {
  const { context, page } = await openDetail('res-1042?tab=logs');
  const log = page.getByRole('region', { name: 'Trip activity' });
  const events = Number(/Events: (\d+)/.exec(await log.locator('.trip-summary').textContent())[1]);
  const hooked = await call('POST', jobLogHook, {
    reservationId: 'res-1042', tripStatus: 'ppoEFhV1VL98AQhUBInf', lat: 40.7484, lng: -73.9857, note: 'At the lobby',
  });
  assert.ok(hooked.status >= 200 && hooked.status < 300, `the job-log hook answers (${hooked.status})`);
  await log.getByText(`Events: ${events + 1}`).waitFor();
  await log.getByText('Latest: On location').waitFor();
  await log.locator('tr.trip-row', { hasText: 'On location' }).last().waitFor();
  await page.getByRole('tab', { name: new RegExp(`^Job logs\\s*${events + 1}$`) }).waitFor();
  await context.close();
});
