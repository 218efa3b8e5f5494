// The Income screen against the seeded backend: the fixture profiles' month figures (docs/seed.md),
// a second currency and its note, a client filter summarised without a request, a 90-day range drawn
// as 30 groups, and the CSV download read back by a CSV parser.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { parse } from 'csv-parse/sync';
import { demo, launchBrowser, openConsole, startBackend } from './harness.mjs';

let backend;
let browser;
before(async () => {
  backend = await startBackend();
  browser = await launchBrowser();
});
after(async () => { await browser?.close(); await backend?.stop(); });

async function openIncome() {
  const { context, page } = await openConsole(browser, backend, '#/login');
  await page.getByRole('heading', { name: 'Sign in to your workspace' }).waitFor();
  await page.getByLabel('Email').fill(demo.admin);
  await page.getByLabel('Password').fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.desktop-shell').waitFor();
  await page.goto(`${backend.url}/index.html#/income`);
  await page.getByTestId('income-apply').filter({ hasText: 'Apply' }).waitFor();
  return { context, page };
}

async function applyProfile(page, profileId) {
  await page.getByTestId('income-profile').selectOption(profileId);
  await page.getByTestId('income-apply').click();
  await page.getByTestId('income-apply').filter({ hasText: 'Apply' }).waitFor();
}

const figures = (page) => page.evaluate(() => Object.fromEntries(
  [...document.querySelectorAll('[data-figure]')].map((card) => [card.dataset.figure, `${card.querySelector('strong').textContent.trim()} / ${card.querySelector('small').textContent.trim()}`]),
));

async function waitForFigure(page, name, text) {
  await page.locator(`[data-figure="${name}"] strong`).filter({ hasText: text }).waitFor();
}

test('"This month" of each fixture profile shows the seeded figures, one currency at a time', async () => {
  const { context, page } = await openIncome();
  await applyProfile(page, 'cp-income-usd');
  await waitForFigure(page, 'booked', '$668.50');
  assert.deepEqual(await figures(page), {
    booked: '$668.50 / 8 active reservations',
    net: '$195.00 / 29.2% of booked revenue',
    outstanding: '$498.50 / Remaining reservation balance',
    refunded: '$180.00 / Returned payment amount',
    driver: '$130.00 / Scheduled driver compensation',
    margin: '$358.50 / Booked less refunds and driver costs',
  });
  assert.equal(await page.getByTestId('income-row').count(), 8);
  assert.equal(await page.getByTestId('income-note').count(), 0);

  await applyProfile(page, 'cp-income-eur');
  await waitForFigure(page, 'booked', '$70.00');
  assert.equal((await page.getByTestId('income-note').textContent()).trim(), 'Additional currencies are kept separate: EUR.');
  await page.getByTestId('income-currency').selectOption('EUR');
  await waitForFigure(page, 'booked', '€200.00');
  assert.deepEqual(await figures(page), {
    booked: '€200.00 / 2 active reservations',
    net: '€140.00 / 70.0% of booked revenue',
    outstanding: '€60.00 / Remaining reservation balance',
    refunded: '€0.00 / Returned payment amount',
    driver: '€40.00 / Scheduled driver compensation',
    margin: '€160.00 / Booked less refunds and driver costs',
  });
  assert.equal((await page.getByTestId('income-note').textContent()).trim(), 'Additional currencies are kept separate: USD.');
  await context.close();
});

test('picking a client re-summarises the loaded reservations without a request', async () => {
  const { context, page } = await openIncome();
  await applyProfile(page, 'cp-income-usd');
  await waitForFigure(page, 'booked', '$668.50');
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  await page.getByTestId('income-clients').getByRole('button', { name: /All clients|Clients/ }).first().click();
  await page.getByRole('option', { name: /Ava Thompson/ }).click();
  await waitForFigure(page, 'booked', '$250.00');
  assert.match(await page.locator('[data-figure="booked"] small').textContent(), /3 active reservations/);
  assert.deepEqual(await page.getByTestId('income-row').locator('td:first-child strong').allTextContents(), ['#9001', '#9005', '#9007']);
  assert.deepEqual(requests, []);
  await context.close();
});

test('a 90-day custom range draws 30 groups of 3 days', async () => {
  const { context, page } = await openIncome();
  const now = new Date();
  const first = new Date(Date.UTC(now.getFullYear(), now.getMonth() - 2, 1));
  const last = new Date(first.getTime() + 89 * 86_400_000);
  const label = (date) => date.toLocaleDateString('en-US', { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric', timeZone: 'UTC' });
  const month = (date) => date.toLocaleDateString('en-US', { month: 'long', timeZone: 'UTC' });
  const dialog = page.getByRole('dialog');
  await page.locator('[data-trigger="from"]').click();
  await dialog.getByLabel('Year', { exact: true }).selectOption(String(first.getUTCFullYear()));
  await dialog.getByLabel('Month', { exact: true }).selectOption({ label: month(first) });
  await dialog.getByRole('button', { name: label(first), exact: true }).click();
  await dialog.getByLabel('Year', { exact: true }).selectOption(String(last.getUTCFullYear()));
  await dialog.getByLabel('Month', { exact: true }).selectOption({ label: month(last) });
  await dialog.getByRole('button', { name: label(last), exact: true }).click();
  assert.equal(await page.getByTestId('income-preset').inputValue(), 'custom');
  await page.getByTestId('income-apply').click();
  await page.getByTestId('income-apply').filter({ hasText: 'Apply' }).waitFor();
  await page.getByTestId('trend-group').first().waitFor();
  assert.equal(await page.getByTestId('trend-group').count(), 30);
  await context.close();
});

test('"Export CSV" downloads the shown rows under the period\'s name', async () => {
  const { context, page } = await openIncome();
  await applyProfile(page, 'cp-income-usd');
  await waitForFigure(page, 'booked', '$668.50');
  const shown = await page.getByTestId('income-row').evaluateAll((rows) => rows.map((row) => {
    const cells = [...row.querySelectorAll('td')].map((cell) => cell.textContent.trim());
    return [row.querySelector('td strong').textContent.trim().replace(/^#/, ''), cells[2], cells[3], cells[4], cells[5]];
  }));
  const downloading = page.waitForEvent('download');
  await page.getByTestId('income-export').click();
  const download = await downloading;
  const pad = (n) => String(n).padStart(2, '0');
  const now = new Date();
  const lastDay = new Date(now.getFullYear(), now.getMonth() + 1, 0).getDate();
  const month = `${now.getFullYear()}-${pad(now.getMonth() + 1)}`;
  assert.equal(download.suggestedFilename(), `tessaro-income-${month}-01-${month}-${lastDay}-USD.csv`);
  const text = await readFile(await download.path(), 'utf8');
  assert.notEqual(text.charCodeAt(0), 0xfeff);
  const [header, ...rows] = parse(text);
  assert.deepEqual(header, ['Reservation', 'Pickup', 'Client', 'Company', 'Status', 'Currency', 'Booked', 'Collected', 'Refunded',
    'Outstanding', 'Driver cost', 'Projected margin', 'Transactions']);
  const money = (amount) => `$${Number(amount).toFixed(2)}`.replace('$-', '-$');
  assert.deepEqual(rows.map((r) => [r[0], r[2], r[3], r[4], money(r[6])]), shown);
  assert.deepEqual(rows.find((r) => r[0] === '9005').slice(6), ['80', '80', '80', '80', '50', '-50', '2']);
  await context.close();
});
