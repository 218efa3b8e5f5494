#!/usr/bin/env node
// Load on loopback: CLIENTS clients (default 200), each with its own WebSocket holding two listeners
// (its own document and a query over its account's shared collection) and a loop of small commits,
// for SECONDS (default 60). Prints per interval: commits, errors, p50/p99 commit latency, p99
// latency from sending a commit to its snapshot at the client's own listener, and the backend's
// RSS; then a summary. Figures only, no pass/fail on time; the exit status is 1 only when a request
// or a listener answered an error.
//
//   node bench/backend-load.mjs [--backend BIN] [--clients N] [--seconds S] [--accounts A]
//
// The backend comes from --backend, else TESSARO_BACKEND_BIN, else build/release/backend/tessaro-backend.
// Clients are spread over A accounts (default 20), made with the `user` sub-command.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { WebSocket, backendBinary, startBackendChild, takeOption } from '../scripts/backend-child.mjs';

const argv = process.argv.slice(2);
const option = (name, fallback) => takeOption(argv, name, fallback);
const backendBin = backendBinary(argv);
const CLIENTS = Number(option('--clients', '200'));
const SECONDS = Number(option('--seconds', '60'));
const ACCOUNTS = Math.min(Number(option('--accounts', '20')), CLIENTS);
const PASSWORD = 'load-password-1';
const INTERVAL_MS = 5000;

const dataDir = mkdtempSync(path.join(tmpdir(), 'tessaro-load-'));
const emails = Array.from({ length: ACCOUNTS }, (_, i) => `load${i}@load.tessaro.test`);
for (const email of emails) {
  const r = spawnSync(backendBin, ['user', '--data', dataDir, '--email', email, '--role', 'company-admin', '--verified', 'true'],
    { input: `${PASSWORD}\n`, encoding: 'utf8' });
  if (r.status !== 0) { console.error(`user ${email}: ${r.stderr}`); process.exit(2); }
}

const { child, ready } = startBackendChild(backendBin, ['--data', dataDir]);
const base = await ready;
const rssMiB = () => {
  try {
    const kb = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${child.pid}/status`, 'utf8'))[1]);
    return Math.round(kb / 1024);
  } catch { return NaN; }
};

async function call(method, target, json, token) {
  const headers = { 'content-type': 'application/json' };
  if (token) headers.authorization = `Bearer ${token}`;
  const res = await fetch(base + target, { method, headers, body: json === undefined ? undefined : JSON.stringify(json) });
  const text = await res.text();
  return { status: res.status, json: text ? JSON.parse(text) : null };
}

const sessions = [];
for (const email of emails) {
  const r = await call('POST', '/auth/v1/sign-in', { email, password: PASSWORD });
  if (r.status !== 200) { console.error(`sign-in ${email}: ${r.status}`); process.exit(2); }
  sessions.push({ token: r.json.idToken, uid: r.json.user.uid });
}

// ---- measurements
let window = { commits: 0, errors: 0, commitMs: [], deliveryMs: [] };
const total = { commits: 0, errors: 0, commitMs: [], deliveryMs: [], rss: [] };
const errorSamples = [];
const error = (what) => {
  window.errors++;
  total.errors++;
  if (errorSamples.length < 10) errorSamples.push(what);
};
const pct = (list, p) => {
  if (!list.length) return NaN;
  const sorted = Float64Array.from(list).sort();
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};

let running = true;
async function client(n) {
  const { token, uid } = sessions[n % sessions.length];
  const own = `users/${uid}/reports/c${n}`;
  const sentAt = new Map();  // sequence -> time of the commit's answer
  const ws = new WebSocket(`${base.replace('http', 'ws')}/db/v1/listen`);
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  let ready;
  const isReady = new Promise((r) => { ready = r; });
  ws.on('message', (text) => {
    const m = JSON.parse(text);
    if (m.type === 'ready') {
      ws.send(JSON.stringify({ type: 'listen', id: 'own', document: own }));
      ws.send(JSON.stringify({ type: 'listen', id: 'shared',
        query: { collection: `users/${uid}/docs-library`, orderBy: { field: 'at', direction: 'desc' }, limit: 20 } }));
      ready();
    } else if (m.type === 'error') {
      error(`listener: ${m.error} ${m.message}`);
    } else if (m.type === 'snapshot' && m.id === 'own' && m.document.exists) {
      const t = sentAt.get(m.document.data.seq);
      if (t !== undefined) {
        window.deliveryMs.push(performance.now() - t.start);
        total.deliveryMs.push(performance.now() - t.start);
        sentAt.delete(m.document.data.seq);
      }
    }
  });
  ws.on('error', (e) => error(`socket: ${e.message}`));
  ws.send(JSON.stringify({ type: 'auth', token }));
  await isReady;
  let seq = 0;
  while (running) {
    seq++;
    const start = performance.now();
    sentAt.set(seq, { start });
    const writes = [{ op: 'set', path: own, data: { seq, at: { $serverTimestamp: true } } }];
    if (seq % 5 === 0) writes.push({ op: 'set', path: `users/${uid}/docs-library/c${n}`, data: { n, at: { $serverTimestamp: true } } });
    try {
      const r = await call('POST', '/db/v1/commit', { writes }, token);
      const ms = performance.now() - start;
      if (r.status !== 200) error(`commit: ${r.status} ${JSON.stringify(r.json)}`);
      else {
        window.commits++;
        total.commits++;
        window.commitMs.push(ms);
        total.commitMs.push(ms);
      }
    } catch (e) {
      error(`commit: ${e.message}`);
    }
    await new Promise((r) => setTimeout(r, 50 + Math.random() * 100));  // a person's pace, compressed
  }
  ws.close();
}

console.log(`load: ${CLIENTS} clients over ${ACCOUNTS} accounts, ${SECONDS} s, backend ${backendBin}`);
console.log(`rss at start: ${rssMiB()} MiB`);
console.log('   t   commits/s  errors  commit p50 ms  commit p99 ms  delivery p99 ms  rss MiB');
const started = performance.now();
const ticker = setInterval(() => {
  const t = Math.round((performance.now() - started) / 1000);
  const rss = rssMiB();
  total.rss.push(rss);
  console.log(`${String(t).padStart(4)}  ${String(Math.round(window.commits / (INTERVAL_MS / 1000))).padStart(10)}  ${String(window.errors).padStart(6)}` +
    `  ${pct(window.commitMs, 50).toFixed(1).padStart(13)}  ${pct(window.commitMs, 99).toFixed(1).padStart(13)}` +
    `  ${pct(window.deliveryMs, 99).toFixed(1).padStart(15)}  ${String(rss).padStart(7)}`);
  window = { commits: 0, errors: 0, commitMs: [], deliveryMs: [] };
}, INTERVAL_MS);
const clients = Array.from({ length: CLIENTS }, (_, n) => client(n).catch((e) => error(`client ${n}: ${e.message}`)));
await new Promise((r) => setTimeout(r, SECONDS * 1000));
running = false;
await Promise.all(clients);
clearInterval(ticker);
const rss = total.rss.filter(Number.isFinite);
console.log(JSON.stringify({
  clients: CLIENTS, seconds: SECONDS, commits: total.commits, errors: total.errors,
  commitP50Ms: +pct(total.commitMs, 50).toFixed(1), commitP99Ms: +pct(total.commitMs, 99).toFixed(1),
  deliveryP99Ms: +pct(total.deliveryMs, 99).toFixed(1),
  rssFirstMiB: rss[0], rssLastMiB: rss[rss.length - 1], rssMaxMiB: Math.max(...rss),
}));
if (errorSamples.length) console.log(`first errors:\n  ${errorSamples.join('\n  ')}`);
child.kill('SIGTERM');
await new Promise((r) => child.once('exit', r));
rmSync(dataDir, { recursive: true, force: true });
process.exit(total.errors ? 1 : 0);
