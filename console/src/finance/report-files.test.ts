// Files checked by real tools: a CSV parser and the PDF utilities (qpdf, poppler); ./test installs them.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parse } from 'csv-parse/sync';
import { afterAll, describe, expect, it } from 'vitest';
import { buildReportCsv } from './report-csv';
import { buildReportPdf } from './report-pdf';
import { buildIncomeCsv } from './income-screen';
import type { IncomeRow } from './income';

const folder = mkdtempSync(join(tmpdir(), 'tessaro-report-'));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

const columns = [
  { path: 'report.readableId', label: 'Reservation #' },
  { path: 'client.name', label: 'Client' },
  { path: 'pu.formatted_address', label: 'Pickup' },
  { path: 'notes', label: '' },
];

describe('report CSV read by a CSV parser', () => {
  const reservations = [
    { readableId: 1, client: { name: 'Quote "Q" Ltd' }, pu: { formatted_address: '1 Main St, Apt 2' }, notes: 'line one\nline two' },
    { readableId: 2, client: { name: '=HYPERLINK("http://x.test")' }, pu: { formatted_address: '+1 555' }, notes: '@SUM(A1)' },
    { readableId: 3, client: { name: '-20.00' }, pu: { formatted_address: '-74.00600' }, notes: '\tTabbed' },
    { readableId: 4, client: { name: '-5 apples' }, pu: { formatted_address: '\rreturn' }, notes: 'plain' },
  ];
  const csv = buildReportCsv(reservations, columns, {});

  it('starts with a byte-order mark and separates lines with LF', () => {
    expect(csv.charCodeAt(0)).toBe(0xfeff);
    expect(csv).not.toContain('\r\n');
  });

  it('gives back the same cells, formulas guarded and plain numbers untouched', () => {
    const cells = parse(csv, { bom: true, relax_column_count: false }) as string[][];
    expect(cells).toEqual([
      ['Reservation #', 'Client', 'Pickup', 'notes'],
      ['1', 'Quote "Q" Ltd', '1 Main St, Apt 2', 'line one\nline two'],
      ['2', '\'=HYPERLINK("http://x.test")', '\'+1 555', '\'@SUM(A1)'],
      ['3', '-20.00', '-74.00600', '\'\tTabbed'],
      ['4', '\'-5 apples', '\'\rreturn', 'plain'],
    ]);
  });

  it('keeps the income CSV without BOM and guarded the same way', () => {
    const row: IncomeRow = { id: 'r', readableId: '9', day: 1_709_667_000, currency: 'USD', client: '-Ava, "A"', company: 'Co\nLine', status: 'Unknown',
      booked: 120, collected: 0, refunded: 0, outstanding: 120, driverCost: 0, margin: -20, transactions: 0 };
    const text = buildIncomeCsv([row]);
    expect(text.charCodeAt(0)).not.toBe(0xfeff);
    const cells = parse(text) as string[][];
    expect(cells[0]).toHaveLength(13);
    expect(cells[1]).toEqual(['9', expect.any(String), '\'-Ava, "A"', 'Co\nLine', 'Unknown', 'USD', '120', '0', '0', '120', '0', '-20', '0']);
  });
});

describe('report PDF checked by qpdf and poppler', () => {
  const rows = Array.from({ length: 50 }, (_, i) => ({ readableId: i + 1, client: { name: `Client row ${i + 1}` }, pu: { formatted_address: `${i + 1} Main St` } }));
  const tool = (name: string, args: string[]) => execFileSync(name, args, { encoding: 'utf8' });

  it('writes 50 rows on three valid pages, 23 to a page', async () => {
    const bytes = await buildReportPdf(rows, columns, {}, { title: 'Reservations report', subtitle: 'March' });
    const file = join(folder, 'report.pdf');
    writeFileSync(file, bytes);
    expect(tool('qpdf', ['--check', file])).toContain('No syntax or stream encoding errors');
    const info = tool('pdfinfo', [file]);
    expect(info).toMatch(/Pages:\s+3\b/);
    const [, width, height] = /Page size:\s+([\d.]+) x ([\d.]+)/.exec(info)!;
    expect(Number(height)).toBe(595);
    expect(Number(width)).toBeGreaterThanOrEqual(842);
    const page = (n: number) => tool('pdftotext', ['-layout', '-f', String(n), '-l', String(n), file, '-']);
    const first = page(1);
    expect(first).toContain('Page 1/3');
    expect(first).toContain('Reservations report');
    expect(first).toMatch(/Reservation #\s+Client\s+Pickup\s+notes/);
    expect(first).toContain('Client row 23');
    expect(first).not.toContain('Client row 24');
    expect(page(2)).toContain('Client row 24');
    expect(page(2)).toContain('Page 2/3');
    expect(page(3)).toContain('Client row 50');
  });

  it('writes one empty page without rows', async () => {
    const file = join(folder, 'empty.pdf');
    writeFileSync(file, await buildReportPdf([], columns));
    expect(tool('pdfinfo', [file])).toMatch(/Pages:\s+1\b/);
  });

  it('fails naming a character outside WinAnsi', async () => {
    await expect(buildReportPdf([{ readableId: 1, client: { name: 'Łukasz' } }], columns)).rejects.toThrow('The PDF cannot show the character "Ł" (U+0141).');
  });
});
