import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openConsole, startBackend } from './harness.mjs';

let backend;
let browser;
before(async () => { backend = await startBackend(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await backend?.stop(); });

test('the local backend serves the console, whose window title is the product name', async () => {
  const { context, page } = await openConsole(browser, backend);
  assert.equal(await page.title(), 'Tessaro Company');
  assert.equal(await page.locator('meta[name="theme-color"]').getAttribute('content'), '#20282f');
  // Past the boot screen: signed out, the console shows its sign-in screen.
  await page.getByRole('heading', { name: 'Sign in to your workspace' }).waitFor({ timeout: 10000 });
  assert.match(new URL(page.url()).hash, /^#\/login/);
  await context.close();
});
