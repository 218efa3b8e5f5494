// Makes, once, the committed placeholder agreement and the e2e fixture files of the commercial
// partner application. Run from console/: `node scripts/commercial-assets.mjs` (qpdf encrypts one
// fixture, poppler's pdftoppm draws the JPEG). The outputs are committed; the legal text replaces the placeholder agreement later.
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { deflateSync } from 'node:zlib';
import { PDFDocument, StandardFonts, rgb } from 'pdf-lib';

const agreementDir = 'public/docs/legal/commercial-partners';
const agreementFile = `${agreementDir}/KORVANE_Master_Commercial_Partner_Agreement_FINAL_EN_WEB.pdf`;
const fixtures = 'e2e/fixtures';

async function textPdf(pages, title) {
  const doc = await PDFDocument.create({ updateMetadata: false });
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const bold = await doc.embedFont(StandardFonts.HelveticaBold);
  pages.forEach((lines, index) => {
    const page = doc.addPage([612, 792]);
    page.drawText(title, { x: 54, y: 730, size: 16, font: bold, color: rgb(0.6, 0.1, 0.1) });
    lines.forEach((line, i) => page.drawText(line, { x: 54, y: 690 - i * 16, size: 11, font }));
    page.drawText(`Page ${index + 1} of ${pages.length}`, { x: 54, y: 40, size: 9, font });
  });
  doc.setTitle(title);
  doc.setCreationDate(new Date(Date.UTC(2026, 0, 1)));
  doc.setModificationDate(new Date(Date.UTC(2026, 0, 1)));
  return doc.save({ useObjectStreams: false });
}

function crc32(bytes) {
  let c = -1;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k += 1) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return (c ^ -1) >>> 0;
}

function png(width, height, [r, g, b]) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.alloc(1 + width * 3);
  for (let x = 0; x < width; x += 1) row.set([r, g, b], 1 + x * 3);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

mkdirSync(agreementDir, { recursive: true });
mkdirSync(fixtures, { recursive: true });

const placeholderPages = Array.from({ length: 9 }, (_, i) => [
  'PLACEHOLDER - NOT THE AGREEMENT TEXT.',
  'This document stands in for the Master Commercial Partner Agreement',
  'until the legal text is shipped with the console. It has no legal effect.',
  `Section ${i + 1}: placeholder content.`,
]);
writeFileSync(agreementFile, await textPdf(placeholderPages, 'KORVANE Master Commercial Partner Agreement - PLACEHOLDER'));

writeFileSync(`${fixtures}/three-pages.pdf`, await textPdf([['Fixture page one'], ['Fixture page two'], ['Fixture page three']], 'Fixture document'));
writeFileSync(`${fixtures}/image-named.pdf`, png(120, 80, [20, 90, 160]));
writeFileSync(`${fixtures}/portrait.png`, png(100, 200, [200, 120, 40]));
// A small JPEG: the fixture's first page rendered by poppler.
execFileSync('pdftoppm', ['-jpeg', '-r', '12', '-singlefile', '-f', '1', '-l', '1', `${fixtures}/three-pages.pdf`, `${fixtures}/photo`]);
writeFileSync(`${fixtures}/text-named.pdf`, 'This is plain text, not a PDF.\n');
writeFileSync(`${fixtures}/text-named.png`, 'This is plain text, not an image.\n');
const plain = `${fixtures}/.plain-for-encryption.pdf`;
writeFileSync(plain, await textPdf([['Encrypted fixture']], 'Encrypted fixture'));
execFileSync('qpdf', ['--encrypt', 'user-pass', 'owner-pass', '256', '--', plain, `${fixtures}/encrypted.pdf`]);
rmSync(plain);
