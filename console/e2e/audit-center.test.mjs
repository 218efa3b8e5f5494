// The audit center against the seeded backend (docs/seed.md): the operator's TLC trip records of
// every booking source, told apart by partner identity and filtered without a reload, the clean CSV
// read back strictly; the demo admin sees the placeholders and never reaches an `admin/` route.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { parse } from 'csv-parse/sync';
import { demo, launchBrowser, openConsole, startBackend } from './harness.mjs';

const operator = 'operator@korvane.test';

let backend;
let browser;
before(async () => {
  backend = await startBackend({ startMillis: 90_000 });
  browser = await launchBrowser();
});
after(async () => { await browser?.close(); await backend?.stop(); });

/** Signs in and opens the audit center, recording every company API path the page asks for. */
async function openAuditCenter(email) {
  const { context, page } = await openConsole(browser, backend, '#/login');
  const apiPaths = [];
  page.on('request', (request) => {
    const { pathname } = new URL(request.url());
    if (pathname.startsWith('/api/')) apiPaths.push(pathname.slice('/api/'.length));
  });
  await page.getByRole('heading', { name: 'Sign in to your workspace' }).waitFor();
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.desktop-shell').waitFor();
  await page.goto(`${backend.url}/index.html#/partners/audit-center`);
  await page.getByRole('heading', { name: 'Audit center', level: 1 }).waitFor();
  return { context, page, apiPaths };
}

/** The previous calendar month in the operator's zone, as the picker writes it. */
function previousMonth() {
  const [year, month] = new Intl.DateTimeFormat('en-CA', { timeZone: 'America/New_York', year: 'numeric', month: '2-digit' })
    .format(new Date()).split('-').map(Number);
  const first = new Date(Date.UTC(year, month - 2, 1));
  const last = new Date(Date.UTC(year, month - 1, 0));
  const short = (date) => date.toLocaleDateString('en-US', { timeZone: 'UTC', month: 'short', day: 'numeric', year: 'numeric' });
  const iso = (date) => date.toISOString().slice(0, 10);
  return { fromText: short(first), toText: short(last), from: iso(first), to: iso(last) };
}

const firstCells = (page) => page.locator('[data-testid="tlc-table"] tbody tr td:first-child').allInnerTexts();
const recordCount = async (page) => Number((await page.getByTestId('record-count').innerText()).replace(' records', ''));

test('operator: previous month by source and partner identity, the clean CSV read back strictly', async () => {
  const { context, page, apiPaths } = await openAuditCenter(operator);
  await page.getByTestId('tlc-records').waitFor();
  const apply = page.getByRole('button', { name: 'Apply filters' });
  await apply.waitFor();

  await page.getByRole('button', { name: 'Previous month', exact: true }).click();
  await apply.waitFor();
  const month = previousMonth();
  const range = page.getByTestId('audit-range');
  assert.match(await range.locator('[data-trigger="from"]').innerText(), new RegExp(month.fromText));
  assert.match(await range.locator('[data-trigger="to"]').innerText(), new RegExp(month.toText));
  await page.getByTestId('tlc-table').waitFor();
  const sources = new Set(await firstCells(page));
  assert.deepEqual([...sources].sort(), ['Commercial partners', 'Customer booking support', 'KORVANE']);

  // The seed's two partners share a company name: each is listed with its profile and owner.
  const labels = await page.getByTestId('partner-options').locator('label').allInnerTexts();
  const withIdentity = labels.map((label) => /^(.+) · profile \S{1,6} · owner \S{1,5}$/.exec(label.trim())).filter(Boolean);
  const names = withIdentity.map((match) => match[1]);
  assert.ok(names.some((name) => names.filter((other) => other === name).length >= 2), `same-name partners in ${labels.join(' | ')}`);

  const requestsBefore = apiPaths.length;
  const before = await recordCount(page);
  await page.getByLabel('Customer booking support', { exact: true }).uncheck();
  assert.ok(!(await firstCells(page)).includes('Customer booking support'));
  const after = await recordCount(page);
  assert.ok(after > 0 && after < before, `${after} of ${before} rows`);
  assert.equal(apiPaths.length, requestsBefore, 'unchecking a source does not reload');

  const downloading = page.waitForEvent('download');
  await page.getByRole('button', { name: 'Download clean TLC CSV' }).click();
  const download = await downloading;
  assert.equal(download.suggestedFilename(), `tlc-trip-records-clean-${month.from}-to-${month.to}.csv`);
  const text = await readFile(await download.path(), 'utf8');
  assert.equal(text.charCodeAt(0), 0xfeff);
  assert.doesNotMatch(text, /[^\r]\n|\r[^\n]/, 'every line ends in CRLF');
  const [header, ...rows] = parse(text, { bom: true, record_delimiter: '\r\n' });
  assert.equal(header.length, 26);
  assert.deepEqual([header[0], header[3], header[25]], ['dispatching_base_number', 'TLC_drivers_license_number', 'on_scene_time']);
  assert.equal(rows.length, after);
  assert.ok(rows.every((row) => row.length === 26));
  assert.ok(apiPaths.includes('admin/commercial-partner-reservations'));
  await context.close();
});

test('demo admin: placeholders in both areas and not one admin/ request', async () => {
  const { context, page, apiPaths } = await openAuditCenter(demo.admin);
  const placeholder = page.getByTestId('area-placeholder');
  await placeholder.getByRole('heading', { name: 'TLC materials' }).waitFor();
  assert.match(await placeholder.innerText(), /Document requirements and upload and review tools will be added here\./);
  await page.getByRole('button', { name: /Black car fund/ }).click();
  await placeholder.getByRole('heading', { name: 'Black car fund materials' }).waitFor();
  assert.equal(await page.getByTestId('tlc-records').count(), 0);
  // Give a stray load time to show itself.
  await page.waitForTimeout(500);
  assert.deepEqual(apiPaths.filter((path) => path.startsWith('admin/')), []);
  await context.close();
});
