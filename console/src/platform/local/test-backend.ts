/**
 * Test fixture: a real `tessaro-backend` on a loopback port with its own data
 * folder, restartable on the same folder and port.
 */
import { spawn, type ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../..');

export const backendBinary = process.env.TESSARO_BACKEND_BIN || path.join(repo, 'build/release/backend/tessaro-backend');
// Skipped only in an ad-hoc run without a build; ./test names the binary, and then it must exist.
export const backendAvailable = existsSync(backendBinary) || Boolean(process.env.TESSARO_BACKEND_BIN);

export const demo = {
  password: 'platform-test-password',
  admin: 'admin@demo.tessaro.test',
  driver: 'driver@demo.tessaro.test',
  unverified: 'unverified@demo.tessaro.test',
};

export interface TestBackendOptions {
  /** Starts with `--test-hooks` (the company API's test-only endpoints). */
  testHooks?: boolean;
}

export interface TestBackend {
  readonly url: string;
  /** Creates or updates a verified account with this role in the data folder (the `user` sub-command). */
  addAccount(email: string, password: string, role: string): Promise<void>;
  stop(): Promise<void>;
  /** Stops and starts again on the same data folder and port. */
  restart(): Promise<void>;
  /** Stops and removes the data folder. */
  dispose(): Promise<void>;
}

function launch(dataDir: string, port: number, options: TestBackendOptions): Promise<{ child: ChildProcess; url: string }> {
  const args = ['--data', dataDir, '--port', String(port), '--seed', ...(options.testHooks ? ['--test-hooks'] : [])];
  const child = spawn(backendBinary, args, {
    env: { ...process.env, TESSARO_DEMO_EMAIL: demo.admin, TESSARO_DEMO_PASSWORD: demo.password },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stdout = '';
  let stderr = '';
  child.stderr?.on('data', (chunk) => (stderr += chunk));
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`backend did not start\n${stderr}`)), 15_000);
    child.stdout?.on('data', (chunk) => {
      stdout += chunk;
      const match = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(stdout);
      if (match) {
        clearTimeout(timer);
        resolve({ child, url: match[1] });
      }
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`backend exited with ${code}\n${stderr}`));
    });
  });
}

async function halt(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await exited;
}

/** Runs `tessaro-backend user` on the folder; the password goes in on standard input. */
function addAccount(dataDir: string, email: string, password: string, role: string): Promise<void> {
  const child = spawn(backendBinary, ['user', '--data', dataDir, '--email', email, '--role', role, '--verified', 'true'], {
    stdio: ['pipe', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr?.on('data', (chunk) => (stderr += chunk));
  child.stdin?.end(`${password}\n`);
  return new Promise((resolve, reject) => {
    child.once('error', reject);
    child.once('exit', (code) => (code === 0 ? resolve() : reject(new Error(`user command exited with ${code}\n${stderr}`))));
  });
}

export async function startTestBackend(options: TestBackendOptions = {}): Promise<TestBackend> {
  const dataDir = await mkdtemp(path.join(tmpdir(), 'tessaro-platform-'));
  let { child, url } = await launch(dataDir, 0, options);
  const port = Number(new URL(url).port);
  return {
    get url() {
      return url;
    },
    addAccount: (email, password, role) => addAccount(dataDir, email, password, role),
    stop: () => halt(child),
    async restart() {
      await halt(child);
      ({ child, url } = await launch(dataDir, port, options));
    },
    async dispose() {
      await halt(child);
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}
