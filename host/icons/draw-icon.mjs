// Draws the application icon (the brand's letter mark on its blue) as SVG and
// as PNGs of every size the desktop asks for. Run once after changing the
// shapes: node host/icons/draw-icon.mjs. No dependencies: shapes are a rounded
// square and two bars, rasterised with 4 x 4 supersampling.
import { writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const blue = [0x1f, 0x3a, 0x8a];
const white = [0xff, 0xff, 0xff];
// In units of the icon's side (0..1).
const corner = 0.22;
const bars = [
  { x0: 0.24, y0: 0.22, x1: 0.76, y1: 0.36 }, // the T's top
  { x0: 0.42, y0: 0.22, x1: 0.58, y1: 0.78 }, // its stem
];

function insideRoundedSquare(x, y) {
  const cx = Math.min(Math.max(x, corner), 1 - corner);
  const cy = Math.min(Math.max(y, corner), 1 - corner);
  return (x - cx) ** 2 + (y - cy) ** 2 <= corner ** 2;
}
const insideLetter = (x, y) => bars.some((b) => x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1);

function rgba(size) {
  const pixels = Buffer.alloc(size * size * 4);
  const n = 4;
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let cover = 0;
      let letter = 0;
      for (let sy = 0; sy < n; sy++) {
        for (let sx = 0; sx < n; sx++) {
          const x = (px + (sx + 0.5) / n) / size;
          const y = (py + (sy + 0.5) / n) / size;
          if (!insideRoundedSquare(x, y)) continue;
          cover++;
          if (insideLetter(x, y)) letter++;
        }
      }
      const o = (py * size + px) * 4;
      const t = cover ? letter / cover : 0;
      for (let c = 0; c < 3; c++) pixels[o + c] = Math.round(blue[c] * (1 - t) + white[c] * t);
      pixels[o + 3] = Math.round((255 * cover) / (n * n));
    }
  }
  return pixels;
}

const crcTable = Array.from({ length: 256 }, (_, k) => {
  let c = k;
  for (let i = 0; i < 8; i++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, tail]);
}
function png(size) {
  const pixels = rgba(size);
  const rows = Buffer.alloc(size * (size * 4 + 1));
  for (let y = 0; y < size; y++) pixels.copy(rows, y * (size * 4 + 1) + 1, y * size * 4, (y + 1) * size * 4);
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 6, 0, 0, 0], 8); // 8-bit RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const hex = (c) => `#${c.map((v) => v.toString(16).padStart(2, '0')).join('')}`;
const unit = 256;
const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${unit}" height="${unit}" viewBox="0 0 ${unit} ${unit}">
  <rect width="${unit}" height="${unit}" rx="${corner * unit}" fill="${hex(blue)}"/>
${bars.map((b) => `  <rect x="${b.x0 * unit}" y="${b.y0 * unit}" width="${(b.x1 - b.x0) * unit}" height="${(b.y1 - b.y0) * unit}" fill="${hex(white)}"/>`).join('\n')}
</svg>
`;
writeFileSync(join(here, 'tessaro-company.svg'), svg);
for (const [name, size] of [['32x32.png', 32], ['48x48.png', 48], ['64x64.png', 64], ['128x128.png', 128], ['128x128@2x.png', 256]]) {
  writeFileSync(join(here, name), png(size));
}
