#!/usr/bin/env node
// Crash loop: drives 500-write batches, a listener and resumable uploads against a live backend,
// kills it with SIGKILL at a random moment, restarts it on the same data folder and checks what
// survived:
//   - `PRAGMA integrity_check` answers ok (sqlite3 CLI, run while the backend is down);
//   - every acknowledged batch is present, and no batch is partial: each batch rewrites the same
//     499 slot documents with its number and adds one log document, so after a restart every slot
//     carries one number s (the last acknowledged batch, or the one in flight at the kill) and the
//     log holds exactly the batches up to s, each once;
//   - what a listener saw before the kill is still there after it;
//   - an upload resumes from the offset the backend reports (never below what it acknowledged)
//     and the stored object equals the bytes sent, byte for byte.
//
//   node scripts/crash-loop.mjs [KILLS] [--backend BIN] [--seed N] [--uploads strict|report]
//
// KILLS defaults to 1000. The backend comes from --backend, else TESSARO_BACKEND_BIN, else
// build/release/backend/tessaro-backend. `--uploads report` prints upload mismatches without failing.
// Exit status 0 when every check held.
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { WebSocket, backendBinary, startBackendChild, takeOption } from './backend-child.mjs';

// ---- options
const argv = process.argv.slice(2);
const option = (name, fallback) => takeOption(argv, name, fallback);
const backendBin = backendBinary(argv);
const seed = Number(option('--seed', String(Date.now() % 1e9)));
const uploadMode = option('--uploads', 'strict');
const kills = Number(argv[0] ?? 1000);
if (!Number.isInteger(kills) || kills < 1 || !['strict', 'report'].includes(uploadMode)) {
  console.error('usage: crash-loop.mjs [KILLS] [--backend BIN] [--seed N] [--uploads strict|report]');
  process.exit(2);
}

// Reproducible randomness: the seed is printed, so a failing run can be repeated.
let prng = seed >>> 0;
function random() {
  prng = (prng + 0x6d2b79f5) >>> 0;
  let t = prng;
  t = Math.imul(t ^ (t >>> 15), t | 1);
  t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const between = (lo, hi) => lo + Math.floor(random() * (hi - lo + 1));

const PASSWORD = 'crash-loop-password';
const ADMIN = 'admin@demo.tessaro.test';
const SLOTS = 499;
const CHUNK = 256 * 1024;
const failures = [];
const fail = (what) => {
  failures.push(what);
  console.error(`FAILED: ${what}`);
};
const stats = { kills: 0, batchesAcked: 0, inFlightLanded: 0, inFlightLost: 0, snapshots: 0,
  uploadsDone: 0, uploadResumes: 0, uploadMismatches: 0, chunksAcked: 0 };

// ---- the backend process
const dataDir = mkdtempSync(path.join(tmpdir(), 'tessaro-crash-'));

function startBackend() {
  return startBackendChild(backendBin, ['--data', dataDir, '--seed'],
    { ...process.env, TESSARO_DEMO_EMAIL: ADMIN, TESSARO_DEMO_PASSWORD: PASSWORD });
}

function integrityCheck() {
  const r = spawnSync('sqlite3', [path.join(dataDir, 'tessaro.db'), 'PRAGMA integrity_check;'], { encoding: 'utf8' });
  if (r.error) throw new Error(`sqlite3 CLI: ${r.error.message}`);
  if (r.stdout.trim() !== 'ok') fail(`integrity_check: ${r.stdout.trim()} ${r.stderr.trim()}`);
}

// ---- HTTP
let base = '';
let idToken = '';
let refreshToken = '';
let uid = '';

async function call(method, target, { json, bytes, token = idToken } = {}) {
  const headers = {};
  if (token) headers.authorization = `Bearer ${token}`;
  let body;
  if (json !== undefined) { headers['content-type'] = 'application/json'; body = JSON.stringify(json); }
  if (bytes !== undefined) { headers['content-type'] = 'application/octet-stream'; body = bytes; }
  const res = await fetch(base + target, { method, headers, body });
  const buf = Buffer.from(await res.arrayBuffer());
  let parsed = null;
  try { parsed = JSON.parse(buf.toString('utf8')); } catch { /* bytes */ }
  return { status: res.status, json: parsed, bytes: buf };
}

async function signIn() {
  if (refreshToken) {
    const r = await call('POST', '/auth/v1/refresh', { json: { refreshToken }, token: '' });
    if (r.status === 200) { idToken = r.json.idToken; return; }
  }
  const r = await call('POST', '/auth/v1/sign-in', { json: { email: ADMIN, password: PASSWORD }, token: '' });
  if (r.status !== 200) throw new Error(`sign-in: ${r.status} ${r.bytes}`);
  ({ idToken, refreshToken } = r.json);
  uid = r.json.user.uid;
}

const slotsPath = () => `users/${uid}/docs-library`;
const logPath = () => `users/${uid}/reports`;

// ---- state the client knows
let lastSent = 0;       // highest batch number sent
let lastAcked = 0;      // highest batch number answered 200
let listenerSaw = 0;    // highest batch number a listener reported
let uploadCount = 0;
let pending = null;     // { id, path, bytes, acked }

async function queryAll(collection) {
  const r = await call('POST', '/db/v1/query', { json: { collection } });
  if (r.status !== 200) throw new Error(`query ${collection}: ${r.status} ${r.bytes}`);
  return r.json.docs;
}

// After a restart: one batch number across all slots, the log complete up to it.
async function verifyDocuments() {
  // The seeded library holds folders and files of its own; the slots are the documents with a batch.
  const slots = (await queryAll(slotsPath())).filter((d) => d.data.batch !== undefined);
  const numbers = new Set(slots.map((d) => d.data.batch));
  let s = 0;
  if (slots.length) {
    if (slots.length !== SLOTS || numbers.size !== 1) {
      fail(`partial batch: ${slots.length} slots holding batches ${[...numbers].sort((a, b) => a - b).join(',')}`);
      return;
    }
    s = [...numbers][0];
  }
  if (s < lastAcked) fail(`acknowledged batch ${lastAcked} lost: slots hold ${s}`);
  if (s > lastSent) fail(`slots hold batch ${s}, never sent (last sent ${lastSent})`);
  if (s < listenerSaw) fail(`a listener saw batch ${listenerSaw} before the kill; slots hold ${s}`);
  if (lastSent > lastAcked) {
    if (s === lastSent) stats.inFlightLanded++;
    else stats.inFlightLost++;
  }
  // The seed saves a report preset of its own there too; the log is the documents with a batch.
  const log = (await queryAll(logPath())).filter((d) => d.data.batch !== undefined);
  const ids = log.map((d) => d.data.batch).sort((a, b) => a - b);
  const expected = Array.from({ length: s }, (_, i) => i + 1);
  if (ids.length !== expected.length || ids.some((v, i) => v !== expected[i]))
    fail(`log holds ${ids.length} batches, expected 1..${s} once each (first wrong at ${ids.findIndex((v, i) => v !== expected[i])})`);
  // What landed is acknowledged now; an unanswered batch that did not land is gone for good.
  lastAcked = lastSent = s;
  listenerSaw = s;
}

function batchBody(k) {
  const writes = [];
  for (let i = 0; i < SLOTS; i++)
    writes.push({ op: 'set', path: `${slotsPath()}/slot-${i}`, data: { batch: k, i, note: 'x'.repeat(between(0, 64)) } });
  writes.push({ op: 'set', path: `${logPath()}/b${k}`, data: { batch: k } });
  return { writes };
}

// ---- workloads, each ending on its own when the backend dies
async function writer(alive) {
  while (alive()) {
    const k = lastSent + 1;
    lastSent = k;
    let r;
    try { r = await call('POST', '/db/v1/commit', { json: batchBody(k) }); } catch { return; }
    if (r.status !== 200) { fail(`commit of batch ${k}: ${r.status} ${r.bytes}`); return; }
    lastAcked = k;
    stats.batchesAcked++;
  }
}

function listener(alive) {
  return new Promise((resolve) => {
    const ws = new WebSocket(`${base.replace('http', 'ws')}/db/v1/listen`);
    let first = true;
    let ackedAtListen = 0;
    const done = () => { clearInterval(poll); try { ws.terminate(); } catch { /* closed */ } resolve(); };
    const poll = setInterval(() => { if (!alive()) done(); }, 20);
    ws.on('open', () => ws.send(JSON.stringify({ type: 'auth', token: idToken })));
    ws.on('message', (text) => {
      const m = JSON.parse(text);
      if (m.type === 'ready') {
        ackedAtListen = lastAcked;
        ws.send(JSON.stringify({ type: 'listen', id: 1, document: `${slotsPath()}/slot-0` }));
      }
      else if (m.type === 'snapshot') {
        stats.snapshots++;
        const batch = m.document.exists ? m.document.data.batch : 0;
        if (first && batch < ackedAtListen) fail(`first snapshot shows batch ${batch}, ${ackedAtListen} was acknowledged`);
        if (batch < listenerSaw) fail(`listener went back from batch ${listenerSaw} to ${batch}`);
        if (batch > lastSent) fail(`listener saw batch ${batch}, never sent`);
        listenerSaw = Math.max(listenerSaw, batch);
        first = false;
      } else if (m.type === 'error') fail(`listener error: ${text}`);
    });
    ws.on('error', done);
    ws.on('close', done);
  });
}

function uploadBytes(size) {
  const b = Buffer.allocUnsafe(size);
  for (let i = 0; i < size; i++) b[i] = Math.floor(random() * 256);
  return b;
}

async function uploader(alive) {
  if (pending) stats.uploadResumes++;  // left unfinished by the previous kill
  try {
    while (alive()) {
      if (!pending) {
        const n = ++uploadCount;
        const bytes = uploadBytes(between(1, 12) * 100_000 + between(0, 99));
        const p = `users/${uid}/crash-files/u${n}.bin`;
        const r = await call('POST', '/storage/v1/uploads',
          { json: { path: p, contentType: 'application/octet-stream', customMetadata: {}, size: bytes.length } });
        if (r.status !== 200) { fail(`start upload: ${r.status} ${r.bytes}`); return; }
        pending = { id: r.json.uploadId, path: p, bytes, acked: 0 };
      }
      const up = pending;
      const status = await call('GET', `/storage/v1/uploads/${up.id}`);
      if (status.status !== 200) { fail(`upload status: ${status.status} ${status.bytes}`); pending = null; continue; }
      let received = status.json.received;
      if (received < up.acked) fail(`upload ${up.path}: backend reports ${received} bytes, ${up.acked} were acknowledged`);
      if (received > up.bytes.length) { fail(`upload ${up.path}: received ${received} past size`); pending = null; continue; }
      let meta = null;
      while (received < up.bytes.length) {
        const chunk = up.bytes.subarray(received, Math.min(received + CHUNK, up.bytes.length));
        const r = await call('PUT', `/storage/v1/uploads/${up.id}?offset=${received}`, { bytes: chunk });
        if (r.status !== 200) { fail(`chunk at ${received}: ${r.status} ${r.bytes}`); pending = null; break; }
        received = up.acked = r.json.received;
        stats.chunksAcked++;
        if (received === up.bytes.length) meta = r.json;
      }
      if (!meta) continue;
      pending = null;
      const url = `/storage/v1/o/${encodeURIComponent(up.path)}?alt=media&token=${meta.downloadToken}`;
      const got = await call('GET', url, { token: '' });
      if (got.status !== 200 || !got.bytes.equals(up.bytes)) {
        stats.uploadMismatches++;
        const what = `upload ${up.path}: stored ${got.bytes.length} bytes differ from the ${up.bytes.length} sent`;
        if (uploadMode === 'strict') fail(what);
        else console.error(`upload mismatch (reported only): ${what}`);
      } else {
        stats.uploadsDone++;
      }
    }
  } catch { /* the backend died mid-request */ }
}

// ---- the loop
const started = Date.now();
console.log(`crash loop: ${kills} kills, seed ${seed}, backend ${backendBin}, data ${dataDir}`);
let code = 0;
try {
  for (let round = 0; round <= kills; round++) {
    if (round > 0) integrityCheck();
    const proc = startBackend();
    base = await proc.ready;
    await signIn();
    await verifyDocuments();
    if (round === kills) {  // the last start only verifies, then stops cleanly
      proc.child.kill('SIGTERM');
      const end = await proc.exited;
      if (end.code !== 0) fail(`clean stop answered ${end.code ?? end.signal}`);
      integrityCheck();
      break;
    }
    let up = true;
    const alive = () => up;
    const work = Promise.all([writer(alive), listener(alive), uploader(alive)]);
    await new Promise((r) => setTimeout(r, between(30, 1200)));
    proc.child.kill('SIGKILL');
    await proc.exited;
    up = false;
    await work;
    stats.kills++;
    if ((round + 1) % 50 === 0 || round + 1 === kills)
      console.log(`${round + 1} kills, ${lastAcked} batches, ${stats.uploadsDone} uploads, ${failures.length} failures, ${Math.round((Date.now() - started) / 1000)} s`);
  }
} catch (e) {
  fail(`harness: ${e.stack || e}`);
}
console.log(JSON.stringify({ seed, ...stats, failures: failures.length, seconds: Math.round((Date.now() - started) / 1000) }));
code = failures.length ? 1 : 0;
rmSync(dataDir, { recursive: true, force: true });
process.exit(code);
