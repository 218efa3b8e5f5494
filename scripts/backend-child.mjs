// What the scripts that drive a real tessaro-backend share: the repository's `ws` package, command-line
// options, and starting the backend as a child process that announces its address.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const WebSocket = createRequire(path.join(repo, 'console/package.json'))('ws');

/** Removes `name VALUE` from argv and returns VALUE, else the fallback; what is left are the positionals. */
export function takeOption(argv, name, fallback) {
  const at = argv.indexOf(name);
  if (at < 0) return fallback;
  const value = argv[at + 1];
  argv.splice(at, 2);
  return value;
}

/** --backend, else TESSARO_BACKEND_BIN, else the release build's binary. */
export function backendBinary(argv) {
  return takeOption(argv, '--backend', process.env.TESSARO_BACKEND_BIN || path.join(repo, 'build/release/backend/tessaro-backend'));
}

/**
 * Starts the backend with `args` (plus a free port); `ready` resolves with its address once it prints
 * its listening line and rejects when it exits first or stays silent for 30 s.
 */
export function startBackendChild(bin, args, env = process.env) {
  const child = spawn(bin, [...args, '--port', '0'], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (c) => { stderr = (stderr + c).slice(-4000); });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));
  const ready = new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`backend did not start\n${stderr}`)), 30000);
    child.stdout.on('data', (c) => {
      out += c;
      const m = /listening on (http:\/\/127\.0\.0\.1:(\d+))/.exec(out);
      if (m) { clearTimeout(timer); resolve(m[1]); }
    });
    exited.then(({ code, signal }) => { clearTimeout(timer); reject(new Error(`backend exited (${code ?? signal})\n${stderr}`)); });
  });
  return { child, exited, ready, stderr: () => stderr };
}
