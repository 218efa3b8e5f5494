// @vitest-environment node
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { commercialSettings, documentKeys, type DocumentKey } from './catalogue';
import { fitImage, layoutDetails, pdfSafeText, wrapText } from './agreement-package';
import { newForm, type ApplicationForm } from './application';
import { buildDocumentManifest, sha256Hex, type FilesByKey } from './documents';
import { buildAgreementPackage, type CommercialPorts } from './flows';

const consoleRoot = resolve(__dirname, '../../..');
const fixture = (name: string) => readFileSync(join(consoleRoot, 'e2e/fixtures', name));
const agreementBytes = readFileSync(join(consoleRoot, 'public', commercialSettings.agreementPath));

describe('pdfSafeText', () => {
  it.each([
    [undefined, '-'],
    [null, '-'],
    ['José Núñez', 'Jose Nunez'],
    ['“Acme” ‘Limo’ – Co — Ltd', '"Acme" \'Limo\' - Co - Ltd'],
    ['ﬁle', 'file'], // compatibility decomposition
    ['Иван', '????'],
    ['a·b\tc', 'a?b?c'],
  ])('%j → %j', (value, expected) => {
    expect(pdfSafeText(value)).toBe(expected);
  });
});

describe('wrapText', () => {
  it('fills lines greedily up to 78 characters and keeps an over-long word alone', () => {
    const long = 'x'.repeat(90);
    const lines = wrapText(`${'word '.repeat(20)}${long} tail`);
    expect(lines).toEqual(['word '.repeat(15).trim(), 'word '.repeat(5).trim(), long, 'tail']);
    expect(lines[0]).toHaveLength(74);
  });
  it.each([
    ['', ['-']],
    ['  \n ', ['-']],
    ['a\nb\n\nc', ['a b c']],
    [`${'a'.repeat(39)} ${'b'.repeat(38)}`, [`${'a'.repeat(39)} ${'b'.repeat(38)}`]], // exactly 78
    [`${'a'.repeat(39)} ${'b'.repeat(39)}`, ['a'.repeat(39), 'b'.repeat(39)]],
  ])('%j', (text, lines) => {
    expect(wrapText(text)).toEqual(lines);
  });
});

describe('details layout', () => {
  it('moves the row that does not fit to a "(continued)" page', () => {
    // Each 1-line row takes 35 points from 678: after 17 rows the cursor is at 83, and 83 - 39 < 48.
    const rows = Array.from({ length: 20 }, (_, i) => ({ label: `Row ${i}`, value: 'v' }));
    const pages = layoutDetails(rows);
    expect(pages.map((p) => p.rows.length)).toEqual([17, 3]);
    expect(pages[0].subtitle).toBe('KORVANE Master Commercial Partner Agreement');
    expect(pages[1].subtitle).toBe('KORVANE Master Commercial Partner Agreement (continued)');
    expect(pages[1].rows[0]).toMatchObject({ label: 'Row 17', labelY: 678, lines: [{ text: 'v', y: 664 }] });
    expect(pages[0].rows[1].labelY).toBe(678 - 35);
  });
  it('keeps a tall row whole', () => {
    const tall = { label: 'Tall', value: Array.from({ length: 48 }, () => 'x'.repeat(70)).join(' ') };
    const pages = layoutDetails([{ label: 'A', value: 'a' }, tall]);
    expect(pages.map((p) => p.rows.map((r) => r.label))).toEqual([['A'], ['Tall']]);
  });
});

describe('image fit', () => {
  it.each([
    [1000, 2000, { x: 136, y: 40, width: 340, height: 680 }],
    [2096, 680, { x: 44, y: 295, width: 524, height: 170 }],
    [100, 200, { x: 256, y: 280, width: 100, height: 200 }], // never enlarged
  ])('%i × %i', (w, h, box) => {
    expect(fitImage(w, h)).toEqual(box);
  });
});

// ---------------------------------------------------------------- the package, checked by real tools

const work = mkdtempSync(join(tmpdir(), 'agreement-package-'));
afterAll(() => rmSync(work, { recursive: true, force: true }));

const fixtureOf: Record<DocumentKey, [string, number]> = {
  filing_receipt: ['three-pages.pdf', 3],
  ein_verification: ['image-named.pdf', 1],
  certificate_of_incorporation: ['photo.jpg', 1],
  corporate_authority: ['three-pages.pdf', 3],
  signer_photo_id: ['portrait.png', 1],
  signed_w9: ['three-pages.pdf', 3],
  business_address_proof: ['photo.jpg', 1],
};

function filesOf(overrides: Partial<Record<DocumentKey, string>> = {}): FilesByKey {
  return Object.fromEntries(documentKeys.map((key) => {
    const name = overrides[key] ?? fixtureOf[key][0];
    return [key, new File([fixture(name)], name)];
  })) as FilesByKey;
}

function signedForm(): ApplicationForm {
  const form = newForm({ email: 'Rep@Acme.test', displayName: 'José Núñez', phoneNumber: '+1 212 555 0100' }, 'Acme Limo');
  Object.assign(form.agreementSubmission, {
    dbaName: '', entityJurisdiction: 'New York', businessAddress: '1 Main St, New York, NY 10001, USA',
    authorizedRepresentativeTitle: 'President', signatureName: 'José Núñez', signatureDate: '2026-03-05', electronicSignatureConsent: true,
  });
  return form;
}

function fakePorts(agreement: Response | Error = new Response(agreementBytes)) {
  const uploads: { path: string; bytes: Uint8Array; contentType?: string }[] = [];
  const ports: CommercialPorts = {
    api: { get: async () => null, put: async () => null, post: async () => null },
    files: {
      upload(path, data, options) {
        const done = data.arrayBuffer().then((buffer) => {
          uploads.push({ path, bytes: new Uint8Array(buffer), contentType: options?.contentType });
          return { path, name: path, size: buffer.byteLength, contentType: options?.contentType ?? '', customMetadata: {}, updated: '' };
        });
        return { done, cancel() {} };
      },
      downloadUrl: async (path) => `http://127.0.0.1:47800/storage/v1/o/${encodeURIComponent(path)}?alt=media`,
    },
    fetch: async () => {
      if (agreement instanceof Error) throw agreement;
      return agreement;
    },
    now: () => 1767268800000,
    storageOrigin: 'http://127.0.0.1:47800',
  };
  return { ports, uploads };
}

const tool = (name: string, ...args: string[]) => execFileSync(name, args, { encoding: 'utf8' });

describe('buildAgreementPackage', () => {
  it('builds a package the PDF tools accept, with every page, fingerprint and the signature', async () => {
    const bundle = await buildDocumentManifest(filesOf());
    const { ports, uploads } = fakePorts();
    const record = await buildAgreementPackage(ports, signedForm(), 'Acme Limo', 'Rep@Acme.test', bundle);

    expect(uploads).toHaveLength(1);
    const [{ path, bytes, contentType }] = uploads;
    expect(record).toMatchObject({
      storagePath: 'users/rep@acme.test/agreements/commercial-partner/1767268800000-commercial-partner-Jos-N-ez-2026-03-05.pdf',
      fileName: 'commercial-partner-Jos-N-ez-2026-03-05.pdf',
      contentType: 'application/pdf', generatedAt: 1767268800000, attachmentCount: 7,
      attachmentManifestSha256: bundle.manifestSha256,
    });
    expect(path).toBe(record.storagePath);
    expect(contentType).toBe('application/pdf');
    expect(record.sha256).toBe(await sha256Hex(bytes));

    const file = join(work, 'package.pdf');
    writeFileSync(file, bytes);
    expect(tool('qpdf', '--check', file)).toMatch(/No syntax or stream encoding errors/);
    expect(Buffer.from(bytes).includes('/ObjStm')).toBe(false);

    const info = tool('pdfinfo', file);
    const attachmentPages = Object.values(fixtureOf).reduce((sum, [, pages]) => sum + 1 + pages, 0);
    const detailsPages = 1;
    expect(info).toMatch(/^Title:\s+KORVANE Master Commercial Partner Agreement$/m);
    expect(info).toMatch(/^Author:\s+KORVANE INC\.$/m);
    expect(info).toMatch(/^Subject:\s+Electronically signed agreement submission$/m);
    expect(info).toMatch(new RegExp(`^Pages:\\s+${9 + detailsPages + attachmentPages + 1}$`, 'm'));

    const text = tool('pdftotext', '-layout', file, '-');
    for (const entry of bundle.manifest) expect(text).toContain(entry.sha256);
    expect(text).toContain('filing_receipt: three-pages.pdf - SHA-256');
    expect(text).toContain('Not provided'); // the empty DBA
    expect(text).toContain('Jose Nunez');
    expect(text).toContain('Signed: 2026-03-05');
    expect(text).toContain('Fixture page three'); // copied attachment pages
    // The agreement stays first: page 1 is its own.
    expect(tool('pdftotext', '-f', '1', '-l', '1', file, '-')).toContain('PLACEHOLDER');
    expect(tool('pdftotext', '-f', '10', '-l', '10', file, '-')).toContain('AGREEMENT SUBMISSION DETAILS');
  });

  it.each<[string, Partial<Record<DocumentKey, string>>, Response | Error, string]>([
    ['an encrypted attachment', { filing_receipt: 'encrypted.pdf' }, new Response(agreementBytes), 'Filing Receipt could not be read as a PDF.'],
    ['an agreement that is not a PDF', {}, new Response('<html>'), 'The agreement URL did not return a PDF.'],
    ['an agreement that does not load', {}, new Response('gone', { status: 404 }), 'The agreement document could not be loaded.'],
    ['a network failure', {}, new Error('offline'), 'The agreement document could not be loaded.'],
  ])('%s fails with its message and uploads nothing', async (_name, overrides, agreement, message) => {
    const bundle = await buildDocumentManifest(filesOf(overrides));
    const { ports, uploads } = fakePorts(agreement);
    await expect(buildAgreementPackage(ports, signedForm(), 'Acme', 'rep@acme.test', bundle)).rejects.toThrow(message);
    expect(uploads).toHaveLength(0);
  });
});
