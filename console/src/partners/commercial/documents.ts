/**
 * The evidence package's checks: types are read from the bytes (a declared type or a file name is
 * the sender's claim, not the content), sizes are bounded per file and in total, and every document
 * is fingerprinted so the signed package and the server can name exactly what was attached.
 */
import { documentCatalogue, type DocumentKey } from './catalogue';

export type AcceptedType = 'application/pdf' | 'image/png' | 'image/jpeg';

/** A chosen file: a Blob with the name it was chosen under. */
export type ChosenFile = Blob & { readonly name: string };
export type FilesByKey = Partial<Record<DocumentKey, ChosenFile | null>>;

export interface ValidatedDocument {
  key: DocumentKey;
  title: string;
  file: ChosenFile;
  fileName: string;
  contentType: AcceptedType;
  size: number;
  sha256: string;
}

export interface ManifestEntry {
  key: DocumentKey;
  fileName: string;
  contentType: AcceptedType;
  size: number;
  sha256: string;
}

export interface ManifestBundle {
  documents: ValidatedDocument[];
  manifest: ManifestEntry[];
  manifestSha256: string;
}

export const maxDocumentBytes = 15 * 1024 * 1024;
export const maxTotalBytes = 40 * 1024 * 1024;

export const documentMessages = {
  missing: (titles: string[]) => `Attach all required company documents. Missing: ${titles.join(', ')}.`,
  size: (title: string) => `${title} must be between 1 byte and 15 MB.`,
  total: 'The attached documents must total 40 MB or less.',
  type: (title: string) => `${title} must be a valid PDF, JPEG, or PNG file.`,
};

/** The type the leading bytes show, or null when they show none of the three accepted ones. */
export function sniffContentType(bytes: Uint8Array): AcceptedType | null {
  const starts = (...values: number[]) => values.every((value, i) => bytes[i] === value);
  if (starts(0x25, 0x50, 0x44, 0x46, 0x2d)) return 'application/pdf'; // %PDF-
  if (starts(137, 80, 78, 71)) return 'image/png';
  if (starts(255, 216)) return 'image/jpeg';
  return null;
}

export function toHex(buffer: ArrayBuffer): string {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0')).join('');
}

export async function sha256Hex(data: ArrayBuffer | Uint8Array): Promise<string> {
  // Bytes read here are never shared memory.
  return toHex(await crypto.subtle.digest('SHA-256', data as Uint8Array<ArrayBuffer>));
}

async function readBytes(blob: Blob): Promise<Uint8Array> {
  return new Uint8Array(await blob.arrayBuffer());
}

/** Checks the attached files in catalogue order; with `requireAll` every entry needs one. Throws the first fault's text. */
export async function validateRequiredDocuments(files: FilesByKey, requireAll: boolean): Promise<ValidatedDocument[]> {
  if (requireAll) {
    const missing = documentCatalogue.filter((entry) => !files[entry.key]).map((entry) => entry.title);
    if (missing.length > 0) throw new Error(documentMessages.missing(missing));
  }
  const validated: ValidatedDocument[] = [];
  let total = 0;
  for (const entry of documentCatalogue) {
    const file = files[entry.key];
    if (!file) continue;
    if (file.size < 1 || file.size > maxDocumentBytes) throw new Error(documentMessages.size(entry.title));
    total += file.size;
    if (total > maxTotalBytes) throw new Error(documentMessages.total);
    const bytes = await readBytes(file);
    const contentType = sniffContentType(bytes);
    if (!contentType) throw new Error(documentMessages.type(entry.title));
    validated.push({
      key: entry.key,
      title: entry.title,
      file,
      fileName: (file.name || entry.title).slice(0, 300),
      contentType,
      size: file.size,
      sha256: await sha256Hex(bytes),
    });
  }
  return validated;
}

/** SHA-256 of the compact JSON of [{key, sha256}, ...] in catalogue order. */
export function manifestSha256(manifest: readonly { key: string; sha256: string }[]): Promise<string> {
  const text = JSON.stringify(manifest.map((entry) => ({ key: entry.key, sha256: entry.sha256 })));
  return sha256Hex(new TextEncoder().encode(text));
}

export async function buildDocumentManifest(files: FilesByKey): Promise<ManifestBundle> {
  const documents = await validateRequiredDocuments(files, true);
  const manifest = documents.map(({ key, fileName, contentType, size, sha256 }) => ({ key, fileName, contentType, size, sha256 }));
  return { documents, manifest, manifestSha256: await manifestSha256(manifest) };
}

/** A value made safe as one storage path segment; the fallback when nothing usable is left. */
export function safePathSegment(value: unknown, fallback: string): string {
  const source = (typeof value === 'string' && value !== '' ? value : fallback).trim();
  const safe = source.replace(/[^A-Za-z0-9._-]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 100);
  return safe === '' ? fallback : safe;
}

/** The form's size text: nothing for 0, whole kilobytes (at least 1) below 1 MB, else megabytes with one decimal. */
export function fileSizeText(bytes: unknown): string {
  const size = Number(bytes);
  if (!Number.isFinite(size) || size <= 0) return '';
  if (size < 1024 * 1024) return `${Math.max(1, Math.round(size / 1024))} KB`;
  return `${(size / (1024 * 1024)).toFixed(1)} MB`;
}
