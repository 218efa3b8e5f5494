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
  await page.locator('#app').waitFor();
  assert.ok((await page.locator('#app').innerText()).length > 0, 'the console renders into #app');
  await context.close();
});
