// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { documentKeys, type DocumentKey } from './catalogue';
import {
  buildDocumentManifest, fileSizeText, manifestSha256, safePathSegment, sniffContentType, validateRequiredDocuments,
  type ChosenFile, type FilesByKey,
} from './documents';

const MB = 1024 * 1024;
const pdfBytes = new TextEncoder().encode('%PDF-1.7\n');
const pngBytes = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]);

/** A file of `size` bytes that starts with `head`. */
function fileOf(name: string, head: Uint8Array, size = head.length, type = ''): ChosenFile {
  const bytes = new Uint8Array(size);
  bytes.set(head.subarray(0, size));
  return new File([bytes], name, { type });
}

function allFiles(size = pdfBytes.length): FilesByKey {
  return Object.fromEntries(documentKeys.map((key) => [key, fileOf(`${key}.pdf`, pdfBytes, size)])) as FilesByKey;
}

describe('sniffContentType', () => {
  it.each([
    ['%PDF-1.4', 'application/pdf'],
    ['%PDF', null], // the dash belongs to the signature
    ['<svg xmlns="http://www.w3.org/2000/svg"/>', null],
    ['GIF89a', null],
  ])('text %j → %s', (head, type) => {
    expect(sniffContentType(new TextEncoder().encode(head))).toBe(type);
  });
  it.each([
    [[137, 80, 78, 71, 13, 10], 'image/png'],
    [[137, 80, 78], null],
    [[255, 216, 255, 224], 'image/jpeg'],
    [[255, 217], null],
    [[], null],
  ])('bytes %j → %s', (bytes, type) => {
    expect(sniffContentType(new Uint8Array(bytes))).toBe(type);
  });
});

describe('validateRequiredDocuments', () => {
  it('names every missing title in catalogue order when all are required', async () => {
    const files = allFiles();
    files.ein_verification = null;
    delete files.business_address_proof;
    await expect(validateRequiredDocuments(files, true)).rejects.toThrow(
      'Attach all required company documents. Missing: IRS EIN verification, Proof of Business Address.',
    );
    await expect(validateRequiredDocuments(files, false)).resolves.toHaveLength(5);
  });

  it.each([
    [0, 'Filing Receipt must be between 1 byte and 15 MB.'],
    [15 * MB + 1, 'Filing Receipt must be between 1 byte and 15 MB.'],
    [15 * MB, null],
    [5, null],
  ])('a file of %i bytes → %s', { timeout: 60_000 }, async (size, message) => {
    const run = validateRequiredDocuments({ filing_receipt: fileOf('a.pdf', pdfBytes, size) }, false);
    if (message) await expect(run).rejects.toThrow(message);
    else await expect(run).resolves.toHaveLength(1);
  });

  it('fails at the seventh file of 6 MB: the total passes 40 MB', async () => {
    await expect(validateRequiredDocuments(allFiles(6 * MB), true)).rejects.toThrow('The attached documents must total 40 MB or less.');
    const six = allFiles(6 * MB);
    six.business_address_proof = null;
    await expect(validateRequiredDocuments(six, false)).resolves.toHaveLength(6);
  }, 60_000); // hashes 36 MB: generous on a loaded machine

  it('reads the type from the bytes, never from the name or the declared type', async () => {
    const [png] = await validateRequiredDocuments({ signed_w9: fileOf('w9.pdf', pngBytes, pngBytes.length, 'application/pdf') }, false);
    expect(png).toMatchObject({ contentType: 'image/png', fileName: 'w9.pdf', size: 8 });
    const text = fileOf('w9.pdf', new TextEncoder().encode('plain text'), 10, 'application/pdf');
    await expect(validateRequiredDocuments({ signed_w9: text }, false)).rejects.toThrow('Signed corporation Form W-9 must be a valid PDF, JPEG, or PNG file.');
  });

  it('fingerprints the bytes and falls back to the title for a nameless file, cut to 300 characters', async () => {
    const abc = new File([new Uint8Array([255, 216, ...new TextEncoder().encode('abc')])], '');
    const [doc] = await validateRequiredDocuments({ filing_receipt: abc }, false);
    expect(doc.fileName).toBe('Filing Receipt');
    const expected = await crypto.subtle.digest('SHA-256', new Uint8Array([255, 216, 97, 98, 99]));
    expect(doc.sha256).toBe(Buffer.from(expected).toString('hex'));
    const [long] = await validateRequiredDocuments({ filing_receipt: fileOf(`${'n'.repeat(400)}.pdf`, pdfBytes) }, false);
    expect(long.fileName).toHaveLength(300);
  });
});

describe('manifest', () => {
  it('fingerprints the compact key/sha256 array (checked against sha256sum)', async () => {
    const manifest = [
      { key: 'filing_receipt', sha256: 'aa', fileName: 'ignored', size: 1 },
      { key: 'ein_verification', sha256: 'bb', contentType: 'image/png' },
    ];
    expect(await manifestSha256(manifest)).toBe('b4ff597453a5b6c59ca0de4fd4b6aa607ed6c47d579b71166b6dd02ce4be2460');
  });

  it('lists the seven documents in catalogue order whatever order they were chosen in', async () => {
    const files = allFiles();
    const reversed = Object.fromEntries(Object.entries(files).reverse()) as FilesByKey;
    const bundle = await buildDocumentManifest(reversed);
    expect(bundle.manifest.map((m) => m.key)).toEqual(documentKeys as DocumentKey[]);
    expect(Object.keys(bundle.manifest[0])).toEqual(['key', 'fileName', 'contentType', 'size', 'sha256']);
    expect(bundle.manifestSha256).toBe(await manifestSha256(bundle.manifest));
  });
});

describe('safePathSegment and size texts', () => {
  it.each([
    ['  Jane Doe  ', 'x', 'Jane-Doe'],
    ['../../etc/passwd', 'x', '..-..-etc-passwd'],
    ['***', 'fallback', 'fallback'],
    ['', 'company-profile', 'company-profile'],
    ['Zoë & Co.', 'x', 'Zo-Co.'],
    ['a'.repeat(120), 'x', 'a'.repeat(100)],
  ])('%j → %j', (value, fallback, expected) => {
    expect(safePathSegment(value, fallback)).toBe(expected);
  });

  it.each([
    [0, ''], [1, '1 KB'], [1536, '2 KB'], [1024 * 1024 - 1, '1024 KB'], [1024 * 1024, '1.0 MB'], [15.5 * MB, '15.5 MB'],
  ])('%i bytes → %j', (bytes, text) => {
    expect(fileSizeText(bytes)).toBe(text);
  });
});
