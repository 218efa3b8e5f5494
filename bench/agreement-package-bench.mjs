#!/usr/bin/env node
// The commercial partner agreement package in Chromium against the seeded local backend: seven
// attachments of about 40 MB in all (four PDFs whose page is one large uncompressed image, three
// noise PNGs), from "Submit for review" to the submitted notice (package built, hashed, uploaded,
// application stored), the page's JS heap sampled about every 50 ms meanwhile, and SHA-256 of a buffer
// of the package's size through Web Crypto on its own. Prints figures; passes or fails nothing.
//
//   (cd console && npm run build) && node bench/agreement-package-bench.mjs
//   TESSARO_BACKEND_BIN and TESSARO_CONSOLE_DIST override.
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { deflateSync, crc32 } from 'node:zlib';
import { randomBytes } from 'node:crypto';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..');
const { demo, launchBrowser, openConsole, startBackend } = await import(pathToFileURL(path.join(repo, 'console/e2e/harness.mjs')).href);

function png(width, height) {
  const chunk = (type, data) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body) >>> 0);
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits per channel
  header[9] = 2; // RGB
  const rows = [];
  for (let y = 0; y < height; y += 1) rows.push(Buffer.from([0]), randomBytes(width * 3));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', deflateSync(Buffer.concat(rows), { level: 1 })), chunk('IEND', Buffer.alloc(0))]);
}

/** A one-page PDF whose page draws one uncompressed RGB image of noise. */
function pdf(width, height) {
  const pixels = randomBytes(width * height * 3);
  const content = Buffer.from(`q 595 0 0 842 0 0 cm /Im1 Do Q`, 'latin1');
  const objects = [
    Buffer.from('<< /Type /Catalog /Pages 2 0 R >>', 'latin1'),
    Buffer.from('<< /Type /Pages /Kids [3 0 R] /Count 1 >>', 'latin1'),
    Buffer.from('<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Im1 5 0 R >> >> /Contents 4 0 R >>', 'latin1'),
    Buffer.concat([Buffer.from(`<< /Length ${content.length} >>\nstream\n`, 'latin1'), content, Buffer.from('\nendstream', 'latin1')]),
    Buffer.concat([Buffer.from(`<< /Type /XObject /Subtype /Image /Width ${width} /Height ${height} /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length ${pixels.length} >>\nstream\n`, 'latin1'), pixels, Buffer.from('\nendstream', 'latin1')]),
  ];
  const parts = [Buffer.from('%PDF-1.7\n', 'latin1')];
  const offsets = [];
  let at = parts[0].length;
  objects.forEach((object, i) => {
    const framed = Buffer.concat([Buffer.from(`${i + 1} 0 obj\n`, 'latin1'), object, Buffer.from('\nendobj\n', 'latin1')]);
    offsets.push(at);
    parts.push(framed);
    at += framed.length;
  });
  const xref = [`xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`, ...offsets.map((o) => `${String(o).padStart(10, '0')} 00000 n \n`)].join('');
  parts.push(Buffer.from(`${xref}trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${at}\n%%EOF\n`, 'latin1'));
  return Buffer.concat(parts);
}

const folder = await mkdtemp(path.join(tmpdir(), 'tessaro-package-bench-'));
const keys = ['filing_receipt', 'ein_verification', 'certificate_of_incorporation', 'corporate_authority', 'signer_photo_id', 'signed_w9', 'business_address_proof'];
const files = {};
let total = 0;
for (const [i, key] of keys.entries()) {
  const bytes = i % 2 === 0 ? pdf(1700, 1100) : png(1500, 1250);
  const name = path.join(folder, `${key}.${i % 2 === 0 ? 'pdf' : 'png'}`);
  await writeFile(name, bytes);
  files[key] = name;
  total += bytes.length;
}
console.log(`attachments: 7 files, ${(total / 2 ** 20).toFixed(1)} MiB (${total} bytes)`);

const backend = await startBackend({ startMillis: 120_000 });
const browser = await launchBrowser();
try {
  const { page } = await openConsole(browser, backend, '#/login');
  await page.getByLabel('Email').fill(demo.admin);
  await page.getByLabel('Password').fill(demo.password);
  await page.getByRole('button', { name: 'Sign in' }).click();
  await page.locator('.desktop-shell').waitFor();
  await page.goto(`${backend.url}/index.html#/partners/commercial-program`);
  await page.getByRole('button', { name: 'Start application' }).click();
  const dialog = page.locator('dialog[open]');
  await dialog.getByRole('heading', { name: 'Apply as a Commercial Partner' }).waitFor();
  await page.getByLabel(/^State or jurisdiction of organization/).fill('New York');
  await page.getByRole('combobox', { name: /Complete legal business address/ }).fill('1 Main St, New York, NY 10001, USA');
  await page.getByLabel(/^Representative title/).fill('President');
  for (const key of keys) await page.locator(`li[data-key="${key}"] input[type=file]`).setInputFiles(files[key]);
  await dialog.getByText('7 / 7 attached').waitFor({ timeout: 60_000 });
  for (const label of [/I understand that submitting/, /I understand that KORVANE controls/, /I reviewed the/]) await page.getByLabel(label).check();
  await page.getByLabel(/^Type representative’s full name/).fill('Demo Admin');
  await page.getByLabel(/I intend this typed name/).check();

  // The heap through the DevTools protocol (performance.memory is coarse without a flag).
  const cdp = await page.context().newCDPSession(page);
  // ArrayBuffers live outside the JS heap: their backing stores are counted beside it.
  const usage = async () => {
    const { usedSize, backingStorageSize = 0 } = await cdp.send('Runtime.getHeapUsage');
    return { js: usedSize, buffers: backingStorageSize };
  };
  const heap = { start: await usage(), peak: { js: 0, buffers: 0, both: 0 } };
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      const now = await usage();
      heap.peak.js = Math.max(heap.peak.js, now.js);
      heap.peak.buffers = Math.max(heap.peak.buffers, now.buffers);
      heap.peak.both = Math.max(heap.peak.both, now.js + now.buffers);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  })();
  const started = Date.now();
  await page.getByRole('button', { name: 'Submit for review' }).click();
  await dialog.getByText('Commercial Partner application submitted for review.').waitFor({ timeout: 600_000 });
  const submitted = Date.now() - started;
  sampling = false;
  await sampler;

  const session = await (await fetch(`${backend.url}/auth/v1/sign-in`, {
    method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ email: demo.admin, password: demo.password }),
  })).json();
  const applications = await (await fetch(`${backend.url}/api/commercial-partners/applications`, { headers: { Authorization: `Bearer ${session.idToken}` } })).json();
  const signed = applications.applications[0].agreement.signedDocument;
  const size = (await (await fetch(signed.downloadUrl)).arrayBuffer()).byteLength;
  const hashing = await page.evaluate(async (bytes) => {
    const buffer = new Uint8Array(bytes);
    crypto.getRandomValues(buffer.subarray(0, 65536));
    const t0 = performance.now();
    await crypto.subtle.digest('SHA-256', buffer);
    return performance.now() - t0;
  }, size);

  console.log(`package: ${(size / 2 ** 20).toFixed(1)} MiB (${size} bytes)`);
  console.log(`"Submit for review" to submitted (build, hash, upload, store): ${submitted} ms`);
  console.log(`SHA-256 of ${(size / 2 ** 20).toFixed(1)} MiB through Web Crypto: ${hashing.toFixed(0)} ms`);
  const mib = (bytes) => `${(bytes / 2 ** 20).toFixed(0)} MiB`;
  console.log(`JS heap: ${mib(heap.start.js)} before, peak ${mib(heap.peak.js)}; array buffers: ${mib(heap.start.buffers)} before, peak ${mib(heap.peak.buffers)}; peak of both together ${mib(heap.peak.both)}`);
} finally {
  await browser.close();
  await backend.stop();
  await rm(folder, { recursive: true, force: true });
}
