// The reservations list against the seeded backend: day groups, the debounced pickers, the
// cancel path of the status editor, bulk delete refused for a paid trip, the column
// arrangement kept over a reload and the browser download of the CSV export.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { demo, launchBrowser, openConsole, startBackend } from './harness.mjs';

let backend;
let browser;
before(async () => {
  backend = await startBackend();
  browser = await launchBrowser();
});
after(async () => { await browser?.close(); await backend?.stop(); });

async function signIn(page) {
  await page.getByRole('heading', { name: 'Sign in to your workspace' }).waitFor();
  await page.getByLabel('Email').fill(demo.admin);
  await page.getByLabel('Password').fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.desktop-shell').waitFor();
}

/** A signed-in page on the list, its first rows shown. */
async function openList() {
  const { context, page } = await openConsole(browser, backend, '#/login');
  await signIn(page);
  await page.goto(`${backend.url}/index.html#/reservations`);
  await page.locator('.reservation-row').first().waitFor();
  return { context, page };
}

function filterRequests(page) {
  const seen = [];
  page.on('request', (request) => {
    if (request.url().includes('/api/reservations/filter')) seen.push(new URL(request.url()).searchParams);
  });
  return seen;
}

/** All-time, narrowed by a search text, waiting for the answer. */
async function showAllTime(page, search) {
  await page.getByLabel('Date range', { exact: true }).selectOption('all-time');
  const answered = page.waitForResponse((response) => response.url().includes('/api/reservations/filter') && response.url().includes(`search=${search}`));
  await page.getByLabel('Search reservations').fill(search);
  await page.getByLabel('Search reservations').press('Enter');
  await answered;
}

test('upcoming reservations come grouped by pickup day, each group counting its rows', async () => {
  const { context, page } = await openList();
  const cells = await page.evaluate(() => [...document.querySelectorAll('.day-group, .reservation-row')].map((row) => (
    row.classList.contains('day-group')
      ? { heading: row.querySelector('.day-heading').textContent.trim(), count: row.querySelector('.day-count').textContent.trim() }
      : { date: row.querySelector('[data-column="reservation"] .line')?.textContent.trim() ?? '' }
  )));
  assert.ok(cells[0].heading, 'the first row is preceded by its day');
  const groups = [];
  for (const cell of cells) {
    if (cell.heading) groups.push({ ...cell, rows: [] });
    else groups.at(-1).rows.push(cell.date);
  }
  assert.ok(groups.length >= 2, 'a page of 25 upcoming trips spans several days');
  const headings = new Set();
  for (const group of groups) {
    assert.ok(!headings.has(group.heading), `${group.heading} heads one group only`);
    headings.add(group.heading);
    assert.equal(group.count, `${group.rows.length} reservation${group.rows.length === 1 ? '' : 's'}`);
    for (const date of group.rows) assert.ok(group.heading.endsWith(date), `${date} is under ${group.heading}`);
  }
  assert.equal(await page.locator('.reservation-row').count(), 25);
  await context.close();
});

test('three payment-status changes within 120 ms send one request, with the status under both keys', async () => {
  const { context, page } = await openList();
  const requests = filterRequests(page);
  const chosen = await page.evaluate(() => {
    const select = [...document.querySelectorAll('select')].find((element) => element.options[0]?.text === 'All payment statuses');
    const values = [...select.options].slice(1, 4).map((option) => option.value);
    for (const value of values) {
      select.value = value;
      select.dispatchEvent(new Event('change'));
    }
    return values.at(-1);
  });
  await page.waitForTimeout(800);
  assert.equal(requests.length, 1);
  assert.equal(requests[0].get('paymentStatus'), chosen);
  assert.equal(requests[0].get('.paymentStatus'), chosen);
  assert.ok(requests[0].get('fromDate') && requests[0].get('toDate'), 'the upcoming range is sent');
  await context.close();
});

test('choosing Cancelled in the status editor cancels through the cancel endpoint and the row shows it', async () => {
  const { context, page } = await openList();
  await showAllTime(page, '1042');
  const row = page.locator('.reservation-row[data-reservation="res-1042"]');
  await row.getByRole('button', { name: 'Change reservation status' }).click();
  const dialog = page.getByRole('dialog', { name: 'Change reservation status' });
  await dialog.getByRole('combobox').selectOption({ label: 'Cancelled' });
  const cancelled = page.waitForRequest((request) => request.method() === 'PATCH' && /\/api\/widget\/.+\/reservations\/res-1042\/cancel$/.test(request.url()));
  let updates = 0;
  page.on('request', (request) => { if (request.url().includes('/api/reservation/update/')) updates += 1; });
  await dialog.getByRole('button', { name: 'Cancel reservation' }).click();
  await cancelled;
  await row.locator('[data-column="statuses"] .status-chip', { hasText: 'Cancelled' }).waitFor();
  // Reloaded from the backend, the row still reads Cancelled.
  await page.reload();
  await page.locator('.reservation-row[data-reservation="res-1042"] [data-column="statuses"] .status-chip', { hasText: 'Cancelled' }).waitFor();
  assert.equal(updates, 0, 'a cancellation never goes through the update endpoint');
  await context.close();
});

test('bulk delete with a paid reservation names it and keeps it selected', async () => {
  const { context, page } = await openList();
  await showAllTime(page, '104');
  await page.getByLabel('Select reservation 1043').check();
  await page.getByLabel('Select reservation 1046').check();
  await page.getByText('2 selected').waitFor();
  await page.getByRole('button', { name: 'Delete permanently' }).click();
  const dialog = page.getByRole('alertdialog', { name: 'Delete selected reservations permanently?' });
  await dialog.getByText('Reservation IDs').waitFor();
  assert.deepEqual(await dialog.locator('li').allTextContents(), ['#1043', '#1046']);
  await dialog.getByRole('button', { name: 'Delete 2 reservations' }).click();
  await page.getByRole('alert').filter({
    hasText: 'Could not delete reservations 1043. Check their payment status and permissions, then retry.',
  }).waitFor();
  await page.locator('.reservation-row[data-reservation="res-1046"]').waitFor({ state: 'detached' });
  assert.equal(await page.getByLabel('Select reservation 1043').isChecked(), true);
  await page.getByText('1 selected').waitFor();
  await context.close();
});

test('a reordered and widened column set survives a reload', async () => {
  const { context, page } = await openList();
  await page.getByRole('button', { name: 'Columns' }).click();
  const chooser = page.getByRole('dialog', { name: 'Reservation columns' });
  await chooser.locator('[data-column="driver"]').getByRole('checkbox').check();
  await chooser.locator('[data-column="driver"]').dragTo(chooser.locator('[data-column="reservation"]'));
  await chooser.locator('[data-column="id"]').getByRole('button', { name: 'Move right' }).click();
  const headers = () => page.locator('.grid-row.header [data-column]').evaluateAll((cells) => cells.map((cell) => cell.dataset.column));
  const arranged = await headers();
  assert.deepEqual(arranged.slice(0, 3), ['driver', 'id', 'reservation']);
  await page.reload();
  await page.locator('.reservation-row').first().waitFor();
  assert.deepEqual(await headers(), arranged);
  await context.close();
});

test('Export downloads the shown rows as a CSV in the browser', async () => {
  const { context, page } = await openList();
  const downloading = page.waitForEvent('download');
  await page.getByRole('button', { name: 'Export' }).click();
  const download = await downloading;
  const today = await page.evaluate(() => {
    const now = new Date();
    return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
  });
  const name = `tessaro-reservations-${today}.csv`;
  assert.equal(download.suggestedFilename(), name);
  const text = await readFile(await download.path(), 'utf8');
  assert.ok(text.startsWith('\uFEFF"Reservation","Pickup date","Pickup","Drop-off","Passenger","Status","Total"\r\n'));
  assert.equal(text.split('\r\n').length, 26, 'header and the 25 shown rows');
  assert.ok(!text.endsWith('\r\n'));
  await page.getByRole('status').filter({ hasText: `${name} downloaded.` }).waitFor();
  await context.close();
});
