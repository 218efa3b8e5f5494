// Commercial partner application and docs library against the seeded backend: a draft saved and
// restored without its signature, a submission whose stored package hashes to its record, the
// second company's correction and legacy approval, and the docs library's file work.
// The journeys run in order on one backend.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { backendBinary, demo, launchBrowser, openConsole, startBackend } from './harness.mjs';

const fixtures = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures');
const fixture = (name) => path.join(fixtures, name);
const harborEmail = 'ops@harbor-limo.example.com';

let backend;
let browser;
let page;

const files = {
  filing_receipt: 'three-pages.pdf',
  ein_verification: 'image-named.pdf', // a PNG named .pdf
  certificate_of_incorporation: 'photo.jpg',
  corporate_authority: 'three-pages.pdf',
  signer_photo_id: 'portrait.png',
  signed_w9: 'three-pages.pdf',
  business_address_proof: 'photo.jpg',
};

async function signInApi(email) {
  const answer = await fetch(`${backend.url}/auth/v1/sign-in`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ email, password: demo.password }),
  });
  assert.equal(answer.status, 200);
  return (await answer.json()).idToken;
}

async function call(token, method, route, body) {
  const answer = await fetch(`${backend.url}${route}`, {
    method, headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await answer.text();
  return { status: answer.status, data: text ? JSON.parse(text) : null };
}

/** Signs in on a fresh browser context (its own storage), which becomes `page`. */
async function signIn(email) {
  ({ page } = await openConsole(browser, backend, '#/login'));
  page.on('dialog', (dialog) => dialog.accept(dialog.type() === 'prompt' ? 'Signed contracts' : undefined));
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.desktop-shell').waitFor();
}

async function draftObjects(token) {
  const prefix = 'users/admin@demo.tessaro.test/agreements/commercial-partner-drafts';
  const { data } = await call(token, 'GET', `/storage/v1/list?prefix=${encodeURIComponent(prefix)}`);
  return data.items.length;
}

before(async () => {
  backend = await startBackend();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await backend?.stop();
});

const dialog = () => page.locator('dialog[open]');

test('a draft keeps form and documents, never the signature, and uploads an unchanged file once', async () => {
  await signIn(demo.admin);
  await page.goto(`${backend.url}/index.html#/partners/commercial-program`);
  await page.getByRole('button', { name: 'Start application' }).click();
  await dialog().getByRole('heading', { name: 'Apply as a Commercial Partner' }).waitFor();
  await page.getByLabel(/^State or jurisdiction of organization/).fill('New York');
  await page.getByRole('combobox', { name: /Complete legal business address/ }).fill('1 Main St, New York, NY 10001, USA');
  await page.getByLabel(/^Representative title/).fill('President');
  for (const [key, name] of Object.entries(files)) await page.locator(`li[data-key="${key}"] input[type=file]`).setInputFiles(fixture(name));
  await dialog().getByText('7 / 7 attached').waitFor();
  await page.getByLabel(/^Type representative’s full name/).fill('Demo Admin');
  await page.getByRole('button', { name: 'Save draft' }).click();
  await dialog().getByText('Draft saved with 7 of 7 documents.').waitFor();
  const token = await signInApi(demo.admin);
  assert.equal(await draftObjects(token), 7);

  await page.reload();
  await page.getByRole('button', { name: 'Start application' }).click();
  await dialog().getByText('Saved draft restored. Electronic signatures are intentionally never retained in drafts.').waitFor();
  await dialog().getByText('7 / 7 attached').waitFor();
  assert.equal(await page.getByLabel(/^State or jurisdiction of organization/).inputValue(), 'New York');
  assert.equal(await page.getByLabel(/^Type representative’s full name/).inputValue(), '');
  await dialog().locator('li[data-key="ein_verification"]').getByText('image-named.pdf').waitFor();

  await page.getByRole('button', { name: 'Save draft' }).click();
  await dialog().getByText('Draft saved with 7 of 7 documents.').waitFor();
  assert.equal(await draftObjects(token), 7, 'the unchanged files were not uploaded again');
});

test('submitting stores a package that hashes to its record; a tampered manifest is refused', async () => {
  for (const label of [/I understand that submitting/, /I understand that KORVANE controls/, /I reviewed the/]) await page.getByLabel(label).check();
  await page.getByLabel(/^Type representative’s full name/).fill('demo admin ');
  await page.getByLabel(/I intend this typed name/).check();
  await page.getByRole('button', { name: 'Submit for review' }).click();
  await dialog().getByText('Commercial Partner application submitted for review.').waitFor({ timeout: 30000 });
  await dialog().locator('.state-card').getByText('Pending review').waitFor();

  const token = await signInApi(demo.admin);
  const { data } = await call(token, 'GET', '/api/commercial-partners/applications');
  const [application] = data.applications;
  assert.equal(application.status, 'pending_review');
  const signed = application.agreement.signedDocument;
  const bytes = Buffer.from(await (await fetch(signed.downloadUrl)).arrayBuffer());
  assert.equal(createHash('sha256').update(bytes).digest('hex'), signed.sha256);
  assert.equal(bytes.subarray(0, 5).toString(), '%PDF-');
  assert.equal(application.requiredDocuments.find((d) => d.key === 'ein_verification').contentType, 'image/png');

  const body = {
    companyProfileId: application.companyProfileId, confirmReservationIntakeOnly: true, confirmKorvaneDispatchAuthority: true,
    confirmAgreementReview: true, notes: '', documentationRemediation: false, agreementSubmission: application.agreement.submission,
    requiredDocuments: application.requiredDocuments.map((d, i) => (i === 2 ? { ...d, sha256: 'f'.repeat(64) } : d)),
    signedAgreement: signed,
  };
  // Review sends it back so that only the tampering can refuse the resubmission.
  execFileSync(backendBinary, ['commercial-review', '--data', backend.dataDir, '--email', demo.admin, '--application', application.id, '--status', 'rejected']);
  assert.equal((await call(token, 'POST', '/api/commercial-partners/applications', body)).status, 400);
});

test('the second company corrects its rejected application, and a legacy approval offers re-signing', async () => {
  await signIn(harborEmail);
  await page.goto(`${backend.url}/index.html#/partners/commercial-program`);
  await page.getByText('Needs correction').waitFor();
  await page.getByRole('button', { name: 'View application' }).click();
  await dialog().getByText('The certificate of incorporation is illegible.', { exact: false }).waitFor();
  await dialog().getByText('0 / 7 received').waitFor();
  await dialog().getByRole('button', { name: 'Correct & resubmit' }).click();
  await dialog().getByRole('heading', { name: 'Correct and resubmit application' }).waitFor();
  assert.equal(await page.getByLabel(/^Legal company name/).inputValue(), 'Harbor Limo Inc.');
  assert.equal(await page.getByLabel(/^Type representative’s full name/).inputValue(), '');
  assert.equal(await page.getByLabel(/I intend this typed name/).isChecked(), false);
  await dialog().getByRole('button', { name: 'Close' }).first().click();

  execFileSync(backendBinary, ['commercial-review', '--data', backend.dataDir, '--email', harborEmail, '--profile', 'cp-harbor', '--status', 'approved']);
  await page.reload();
  await page.getByText('Agreement approved').waitFor();
  await page.getByRole('button', { name: 'View application' }).click();
  await dialog().getByRole('button', { name: 'Upload documents & re-sign' }).click();
  await dialog().getByRole('heading', { name: 'Upload legacy documents and re-sign' }).waitFor();
  await dialog().getByText('This approved relationship predates the document-package requirement.', { exact: false }).waitFor();
});

test('docs library: folders, sniffed uploads, order, rename and guarded deletes', async () => {
  await signIn(demo.admin);
  await page.goto(`${backend.url}/index.html#/docs-library`);
  await page.locator('.card[data-item="Contracts"]').waitFor();

  await page.getByRole('button', { name: 'New folder' }).click();
  await page.getByPlaceholder('Folder name').fill('Receipts');
  await page.getByRole('button', { name: 'Create folder' }).click();
  await page.getByText('Folder “Receipts” created.').waitFor();
  await page.locator('.card[data-item="Receipts"] .name').click();
  await page.getByText('This folder is empty').waitFor();

  const input = page.getByTestId('library-file-input');
  await input.setInputFiles([fixture('portrait.png'), fixture('three-pages.pdf')]);
  await page.getByText('2 files uploaded.').waitFor();
  await page.locator('.card[data-item="portrait.png"] img.thumbnail').waitFor();
  await input.setInputFiles([fixture('text-named.png')]);
  await page.getByText('text-named.png is not an image or PDF.').waitFor();

  const names = () => page.locator('.card .name').allTextContents();
  assert.deepEqual(await names(), ['portrait.png', 'three-pages.pdf']);
  await page.locator('.card[data-item="portrait.png"]').getByRole('button', { name: 'Move later' }).click();
  await page.waitForFunction(() => document.querySelector('.card .name')?.textContent === 'three-pages.pdf');
  await page.locator('.card[data-item="three-pages.pdf"]').getByRole('button', { name: 'Rename' }).click();
  await page.getByText('Name updated.').waitFor();
  await page.locator('.card[data-item="Signed contracts"]').waitFor();

  await page.getByRole('button', { name: 'All files' }).click();
  await page.locator('.card[data-item="Receipts"]').getByRole('button', { name: 'Delete' }).click();
  await page.getByText('This folder still contains items. Move or delete them before deleting the folder.').waitFor();

  await page.locator('.card[data-item="Receipts"] .name').click();
  const url = await page.locator('.card[data-item="portrait.png"] img.thumbnail').getAttribute('src');
  assert.equal((await fetch(url)).status, 200);
  await page.locator('.card[data-item="portrait.png"]').getByRole('button', { name: 'Delete' }).click();
  await page.getByText('Item deleted.').waitFor();
  assert.equal((await fetch(url)).status, 404);
});
