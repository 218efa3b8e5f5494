// The reports studio and the TLC handoff against the seeded backend (docs/seed.md: the demo company's
// TLC trips of the four months before this one, the second of them with one trip lacking a driver licence;
// the operator's reservations of the three booking sources), and the strict TLC file validator on
// hand-made good and broken files.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { demo, launchBrowser, openConsole, startBackend } from './harness.mjs';
import { tlcHeader, validateTlcFile } from './support/tlc-validator.mjs';

const operatorEmail = 'operator@korvane.test';

// ---------------------------------------------------------------- the validator on its own

const goodRow = [
  'B09999', '03-05-2026', '14:07:00', '5123456', 'T123456C', 'B09999', 'Exact Address', '350 5th Ave, New York, NY', '-73.98570', '40.74840',
  '03-05-2026', '14:52:00', 'Airport', 'JFK', '', '', 'Y', 'N', 'N', '', '', '03-01-2026', '09:00:00', '', '03-05-2026', '14:00:00',
];
const file = (rows, { header = tlcHeader, eol = '\r\n', bom = '' } = {}) =>
  Buffer.from(bom + [header, ...rows].map((row) => row.map((cell) => (/[",\r\n]/.test(cell) ? `"${cell.replaceAll('"', '""')}"` : cell)).join(',')).join(eol) + eol);
const withCell = (label, value) => goodRow.map((cell, i) => (tlcHeader[i] === label ? value : cell));

describe('TLC file validator', () => {
  const name = 'B09999_20260301-20260331.csv';
  test('accepts a good file, quoted commas included, and checks the artifact', () => {
    const bytes = file([goodRow, withCell('pickup_location_name', 'Broadway, "and" W 42nd St')]);
    const sha256 = createHash('sha256').update(bytes).digest('hex');
    assert.deepEqual(validateTlcFile(name, bytes, { sha256, rows: 2 }).errors, []);
    assert.match(validateTlcFile(name, bytes, { sha256: '0'.repeat(64), rows: 3 }).errors.join('\n'), /2 rows, the submission says 3\nSHA-256/);
  });

  const cases = [
    ['a wrong name', 'B9999_20260301-20260331.csv', file([goodRow]), /file name/],
    ['a day that does not exist in the name', 'B09999_20260230-20260331.csv', file([goodRow]), /does not exist/],
    ['a byte-order mark', name, file([goodRow], { bom: '\uFEFF' }), /byte-order mark/],
    ['LF line ends', name, file([goodRow], { eol: '\n' }), /CRLF required/],
    ['a header out of order', name, file([goodRow], { header: [...tlcHeader.slice(1), tlcHeader[0]] }), /header/],
    ['25 fields', name, file([goodRow.slice(1)]), /25 fields/],
    ['a stray quote', name, Buffer.from(`${tlcHeader.join(',')}\r\n${goodRow.join(',').replace('Exact Address', 'Exact "Address')}\r\n`), /quote inside/],
    ['another base', name, file([withCell('dispatching_base_number', 'B01234')]), /not the file's base/],
    ['30 February', name, file([withCell('pickup_date', '02-30-2026')]), /pickup_date/],
    ['24:00:00', name, file([withCell('dropoff_time', '24:00:00')]), /dropoff_time/],
    ['drop-off before pickup', name, file([withCell('dropoff_time', '14:06:59')]), /before pickup/],
    ['four decimals', name, file([withCell('pickup_latitude', '40.7484')]), /pickup_latitude/],
    ['a latitude out of range', name, file([withCell('pickup_latitude', '91.00000')]), /pickup_latitude/],
    ['a flag of lower case', name, file([withCell('congestion_zone_flag', 'y')]), /congestion_zone_flag/],
    ['an unknown location type', name, file([withCell('dropoff_location_type', 'Address')]), /dropoff_location_type/],
    ['a licence with letters', name, file([withCell('TLC_drivers_license_number', '512345A')]), /digits only/],
    ['an empty licence', name, file([withCell('TLC_drivers_license_number', '')]), /digits only/],
    ['a plate with a space', name, file([withCell('license_plate', 'T12 3456C')]), /license_plate/],
    ['a lower-case plate', name, file([withCell('license_plate', 't123456c')]), /license_plate/],
  ];
  for (const [label, fileName, bytes, fault] of cases) {
    test(`refuses ${label}`, () => {
      assert.match(validateTlcFile(fileName, bytes).errors.join('\n'), fault);
    });
  }
});

// ---------------------------------------------------------------- in the console

describe('reports studio in the console', () => {
  let backend;
  let browser;
  before(async () => {
    backend = await startBackend();
    browser = await launchBrowser();
  });
  after(async () => { await browser?.close(); await backend?.stop(); });

  /** Year and month (1-12) of today in New York, moved by `delta` months. */
  function monthOf(delta) {
    const [year, month] = new Intl.DateTimeFormat('en-CA', { timeZone: 'America/New_York', year: 'numeric', month: '2-digit' })
      .format(new Date()).split('-').map(Number);
    const index = year * 12 + month - 1 + delta;
    const first = new Date(Date.UTC(Math.floor(index / 12), index % 12, 1));
    const last = new Date(Date.UTC(Math.floor(index / 12), index % 12 + 1, 0));
    return { first, last, iso: (date) => date.toISOString().slice(0, 10), compact: (date) => date.toISOString().slice(0, 10).replaceAll('-', '') };
  }

  async function openReports(email) {
    const { context, page } = await openConsole(browser, backend, '#/login');
    await page.getByRole('heading', { name: 'Sign in to your workspace' }).waitFor();
    await page.getByLabel('Email').fill(email);
    await page.getByLabel('Password').fill(demo.password);
    await page.getByRole('button', { name: 'Sign in' }).click();
    await page.locator('.desktop-shell').waitFor();
    await page.goto(`${backend.url}/index.html#/reports`);
    await idle(page);
    return { context, page };
  }

  const idle = (page) => page.getByTestId('reports-run').filter({ hasText: 'Run report' }).waitFor();

  async function pickMonth(page, month) {
    const label = (date) => date.toLocaleDateString('en-US', { weekday: 'long', month: 'long', day: 'numeric', year: 'numeric', timeZone: 'UTC' });
    const name = (date) => date.toLocaleDateString('en-US', { month: 'long', timeZone: 'UTC' });
    const dialog = page.getByRole('dialog');
    await page.getByTestId('reports-range').locator('[data-trigger="from"]').click();
    for (const date of [month.first, month.last]) {
      await dialog.getByLabel('Year', { exact: true }).selectOption(String(date.getUTCFullYear()));
      await dialog.getByLabel('Month', { exact: true }).selectOption({ label: name(date) });
      await dialog.getByRole('button', { name: label(date), exact: true }).click();
    }
    await page.getByTestId('reports-range-text').filter({ hasText: `${month.iso(month.first)} → ${month.iso(month.last)}` }).waitFor();
  }

  async function download(page, click) {
    const [file] = await Promise.all([page.waitForEvent('download'), click()]);
    return { name: file.suggestedFilename(), bytes: await readFile(await file.path()) };
  }

  test('demo admin: "Today" runs; a preset is saved, reloaded and loaded; the TLC preset keeps the dates; exports are named by the range', async () => {
    const { context, page } = await openReports(demo.admin);
    const adminRequests = [];
    page.on('request', (request) => { if (request.url().includes('/api/admin/')) adminRequests.push(request.url()); });
    assert.equal(await page.getByTestId('reports-date-preset').inputValue(), 'today');
    assert.equal(await page.getByTestId('reports-error').count(), 0);
    assert.equal(await page.getByTestId('reports-preset-select').locator('option', { hasText: 'Black car fund audit' }).count(), 0);

    await page.getByTestId('reports-preset-name').fill('Month by client');
    await page.getByTestId('reports-save-new').click();
    await page.getByTestId('reports-success').filter({ hasText: 'Report preset save queued for synchronization.' }).waitFor();
    await page.reload();
    await idle(page);
    const select = page.getByTestId('reports-preset-select');
    await select.locator('option', { hasText: 'Month by client' }).waitFor({ state: 'attached' });
    await select.selectOption({ label: 'Month by client' });
    await idle(page);
    assert.equal(await page.getByTestId('reports-preset-name').inputValue(), 'Month by client');

    const month = monthOf(-1);
    await pickMonth(page, month);
    assert.equal(await page.getByTestId('reports-date-preset').inputValue(), 'custom');
    await select.selectOption({ label: 'TLC Trip Records' });
    await idle(page);
    assert.equal((await page.getByTestId('reports-range-text').textContent()).trim(), `${month.iso(month.first)} → ${month.iso(month.last)}`);
    assert.equal(await page.getByTestId('reports-selected-columns').locator('li').count(), 26);
    await page.getByTestId('reports-row').first().waitFor();

    const range = `${month.compact(month.first)}-${month.compact(month.last)}`;
    const csv = await download(page, () => page.getByRole('button', { name: 'Visible CSV' }).click());
    assert.equal(csv.name, `tlc-trip-records-${range}.csv`);
    assert.equal(csv.bytes.toString('utf8').split('\n')[0].replace(/^\uFEFF/, '').split(',').length, 26);
    const pdf = await download(page, () => page.getByTestId('reports-pdf').click());
    assert.equal(pdf.name, `tlc-trip-records-${range}.pdf`);
    assert.equal(pdf.bytes.subarray(0, 5).toString(), '%PDF-');
    await page.getByTestId('reports-success').filter({ hasText: `PDF download started: tlc-trip-records-${range}.pdf. Check your downloads folder.` }).waitFor();
    assert.deepEqual(adminRequests, [], 'a company that is not the operator sends no admin/ request');
    await context.close();
  });

  test('"TLC CSV": a clean month passes the validator; the month with the broken trip is blocked by the preflight', async () => {
    const { context, page } = await openReports(demo.admin);
    await page.getByTestId('reports-preset-select').selectOption({ label: 'TLC Trip Records' });
    await idle(page);
    await pickMonth(page, monthOf(-1));
    const official = await download(page, () => page.getByTestId('reports-tlc-csv').click());
    const checked = validateTlcFile(official.name, official.bytes);
    assert.deepEqual(checked.errors, []);
    assert.ok(checked.rows > 0, 'the clean month has trips');

    await pickMonth(page, monthOf(-2));
    await page.getByTestId('reports-tlc-csv').click();
    const banner = page.getByTestId('reports-error');
    await banner.waitFor();
    assert.match((await banner.locator('span').textContent()).trim(), /^Preflight blocked 1 trip\(s\)\. \S+: .+$/);
    await context.close();
  });

  test('Prepare → download exactly the fingerprinted CSV → record the handoff → immutable and listed', async () => {
    const { context, page } = await openReports(demo.admin);
    await page.getByTestId('reports-preset-select').selectOption({ label: 'TLC Trip Records' });
    await idle(page);
    const month = monthOf(-4);
    await pickMonth(page, month);
    await page.getByTestId('reports-prepare').click();
    const dialog = page.getByTestId('tlc-handoff');
    await dialog.waitFor();
    assert.equal((await dialog.getByTestId('tlc-period').textContent()).trim(), `${month.iso(month.first)} to ${month.iso(month.last)}`);
    assert.ok(await dialog.getByTestId('tlc-prepare-none').isDisabled());
    await dialog.getByTestId('tlc-base').fill('b09999');
    await dialog.getByTestId('tlc-prepare-trips').click();
    await dialog.getByTestId('tlc-handoff-success').filter({ hasText: 'TLC handoff prepared. No information was transmitted to TLC.' }).waitFor();
    assert.equal((await dialog.getByTestId('tlc-status').textContent()).trim(), 'Prepared');
    const sha = (await dialog.getByTestId('tlc-sha').textContent()).trim();
    const [, shownName, shownRows] = /^(\S+) · (\d+) rows$/.exec((await dialog.getByTestId('tlc-file').textContent()).trim());
    const rows = Number(shownRows);

    const prepared = await download(page, () => dialog.getByTestId('tlc-download').click());
    // The server names the file by the period's dates in the base's zone; the download keeps that name.
    assert.equal(prepared.name, shownName);
    assert.match(prepared.name, new RegExp(`^B09999_${month.compact(month.first)}-\\d{8}\\.csv$`));
    assert.deepEqual(validateTlcFile(prepared.name, prepared.bytes, { sha256: sha, rows }).errors, []);

    await dialog.getByTestId('tlc-submitter').fill('Dana Whitfield');
    await dialog.getByTestId('tlc-reference').fill('TLCUP-E2E-0042');
    assert.ok(await dialog.getByTestId('tlc-record').isDisabled());
    await dialog.getByTestId('tlc-uploaded').check();
    await dialog.getByTestId('tlc-affirmed').check();
    await dialog.getByTestId('tlc-record').click();
    await dialog.getByTestId('tlc-handoff-success').filter({ hasText: 'External TLC handoff recorded as self-reported evidence.' }).waitFor();
    assert.match(await dialog.getByTestId('tlc-recorded').textContent(),
      /External handoff recorded\s*This self-reported record is immutable and does not independently prove TLC acceptance\./);
    const entry = dialog.getByTestId('tlc-recent-entry').first();
    assert.match((await entry.textContent()).replace(/\s+/g, ' ').trim(), new RegExp(`^B09999 · ${month.iso(month.first)} to \\d{4}-\\d{2}-\\d{2} ?Handoff Recorded$`));
    await context.close();
  });

  test('operator: "Black car fund audit" is listed; "Bookers" with one booker keeps only its rows', async () => {
    const { context, page } = await openReports(operatorEmail);
    await page.getByTestId('reports-preset-select').locator('option', { hasText: 'Black car fund audit' }).waitFor({ state: 'attached' });
    const month = monthOf(-1);
    await pickMonth(page, month);
    // What the server answered for the range, to know which rows belong to which booker.
    const [answer] = await Promise.all([
      page.waitForResponse((response) => response.url().includes('/admin/commercial-partner-reservations')),
      page.getByTestId('reports-run').click(),
    ]);
    const { reservations } = await answer.json();
    await idle(page);
    const booked = reservations.filter((r) => r.commercialPartnerMirror?.sourceType === 'driver_owned_customer' || r.autoBookingRequest);
    const loaded = Number(await page.locator('[data-figure="loaded"]').textContent());
    assert.equal(loaded, reservations.length);
    assert.ok(booked.length >= 2, 'the month holds booker reservations');

    await page.getByTestId('reports-source').selectOption('driver_owned_customer');
    await page.locator('[data-figure="filtered"]').filter({ hasText: new RegExp(`^${booked.length}$`) }).waitFor();
    const entities = page.getByTestId('reports-entities');
    const options = await entities.locator('option').evaluateAll((list) => list.map((option) => option.value));
    const chosen = options.find((id) => booked.some((r) => r.commercialPartnerMirror?.bookerUid === id));
    await entities.selectOption([chosen]);
    const own = booked.filter((r) => r.commercialPartnerMirror?.bookerUid === chosen);
    await page.locator('[data-figure="filtered"]').filter({ hasText: new RegExp(`^${own.length}$`) }).waitFor();
    assert.ok(own.length < booked.length);
    const shown = await page.getByTestId('reports-row').locator('td:first-child').allTextContents();
    assert.deepEqual(shown.map((text) => text.trim()).sort(), own.map((r) => String(r.readableId)).sort());
    await context.close();
  });
});
