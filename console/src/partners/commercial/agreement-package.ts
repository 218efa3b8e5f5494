/**
 * The signed agreement package: the shipped agreement, the submission details with every document's
 * fingerprint, the documents themselves and the typed signature, as one PDF whose SHA-256 travels with
 * the application. Standard fonts only cover printable ASCII, so every drawn text is reduced to it.
 */
import { PDFDocument, StandardFonts, rgb, type PDFFont, type PDFPage } from 'pdf-lib';
import type { AgreementSubmission } from './application';
import type { ManifestBundle } from './documents';

export const pageWidth = 612;
export const pageHeight = 792;
export const maxPackageBytes = 50 * 1024 * 1024;
export const wrapWidth = 78;

const accent = rgb(0.02, 0.29, 0.52);
const textColour = rgb(0.08, 0.10, 0.14);
const muted = rgb(0.36, 0.40, 0.46);

export const packageMessages = {
  fetch: 'The agreement document could not be loaded.',
  notPdf: 'The agreement URL did not return a PDF.',
  tooLarge: 'The complete agreement package is larger than 50 MB.',
  unreadable: (title: string) => `${title} could not be read as a PDF.`,
};

export const packageInfo = {
  title: 'KORVANE Master Commercial Partner Agreement',
  author: 'KORVANE INC.',
  subject: 'Electronically signed agreement submission',
};

export function pdfSafeText(value: unknown): string {
  const source = value === undefined || value === null ? '-' : String(value);
  return source
    .replace(/[‘’‚‛]/g, "'")
    .replace(/[“”„‟]/g, '"')
    .replace(/[–—]/g, '-')
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .replace(/[^\x20-\x7e]/g, '?');
}

/** Greedy wrap of the sanitised text at `width` characters; an over-long word stands alone. */
export function wrapText(value: unknown, width = wrapWidth): string[] {
  // Split before sanitising: the sanitiser would turn line breaks into "?".
  const source = value === undefined || value === null ? '-' : String(value);
  const words = source.split(/\s+/).filter((word) => word !== '').map(pdfSafeText);
  const lines: string[] = [];
  let line = '';
  for (const word of words) {
    if (line === '') line = word;
    else if (line.length + 1 + word.length <= width) line += ` ${word}`;
    else {
      lines.push(line);
      line = word;
    }
  }
  if (line !== '') lines.push(line);
  return lines.length > 0 ? lines : ['-'];
}

export interface DetailRow {
  label: string;
  value: string;
}

export interface PlacedRow {
  label: string;
  labelY: number;
  lines: { text: string; y: number }[];
}

export interface DetailsPage {
  subtitle: string;
  rows: PlacedRow[];
}

const detailsTitle = 'AGREEMENT SUBMISSION DETAILS';
const detailsSubtitle = packageInfo.title;
const detailsTop = 678;

/** Places the rows on details pages: a row that does not fit above y = 48 starts a "(continued)" page. */
export function layoutDetails(rows: readonly DetailRow[]): DetailsPage[] {
  const pages: DetailsPage[] = [{ subtitle: detailsSubtitle, rows: [] }];
  let cursor = detailsTop;
  for (const row of rows) {
    const lines = wrapText(row.value);
    if (cursor - (26 + 13 * lines.length) < 48) {
      pages.push({ subtitle: `${detailsSubtitle} (continued)`, rows: [] });
      cursor = detailsTop;
    }
    const placed: PlacedRow = { label: row.label, labelY: cursor, lines: [] };
    cursor -= 14;
    for (const text of lines) {
      placed.lines.push({ text, y: cursor });
      cursor -= 13;
    }
    cursor -= 8;
    pages[pages.length - 1].rows.push(placed);
  }
  return pages;
}

/** An image scaled to fit 524 × 680 (never enlarged), centred in the box at (44, 40). */
export function fitImage(width: number, height: number): { x: number; y: number; width: number; height: number } {
  const scale = Math.min(524 / width, 680 / height, 1);
  const w = width * scale;
  const h = height * scale;
  return { x: 44 + (524 - w) / 2, y: 40 + (680 - h) / 2, width: w, height: h };
}

export function detailRows(submission: AgreementSubmission, profileName: string, bundle: Pick<ManifestBundle, 'manifest'>): DetailRow[] {
  const manifestText = bundle.manifest.map((m) => `${m.key}: ${m.fileName} - SHA-256 ${m.sha256}`).join('\n');
  return [
    { label: 'Legal company name', value: submission.legalCompanyName },
    { label: 'DBA / trade name', value: submission.dbaName.trim() === '' ? 'Not provided' : submission.dbaName },
    { label: 'Jurisdiction of organization', value: submission.entityJurisdiction },
    { label: 'Business address', value: submission.businessAddress },
    { label: 'Authorized representative', value: submission.authorizedRepresentativeName },
    { label: 'Representative title', value: submission.authorizedRepresentativeTitle },
    { label: 'Representative email', value: submission.authorizedRepresentativeEmail },
    { label: 'Representative phone', value: submission.authorizedRepresentativePhone },
    { label: 'Tied company profile', value: profileName },
    { label: 'Required company documents', value: manifestText },
  ];
}

interface Fonts {
  regular: PDFFont;
  bold: PDFFont;
}

function addPage(doc: PDFDocument, fonts: Fonts, title: string, subtitle?: string): PDFPage {
  const page = doc.addPage([pageWidth, pageHeight]);
  page.drawRectangle({ x: 0, y: 0, width: pageWidth, height: pageHeight, color: rgb(1, 1, 1) });
  page.drawText(pdfSafeText(title), { x: 44, y: 742, size: 15, font: fonts.bold, color: accent });
  if (subtitle) page.drawText(pdfSafeText(subtitle), { x: 44, y: 718, size: 9, font: fonts.regular, color: textColour });
  page.drawLine({ start: { x: 44, y: 704 }, end: { x: 568, y: 704 }, thickness: 1, color: accent });
  return page;
}

export function startsWithPdfMagic(bytes: Uint8Array): boolean {
  return bytes.length >= 5 && String.fromCharCode(...bytes.subarray(0, 5)) === '%PDF-';
}

export interface PackageInput {
  submission: AgreementSubmission;
  profileName: string;
  bundle: ManifestBundle;
}

/** The package bytes, from the agreement's bytes. Throws the texts of `packageMessages`. */
export async function assemblePackage(agreement: Uint8Array, input: PackageInput): Promise<Uint8Array> {
  if (!startsWithPdfMagic(agreement)) throw new Error(packageMessages.notPdf);
  let doc: PDFDocument;
  try {
    doc = await PDFDocument.load(agreement);
  } catch {
    throw new Error(packageMessages.notPdf);
  }
  doc.setTitle(packageInfo.title);
  doc.setAuthor(packageInfo.author);
  doc.setSubject(packageInfo.subject);
  const fonts: Fonts = {
    regular: await doc.embedFont(StandardFonts.Helvetica),
    bold: await doc.embedFont(StandardFonts.HelveticaBold),
  };

  for (const details of layoutDetails(detailRows(input.submission, input.profileName, input.bundle))) {
    const page = addPage(doc, fonts, detailsTitle, details.subtitle);
    for (const row of details.rows) {
      page.drawText(pdfSafeText(row.label), { x: 44, y: row.labelY, size: 8, font: fonts.bold, color: muted });
      for (const line of row.lines) page.drawText(line.text, { x: 44, y: line.y, size: 10, font: fonts.regular, color: textColour });
    }
  }

  for (const document of input.bundle.documents) {
    const cover = addPage(doc, fonts, 'PROFILE ATTACHMENT', document.title);
    cover.drawText(pdfSafeText(`File: ${document.fileName}`), { x: 44, y: 676, size: 10, font: fonts.regular, color: textColour });
    const bytes = new Uint8Array(await document.file.arrayBuffer());
    if (document.contentType === 'application/pdf') {
      // Encrypted or damaged files: the applicant needs the document's name, not the library's wording.
      try {
        const source = await PDFDocument.load(bytes);
        const pages = await doc.copyPages(source, source.getPageIndices());
        for (const page of pages) doc.addPage(page);
      } catch {
        throw new Error(packageMessages.unreadable(document.title));
      }
    } else {
      const image = document.contentType === 'image/png' ? await doc.embedPng(bytes) : await doc.embedJpg(bytes);
      const page = addPage(doc, fonts, 'PROFILE ATTACHMENT', document.title);
      page.drawImage(image, fitImage(image.width, image.height));
    }
  }

  const signature = addPage(doc, fonts, 'ELECTRONIC SIGNATURE', packageInfo.title);
  signature.drawLine({ start: { x: 44, y: 118 }, end: { x: 390, y: 118 }, thickness: 0.8, color: textColour });
  signature.drawText(pdfSafeText(input.submission.signatureName), { x: 44, y: 128, size: 14, font: fonts.bold, color: accent });
  signature.drawText('Electronic signature', { x: 44, y: 101, size: 8, font: fonts.regular, color: muted });
  signature.drawText(pdfSafeText(`Signed: ${input.submission.signatureDate}`), { x: 420, y: 128, size: 10, font: fonts.regular, color: textColour });

  const bytes = await doc.save({ useObjectStreams: false });
  if (bytes.length > maxPackageBytes) throw new Error(packageMessages.tooLarge);
  return bytes;
}
