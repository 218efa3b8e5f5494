// Every icon name the sources render draws as one icon in Chromium with the built
// (cut) icon font: a ligature is one square glyph, 1em wide, unlike its letters.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { iconNamesInSources } from '../scripts/icon-names.mjs';
import { launchBrowser, openConsole, startBackend } from './harness.mjs';

const src = path.join(path.dirname(fileURLToPath(import.meta.url)), '../src');

let backend;
let browser;
before(async () => { backend = await startBackend(); browser = await launchBrowser(); });
after(async () => { await browser?.close(); await backend?.stop(); });

/** Width of each text drawn as an icon, and drawn in the same font with ligatures off. */
function measure(texts) {
  const row = document.createElement('div');
  document.body.append(row);
  const widths = texts.map((text) => {
    const icon = document.createElement('span');
    icon.className = 'material-icons';
    icon.textContent = text;
    const letters = icon.cloneNode(true);
    // The font's ligatures sit under both features; with them off each letter is its own glyph.
    letters.style.fontFeatureSettings = "'liga' 0, 'rlig' 0";
    row.append(icon, letters);
    return { text, icon: icon.getBoundingClientRect().width, letters: letters.getBoundingClientRect().width };
  });
  row.remove();
  return widths;
}

test('every icon name in the sources renders as an icon, and only those are in the font', async () => {
  const names = [...iconNamesInSources(src).keys()];
  assert.ok(names.length > 40, `the scan finds the console's icons (${names.length})`);
  const { context, page } = await openConsole(browser, backend, '#/login');
  await page.getByRole('heading', { name: /sign in/i }).waitFor();
  await page.evaluate(async () => {
    await document.fonts.load('24px "Material Icons"', 'home');
    await document.fonts.ready;
  });
  // Controls: a name the full font has but no source uses, and one that is no icon at all.
  const controls = ['home', 'not_an_icon'];
  const widths = await page.evaluate(measure, [...names, ...controls]);
  const drawn = (entry) => Math.abs(entry.icon - 24) < 0.5 && Math.abs(entry.letters - entry.icon) > 1;
  const broken = widths.filter((entry) => names.includes(entry.text) && !drawn(entry));
  assert.deepEqual(broken, [], 'each of these should be one 24px icon');
  for (const control of widths.filter((entry) => controls.includes(entry.text))) {
    assert.ok(!drawn(control), `"${control.text}" is not in the cut font (${control.icon}px)`);
  }
  await context.close();
});
