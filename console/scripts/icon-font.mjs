#!/usr/bin/env node
// Build step: the Material Icons font cut down to the icons the sources render
// (scripts/icon-names.mjs), written to generated/material-icons.woff2, which the
// theme's @font-face loads. The full font is about 125 KB; the cut is a few KB.
//
// Each name is shaped with HarfBuzz to find its ligature glyph; a name that does not
// shape to one glyph is not an icon, and the build stops there. The subset keeps the
// letters, those ligature glyphs and, without layout closure, only the ligatures that
// produce them. Same inputs give the same bytes.
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as hb from 'harfbuzzjs';
import { iconNamesInSources, isIconName } from './icon-names.mjs';

const require = createRequire(import.meta.url);
const fontverter = require('fontverter');

const consoleDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const fullFont = require.resolve('material-icons/iconfont/material-icons.woff2');
export const subsetFontFile = path.join(consoleDir, 'generated/material-icons.woff2');

const HB_MEMORY_MODE_READONLY = 1;
const HB_SUBSET_SETS_LAYOUT_FEATURE_TAG = 6;
const HB_SUBSET_FLAGS_NO_LAYOUT_CLOSURE = 0x200;

/** Glyph of each name's ligature; throws on a name the font does not know. */
function ligatureGlyphs(ttf, names) {
  const font = new hb.Font(new hb.Face(new hb.Blob(ttf)));
  const glyphs = new Map();
  const unknown = [];
  for (const name of names) {
    const buffer = new hb.Buffer();
    buffer.addText(name);
    buffer.guessSegmentProperties();
    hb.shape(font, buffer);
    const infos = buffer.getGlyphInfos();
    if (!isIconName(name) || infos.length !== 1 || infos[0].codepoint === 0) unknown.push(name);
    else glyphs.set(name, infos[0].codepoint);
  }
  return { glyphs, unknown };
}

async function subsetWasm() {
  const wasm = readFileSync(require.resolve('harfbuzzjs/dist/harfbuzz-subset.wasm'));
  const { instance } = await WebAssembly.instantiate(wasm);
  instance.exports._initialize();
  return instance.exports;
}

/** The TrueType bytes of `ttf` keeping `text`'s characters, `glyphIds` and the ligatures between them. */
async function subsetTtf(ttf, text, glyphIds) {
  const hbs = await subsetWasm();
  const heap = () => new Uint8Array(hbs.memory.buffer);
  const fontData = hbs.malloc(ttf.byteLength);
  heap().set(ttf, fontData);
  const blob = hbs.hb_blob_create(fontData, ttf.byteLength, HB_MEMORY_MODE_READONLY, 0, 0);
  const face = hbs.hb_face_create(blob, 0);
  hbs.hb_blob_destroy(blob);
  const input = hbs.hb_subset_input_create_or_fail();
  try {
    // Every layout feature (ligatures above all), but no closure over them.
    const features = hbs.hb_subset_input_set(input, HB_SUBSET_SETS_LAYOUT_FEATURE_TAG);
    hbs.hb_set_clear(features);
    hbs.hb_set_invert(features);
    hbs.hb_subset_input_set_flags(input, hbs.hb_subset_input_get_flags(input) | HB_SUBSET_FLAGS_NO_LAYOUT_CLOSURE);
    const unicodes = hbs.hb_subset_input_unicode_set(input);
    for (const character of text) hbs.hb_set_add(unicodes, character.codePointAt(0));
    const glyphSet = hbs.hb_subset_input_glyph_set(input);
    for (const glyph of glyphIds) hbs.hb_set_add(glyphSet, glyph);
    const subset = hbs.hb_subset_or_fail(face, input);
    if (subset === 0) throw new Error('HarfBuzz could not subset the icon font');
    const result = hbs.hb_face_reference_blob(subset);
    const bytes = heap().slice(hbs.hb_blob_get_data(result, 0), hbs.hb_blob_get_data(result, 0) + hbs.hb_blob_get_length(result));
    hbs.hb_blob_destroy(result);
    hbs.hb_face_destroy(subset);
    return bytes;
  } finally {
    hbs.hb_subset_input_destroy(input);
    hbs.hb_face_destroy(face);
    hbs.free(fontData);
  }
}

/** Writes the cut font; returns the icon names it holds. */
export async function buildIconFont() {
  const used = iconNamesInSources(path.join(consoleDir, 'src'));
  const names = [...used.keys()];
  const ttf = new Uint8Array(await fontverter.convert(readFileSync(fullFont), 'truetype'));
  const { glyphs, unknown } = ligatureGlyphs(ttf, names);
  if (unknown.length) {
    const where = unknown.map((name) => `  ${name} (${used.get(name).join(', ')})`).join('\n');
    throw new Error(`Not Material Icons names:\n${where}`);
  }
  const letters = [...new Set(names.join(''))].sort().join('');
  const cut = await subsetTtf(ttf, letters, [...glyphs.values()]);
  const woff2 = await fontverter.convert(Buffer.from(cut), 'woff2');
  mkdirSync(path.dirname(subsetFontFile), { recursive: true });
  writeFileSync(subsetFontFile, woff2);
  return { names, bytes: woff2.length };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  buildIconFont().then(
    ({ names, bytes }) => console.log(`icon font: ${names.length} icons, ${(bytes / 1024).toFixed(1)} KB`),
    (failure) => {
      console.error(failure.message);
      process.exit(1);
    },
  );
}
