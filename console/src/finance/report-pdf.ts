/**
 * Report PDF: a landscape table in the standard Helvetica faces, 23 rows a page. Texts are written in
 * WinAnsi without substitution, so a character outside it fails the export by name.
 */
import { PDFDocument, StandardFonts, rgb, type PDFFont } from 'pdf-lib';
import { downloadFile } from './csv-text';
import { formatReportValue, resolveFieldValue, type ReportContext } from './report-engine';
import type { Column } from './report-fields';
import type { Data } from './report-values';

export interface PdfOptions { title?: string; subtitle?: string }

const pageHeight = 595;
const margin = 28;
const rowHeight = 18;
const headerHeight = 22;
export const rowsPerPage = Math.max(1, Math.floor((pageHeight - 92 - 56 - 22) / rowHeight));

const titleColour = rgb(0.08, 0.15, 0.32);
const mutedColour = rgb(0.36, 0.42, 0.56);
const bandColour = rgb(0.9, 0.93, 0.98);
const stripeColour = rgb(0.97, 0.98, 1);
const cellColour = rgb(0.17, 0.2, 0.29);

// Windows-1252 above 0x7F that is not Latin-1.
const winAnsiExtras = new Set('€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ');

function checkWinAnsi(textValue: string): void {
  for (const character of textValue) {
    const code = character.codePointAt(0)!;
    if ((code >= 0x20 && code <= 0x7e) || (code >= 0xa0 && code <= 0xff) || winAnsiExtras.has(character)) continue;
    const hex = code.toString(16).toUpperCase().padStart(4, '0');
    throw new Error(`The PDF cannot show the character "${character}" (U+${hex}).`);
  }
}

const cellText = (value: string): string => value.replace(/\s+/g, ' ').trim();

/** The PDF's bytes. */
export async function buildReportPdf(reservations: readonly Data[], columns: readonly Column[], context: ReportContext = {}, options: PdfOptions = {}): Promise<Uint8Array> {
  const title = options.title ?? 'Reservations report';
  const labels = columns.map((column) => cellText(column.label || column.path));
  const rows = reservations.map((reservation) =>
    columns.map((column) => cellText(formatReportValue(resolveFieldValue(reservation, column.path, context), 'pdf'))));
  [title, options.subtitle ?? '', ...labels].forEach(checkWinAnsi);
  rows.forEach((row) => row.forEach(checkWinAnsi));

  const pdf = await PDFDocument.create();
  const regular = await pdf.embedFont(StandardFonts.Helvetica);
  const bold = await pdf.embedFont(StandardFonts.HelveticaBold);
  const width = (font: PDFFont, value: string) => font.widthOfTextAtSize(value, 8);
  const widths = labels.map((label, index) =>
    Math.max(72, width(bold, label), ...rows.map((row) => width(regular, row[index]))) + 12);
  const tableWidth = widths.reduce((sum, value) => sum + value, 0);
  const pageWidth = Math.max(842, tableWidth + margin * 2);
  const xs = widths.map((_, index) => margin + widths.slice(0, index).reduce((sum, value) => sum + value, 0));
  const pageCount = Math.max(1, Math.ceil(rows.length / rowsPerPage));

  for (let pageIndex = 0; pageIndex < pageCount; pageIndex += 1) {
    const page = pdf.addPage([pageWidth, pageHeight]);
    page.drawText(title, { x: margin, y: 555, size: 18, font: bold, color: titleColour });
    if (options.subtitle) page.drawText(options.subtitle, { x: margin, y: 537, size: 9, font: regular, color: mutedColour });
    page.drawText(`Page ${pageIndex + 1}/${pageCount}`, { x: margin, y: 523, size: 8, font: regular, color: mutedColour });
    const tableTop = 503;
    page.drawRectangle({ x: margin, y: tableTop - headerHeight, width: tableWidth, height: headerHeight, color: bandColour });
    labels.forEach((label, index) => page.drawText(label, { x: xs[index] + 6, y: 489, size: 8, font: bold, color: titleColour }));
    rows.slice(pageIndex * rowsPerPage, (pageIndex + 1) * rowsPerPage).forEach((row, i) => {
      const y = tableTop - headerHeight - rowHeight * (i + 1);
      if (i % 2 === 0) page.drawRectangle({ x: margin, y, width: tableWidth, height: rowHeight, color: stripeColour });
      row.forEach((cell, index) => {
        if (cell !== '') page.drawText(cell, { x: xs[index] + 6, y: y + 6, size: 8, font: regular, color: cellColour });
      });
    });
  }
  return pdf.save();
}

/** Downloads the report as PDF; nothing happens without columns. */
export async function exportPdf(reservations: readonly Data[], columns: readonly Column[], context: ReportContext = {},
  fileName = 'reservations-report.pdf', title = 'Reservations report', subtitle?: string): Promise<void> {
  if (columns.length === 0) return;
  downloadFile(await buildReportPdf(reservations, columns, context, { title, subtitle }), fileName, 'application/pdf');
}
