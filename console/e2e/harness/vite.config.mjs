// The end-to-end harness page: the place field, route map, airline picker and
// flight cell mounted on their own, built only by the e2e tests (never part of
// the console's production build).
import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath, URL } from 'node:url';
import { airlineTablePlugin } from '../../scripts/airline-table.mjs';

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  publicDir: fileURLToPath(new URL('../../public', import.meta.url)),
  plugins: [vue(), airlineTablePlugin()],
  base: '/',
  resolve: { alias: { '@': fileURLToPath(new URL('../../src', import.meta.url)) } },
  logLevel: 'warn',
  build: { outDir: process.env.HARNESS_OUT_DIR || path.join(tmpdir(), 'tessaro-harness-dist'), emptyOutDir: true, chunkSizeWarningLimit: 4000 },
});
