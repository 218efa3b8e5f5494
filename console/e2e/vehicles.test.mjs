// Vehicle editors in the browser against the seeded backend: the fleet stepper's checks, document
// replacement and its clean-up, drops, the gallery, deletion with its storage clean-up, and the preview.
// Files are made by the test itself.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { demo, launchBrowser, openConsole, startBackend } from './harness.mjs';

let backend;
let browser;
let page;
let auth;
const owner = demo.admin;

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
  return answer.status === 200 ? ((await answer.json()).data ?? null) : null;
}

/** The seed writes addresses for the default port; the same object at this run's backend. */
const here = (address) => address.replace(/^https?:\/\/[^/]+/, backend.url);
const status = async (address) => (await fetch(here(address))).status;

async function listed(folder) {
  const answer = await fetch(`${backend.url}/storage/v1/list?prefix=${encodeURIComponent(folder)}`, {
    headers: { Authorization: `Bearer ${auth.token}` },
  });
  return (await answer.json()).items.map((i) => i.path);
}

async function until(check, what) {
  for (let i = 0; i < 100; i += 1) {
    if (await check()) return;
    await page.waitForTimeout(100);
  }
  assert.fail(`timed out waiting for ${what}`);
}

const pdf = (name) => ({ name, mimeType: 'application/pdf', buffer: Buffer.from(`%PDF-1.4\n% ${name}\n%%EOF\n`) });
// A 1 × 1 PNG.
const png = (name) => ({
  name,
  mimeType: 'image/png',
  buffer: Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64'),
});

/** Opens a stored vehicle and waits until its own record fills the editor. */
async function openVehicle(id, name) {
  await go(`#/resources/fleet/${id}`);
  await page.waitForFunction((expected) => document.querySelector('.fleet-editor input')?.value === expected, name);
}

const step = (label) => page.locator('.stepper button', { hasText: label });
const card = (label) => page.locator('article.card', { has: page.getByRole('heading', { name: label, exact: true }) });

test('4 passengers on a 3-passenger vehicle type stop the save on the General step', async () => {
  await go('#/resources/fleet/new');
  await page.getByLabel('Vehicle name *').fill('Capacity Check');
  await page.locator('select option', { hasText: 'Executive Sedan' }).waitFor({ state: 'attached' });
  await page.getByLabel('Vehicle type *').selectOption({ label: 'Executive Sedan' });
  await page.getByLabel('Passengers *').fill('4');
  await page.getByLabel('Luggage *').fill('2');
  await step('Main info').click();
  for (const [label, value] of [['Plate', 'T9'], ['Brand', 'Lincoln'], ['Model', 'Navigator'], ['Year', '2024'], ['Color', 'Black']]) {
    await page.getByLabel(`${label} *`).fill(value);
  }
  await page.getByRole('button', { name: 'Save' }).click();
  await page.getByRole('alert').filter({ hasText: 'Passengers must be between 1 and 3.' }).waitFor();
  await page.getByRole('heading', { name: 'General', level: 2 }).waitFor();
  assert.match(await page.url(), /fleet\/new$/);
});

test('a new vehicle: an expiration alone asks for its attachment; untouched documents save without files', async () => {
  await go('#/resources/fleet/new');
  await page.getByLabel('Vehicle name *').fill('Coach 2.0');
  await page.locator('select option', { hasText: 'Executive Sedan' }).waitFor({ state: 'attached' });
  await page.getByLabel('Vehicle type *').selectOption({ label: 'Executive Sedan' });
  await page.getByLabel('Passengers *').fill('2');
  await page.getByLabel('Luggage *').fill('2');
  await step('Main info').click();
  for (const [label, value] of [['Plate', 'T8'], ['Brand', 'Lincoln'], ['Model', 'Navigator'], ['Year', '2024'], ['Color', 'Black']]) {
    await page.getByLabel(`${label} *`).fill(value);
  }
  await step('Documents').click();
  const registration = card('Registration');
  await registration.locator('.dp-trigger').click();
  await page.getByRole('button', { name: 'Today' }).click();
  await page.getByRole('button', { name: 'Set date' }).click();
  await registration.getByText('1 issue').waitFor();
  await page.getByRole('button', { name: 'Save' }).click();
  await page.getByRole('alert').filter({ hasText: '1 vehicle issues must be corrected before saving.' }).waitFor();
  await registration.getByText('Registration attachment is required.').waitFor();

  await registration.getByRole('button', { name: 'Clear expiration date' }).click();
  await registration.getByText('Complete').waitFor();
  await page.getByRole('button', { name: 'Save' }).click();
  await page.waitForURL(/#\/resources\/fleet$/);
  // The id keeps no dots: files and record share one folder name.
  await until(async () => (await fetch(`${backend.url}/db/v1/query`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${auth.token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ collection: `users/${auth.uid}/fleet` }),
  }).then((r) => r.json())).docs.some((d) => /^Coach-2-0-[a-z0-9]{8}$/.test(d.id) && d.data.pictures.length === 0), 'the new vehicle');
});

test('a new vehicle named with a dot keeps its pictures in the folder of its record', async () => {
  await go('#/resources/fleet/new');
  await page.getByLabel('Vehicle name *').fill('Van 3.5');
  await page.locator('select option', { hasText: 'Executive Sedan' }).waitFor({ state: 'attached' });
  await page.getByLabel('Vehicle type *').selectOption({ label: 'Executive Sedan' });
  await page.getByLabel('Passengers *').fill('3');
  await page.getByLabel('Luggage *').fill('3');
  await step('Main info').click();
  for (const [label, value] of [['Plate', 'T7'], ['Brand', 'Ford'], ['Model', 'Transit'], ['Year', '2023'], ['Color', 'White']]) {
    await page.getByLabel(`${label} *`).fill(value);
  }
  await step('Pictures').click();
  await page.locator('input[type=file][aria-label="Add images"]').setInputFiles([png('van front.png')]);
  await page.getByText('New image').waitFor();
  await page.getByRole('button', { name: 'Save' }).click();
  await page.waitForURL(/#\/resources\/fleet$/);
  let created;
  await until(async () => {
    const answer = await fetch(`${backend.url}/db/v1/query`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${auth.token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ collection: `users/${auth.uid}/fleet` }),
    });
    created = (await answer.json()).docs.find((d) => d.data.name === 'Van 3.5');
    return !!created;
  }, 'the new vehicle');
  assert.match(created.id, /^Van-3-5-[a-z0-9]{8}$/);
  assert.equal(created.data.pictures.length, 1);
  assert.ok(created.data.pictures[0].includes(`fleet%2F${created.id}%2Fpictures%2F`), created.data.pictures[0]);
  assert.equal((await listed(`users/${owner}/fleet/${created.id}`)).length, 1);
});

test('the preview shows a PDF frame titled by its name, and an image', async () => {
  await openVehicle('veh-demo-coach', 'Demo Coach');
  await step('Documents').click();
  await card('Registration').getByRole('button', { name: 'Preview PDF' }).click();
  const frame = page.locator('iframe[title="Preview of registration.pdf"]');
  await frame.waitFor();
  assert.match(await frame.getAttribute('src'), /\/storage\/v1\/o\/users%2Fadmin%40demo\.tessaro\.test%2Ffleet%2Fveh-demo-coach%2Fdocuments%2Fregistration%2F.*alt=media/);
  assert.equal(await page.getByRole('link', { name: 'Open original' }).getAttribute('target'), '_blank');
  await page.getByRole('button', { name: 'Close' }).last().click();
  await step('Other special licenses').click();
  await page.locator('article.card', { hasText: 'Special license 2' }).getByRole('button', { name: 'Preview image' }).click();
  await page.getByRole('img', { name: 'port.png' }).waitFor();
  await page.getByText('Image attachment preview').waitFor();
  await page.keyboard.press('Escape');
});

test('two files dropped on a document card keep the first, with the one-file message', async () => {
  await openVehicle('veh-demo-incomplete', 'Incomplete Sedan');
  await step('Documents').click();
  const tlc = card('TLC window sticker');
  const transfer = await page.evaluateHandle(() => {
    const t = new DataTransfer();
    t.items.add(new File(['%PDF-1.4'], 'first.pdf', { type: 'application/pdf' }));
    t.items.add(new File(['%PDF-1.4'], 'second.pdf', { type: 'application/pdf' }));
    return t;
  });
  await tlc.dispatchEvent('dragenter', { dataTransfer: transfer });
  await tlc.getByText('Drop document here').waitFor();
  await tlc.dispatchEvent('drop', { dataTransfer: transfer });
  await tlc.getByText('Each vehicle document accepts one file. The first dropped file was selected.').waitFor();
  await tlc.getByRole('button', { name: 'TLC window sticker attachment' }).filter({ hasText: 'first.pdf' }).waitFor();
  assert.equal(await tlc.getByText('Drop document here').count(), 0);
  await page.getByRole('button', { name: 'Cancel' }).first().click();
});

test('size limits: a document of 20 MB is taken and one byte more refused; the gallery shows its overlay and refuses 15 MB + 1', async () => {
  /** Drags one file of `size` bytes and `type` over `target` and drops it; `over` runs in between. */
  const drop = async (target, name, type, size, over = async () => {}) => {
    const transfer = await page.evaluateHandle(([n, t, s]) => {
      const d = new DataTransfer();
      d.items.add(new File([new Uint8Array(s)], n, { type: t }));
      return d;
    }, [name, type, size]);
    await target.dispatchEvent('dragenter', { dataTransfer: transfer });
    await over();
    await target.dispatchEvent('drop', { dataTransfer: transfer });
  };
  const megabyte = 1024 * 1024;
  await openVehicle('veh-demo-incomplete', 'Incomplete Sedan');
  await step('Documents').click();
  const tlc = card('TLC window sticker');
  await drop(tlc, 'too-big.pdf', 'application/pdf', 20 * megabyte + 1);
  await tlc.getByText('Vehicle documents must be an image or PDF up to 20 MB.').waitFor();
  assert.equal(await tlc.getByText('too-big.pdf').count(), 0);
  await drop(tlc, 'just-fits.pdf', 'application/pdf', 20 * megabyte);
  await tlc.getByRole('button', { name: 'TLC window sticker attachment' }).filter({ hasText: 'just-fits.pdf' }).waitFor();
  await page.getByRole('button', { name: 'Cancel' }).first().click();

  await go('#/resources/vehicleTypes/vt-sedan');
  const gallery = page.getByRole('region', { name: 'Vehicle gallery' });
  await gallery.waitFor();
  await drop(gallery, 'huge.png', 'image/png', 15 * megabyte + 1, () => gallery.getByText('Drop images to upload').waitFor());
  await page.getByText('Only image files up to 15 MB can be added to the vehicle gallery.').waitFor();
  assert.equal(await gallery.getByText('Drop images to upload').count(), 0, 'the overlay goes with the drop');
  assert.equal(await page.getByRole('button', { name: 'Show image 3' }).count(), 0, 'nothing was added');
  await page.getByRole('button', { name: 'Cancel' }).first().click();
});

test('replacing the registration deletes the old file after the save; Cancel deletes nothing', async () => {
  const before = await stored('fleet/veh-demo-coach');
  const old = before.documents.registration.storage;
  assert.equal(await status(old), 200);

  await openVehicle('veh-demo-coach', 'Demo Coach');
  await step('Documents').click();
  await page.locator('input[data-document="registration"]').setInputFiles(pdf('cancelled.pdf'));
  await card('Registration').getByText('cancelled.pdf').waitFor();
  await page.getByRole('button', { name: 'Cancel' }).first().click();
  await page.waitForURL(/#\/resources\/fleet$/);
  assert.equal(await status(old), 200, 'Cancel leaves the stored file');
  assert.equal((await listed(`users/${owner}/fleet/veh-demo-coach/documents/registration`)).length, 1);

  await openVehicle('veh-demo-coach', 'Demo Coach');
  await step('Documents').click();
  await page.locator('input[data-document="registration"]').setInputFiles(pdf('renewed registration.pdf'));
  await page.getByRole('button', { name: 'Save' }).click();
  await page.waitForURL(/#\/resources\/fleet$/);
  await until(async () => (await stored('fleet/veh-demo-coach')).documents.registration.storage !== old, 'the new address');
  const entry = (await stored('fleet/veh-demo-coach')).documents.registration;
  assert.equal(entry.fileName, 'renewed registration.pdf');
  assert.match(entry.storage, /documents%2Fregistration%2F\d+-renewed-registration\.pdf/);
  assert.equal(Object.keys(entry).some((k) => k.startsWith('__')), false);
  await until(async () => (await status(old)) === 404, 'the old file removed');
  assert.equal(await status(entry.storage), 200);
});

test('a vehicle type gallery appends added images and deletes a removed saved picture after the save', async () => {
  const before = (await stored('vehicle-types/vt-sedan')).pictures;
  assert.equal(before.length, 2);
  await go('#/resources/vehicleTypes/vt-sedan');
  await page.getByText('Centralized pricing').waitFor();
  await page.locator('input[type=file][aria-label="Add images"]').setInputFiles([png('front.png'), png('side.png')]);
  await page.getByRole('button', { name: 'Show image 4' }).waitFor();
  await page.getByRole('button', { name: 'Show image 1' }).click();
  await page.getByRole('button', { name: 'Remove image' }).click();
  await page.getByRole('button', { name: 'Save' }).click();
  await page.waitForURL(/#\/resources\/vehicleTypes$/);
  await until(async () => (await stored('vehicle-types/vt-sedan')).pictures.length === 3, 'the saved gallery');
  const after = (await stored('vehicle-types/vt-sedan')).pictures;
  assert.equal(after[0], before[1]);
  assert.match(after[1], /vehicles%2F\d+-0-front\.png/);
  assert.match(after[2], /vehicles%2F\d+-1-side\.png/);
  await until(async () => (await status(before[0])) === 404, 'the removed picture deleted');
});

test('deleting vehicles: every file goes with the record, or the record stays with the reason', async () => {
  const folder = `users/${owner}/fleet/veh-demo-coach`;
  assert.ok((await listed(folder)).some((p) => p.endsWith('notes/left-over.pdf')));
  const remove = async (id, name) => {
    await openVehicle(id, name);
    await page.getByRole('button', { name: 'Delete' }).click();
    await page.getByLabel(`Type ${name} to confirm`).fill(name);
    await page.getByRole('button', { name: 'Delete vehicle' }).click();
  };
  await remove('veh-demo-coach', 'Demo Coach');
  await page.waitForURL(/#\/resources\/fleet$/);
  assert.deepEqual(await listed(folder), []);
  assert.equal(await stored('fleet/veh-demo-coach'), null);

  await remove('veh-demo-shared', 'Shared Storage Van');
  await page.getByText('1 stored attachment could not be removed. The record was not deleted; retry after checking storage access.').waitFor();
  assert.notEqual(await stored('fleet/veh-demo-shared'), null);
  await page.getByRole('button', { name: 'Cancel' }).last().click();

  await remove('veh-demo-outside', 'Outside Picture SUV');
  await page.getByText(/A stored attachment has an invalid storage URL\. The record was not deleted\./).waitFor();
  assert.notEqual(await stored('fleet/veh-demo-outside'), null);
});
