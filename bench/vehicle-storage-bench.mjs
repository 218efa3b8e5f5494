// Figures for vehicle files on the local backend: a 20 MB resumable upload (MB/s against a plain
// file copy, and the backend's peak memory while it runs) and removing a vehicle's 50 stored files.
// Usage: TESSARO_BACKEND_BIN=... node bench/vehicle-storage-bench.mjs
import { spawn } from 'node:child_process';
import { copyFile, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

const binary = process.env.TESSARO_BACKEND_BIN;
if (!binary) throw new Error('Set TESSARO_BACKEND_BIN to a release backend.');
const email = 'admin@demo.tessaro.test';
const password = 'bench-password';
const size = 20 * 1024 * 1024;
const chunk = 4 * 1024 * 1024;
const runs = 5;

const dataDir = await mkdtemp(path.join(tmpdir(), 'tessaro-bench-'));
const child = spawn(binary, ['--data', dataDir, '--port', '0', '--seed'], {
  env: { ...process.env, TESSARO_DEMO_EMAIL: email, TESSARO_DEMO_PASSWORD: password },
  stdio: ['ignore', 'pipe', 'inherit'],
});
const url = await new Promise((resolve, reject) => {
  let out = '';
  child.stdout.on('data', (c) => {
    out += c;
    const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
    if (m) resolve(m[1]);
  });
  child.on('exit', (code) => reject(new Error(`backend exited with ${code}`)));
});

async function memoryKb(field) {
  const status = await readFile(`/proc/${child.pid}/status`, 'utf8');
  return Number(new RegExp(`${field}:\\s+(\\d+)`).exec(status)?.[1] ?? 0);
}

try {
  const session = await (await fetch(`${url}/auth/v1/sign-in`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password }),
  })).json();
  const bearer = { Authorization: `Bearer ${session.idToken}` };
  const bytes = Buffer.alloc(size);
  for (let i = 0; i < size; i += 1) bytes[i] = (i * 31) & 0xff;
  const source = path.join(dataDir, 'source.bin');
  await writeFile(source, bytes);

  async function upload(objectPath) {
    const start = await (await fetch(`${url}/storage/v1/uploads`, {
      method: 'POST',
      headers: { ...bearer, 'Content-Type': 'application/json' },
      body: JSON.stringify({ path: objectPath, contentType: 'application/pdf', size }),
    })).json();
    for (let offset = 0; offset < size; offset += chunk) {
      const answer = await fetch(`${url}/storage/v1/uploads/${start.uploadId}?offset=${offset}`, {
        method: 'PUT',
        headers: { ...bearer, 'Content-Type': 'application/octet-stream' },
        body: bytes.subarray(offset, Math.min(size, offset + chunk)),
      });
      if (!answer.ok) throw new Error(`chunk at ${offset}: ${answer.status}`);
    }
  }

  const rssBefore = await memoryKb('VmRSS');
  let peak = 0;
  const sampler = setInterval(() => void memoryKb('VmRSS').then((kb) => (peak = Math.max(peak, kb))), 5);
  const uploadMs = [];
  for (let r = 0; r < runs; r += 1) {
    const t = performance.now();
    await upload(`users/${email}/fleet/bench/documents/fh1/${r}.pdf`);
    uploadMs.push(performance.now() - t);
  }
  clearInterval(sampler);
  const copyMs = [];
  for (let r = 0; r < runs; r += 1) {
    const t = performance.now();
    await copyFile(source, path.join(dataDir, `copy-${r}.bin`));
    copyMs.push(performance.now() - t);
  }
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const mbps = (ms) => (size / 1024 / 1024 / (ms / 1000)).toFixed(1);

  // 50 small files of one vehicle, listed and removed as the editor's delete does.
  const folder = `users/${email}/fleet/bench-50`;
  for (let i = 0; i < 50; i += 1) {
    await fetch(`${url}/storage/v1/o?path=${encodeURIComponent(`${folder}/pictures/${i}.png`)}`, {
      method: 'POST',
      headers: { ...bearer, 'Content-Type': 'image/png' },
      body: Buffer.alloc(2048, i),
    });
  }
  const t = performance.now();
  const listed = (await (await fetch(`${url}/storage/v1/list?prefix=${encodeURIComponent(folder)}`, { headers: bearer })).json()).items;
  await Promise.all(listed.map((item) => fetch(`${url}/storage/v1/o/${encodeURIComponent(item.path)}`, { method: 'DELETE', headers: bearer })));
  const removeMs = performance.now() - t;

  console.log(`20 MB resumable upload (4 MiB chunks, median of ${runs}): ${median(uploadMs).toFixed(0)} ms, ${mbps(median(uploadMs))} MB/s`);
  console.log(`plain file copy of 20 MB (median of ${runs}): ${median(copyMs).toFixed(1)} ms, ${mbps(median(copyMs))} MB/s`);
  console.log(`backend resident memory: ${(rssBefore / 1024).toFixed(1)} MB before, peak ${(peak / 1024).toFixed(1)} MB during uploads`);
  console.log(`listing and removing a vehicle's 50 stored files: ${removeMs.toFixed(0)} ms (${listed.length} objects)`);
} finally {
  child.kill('SIGTERM');
  await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
  await rm(dataDir, { recursive: true, force: true });
}
