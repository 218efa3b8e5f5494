// Shared fixture of the end-to-end tests: a freshly seeded local backend on a
// free loopback port serving the built console, and Debian's Chromium.
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');

export const backendBinary = process.env.TESSARO_BACKEND_BIN || path.join(repo, 'build/release/backend/tessaro-backend');
export const consoleDist = process.env.TESSARO_CONSOLE_DIST || path.join(repo, 'console/dist');
export const artifactsDir = path.join(here, 'artifacts');

/** Demo accounts of the seed; the password is this run's own. */
export const demo = {
  password: 'e2e-demo-password',
  admin: 'admin@demo.tessaro.test',
  driver: 'driver@demo.tessaro.test',
  unverified: 'unverified@demo.tessaro.test',
};

/** Starts a seeded backend in a temporary data folder. */
export async function startBackend({ seed = true, extraArgs = [], startMillis = 60000 } = {}) {
  const dataDir = await mkdtemp(path.join(tmpdir(), 'tessaro-e2e-'));
  const args = ['--data', dataDir, '--port', '0', '--console', consoleDist, ...(seed ? ['--seed'] : []), ...extraArgs];
  const child = spawn(backendBinary, args, {
    env: { ...process.env, TESSARO_DEMO_EMAIL: demo.admin, TESSARO_DEMO_PASSWORD: demo.password },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const url = await new Promise((resolve, reject) => {
    let stdout = '';
    const timer = setTimeout(() => reject(new Error(`backend did not start in time\n${stderr}`)), startMillis);
    child.stdout.on('data', (chunk) => {
      stdout += chunk;
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(stdout);
      if (match) { clearTimeout(timer); resolve(match[1]); }
    });
    child.on('error', (err) => { clearTimeout(timer); reject(err); });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`backend exited with ${code}\n${stderr}`)); });
  });
  return {
    url,
    dataDir,
    stderr: () => stderr,
    async stop() {
      child.kill('SIGTERM');
      await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once('exit', resolve)));
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}

/**
 * Debian's Chromium, headless, with a fresh profile and no background traffic. `webgl` swaps the
 * disabled GPU for the software rasteriser, which the maps need.
 */
export async function launchBrowser({ webgl = false } = {}) {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      ...(webgl ? ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'] : ['--disable-gpu']),
    ],
  });
}

/** A page at the console's address with a 1440 × 900 viewport. */
export async function openConsole(browser, backend, hash = '#/') {
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  const page = await context.newPage();
  await page.goto(`${backend.url}/index.html${hash}`);
  return { context, page };
}
