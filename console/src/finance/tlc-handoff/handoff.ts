/**
 * The TLC submission handoff: file names from download headers, the preflight message, the handoff form's
 * limits, and the company API calls. Nothing here sends anything to the TLC.
 */
type Data = Record<string, unknown>;

const isMap = (value: unknown): value is Data => value !== null && typeof value === 'object' && !Array.isArray(value);
const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : typeof value === 'number' ? String(value) : '');

/** The file name a Content-Disposition header gives (`filename*=UTF-8''…` decoded first, then `filename=`), else the fallback. */
export function dispositionFileName(header: string | null | undefined, fallback: string): string {
  const value = header ?? '';
  const extended = /filename\*\s*=\s*UTF-8''([^;]+)/i.exec(value);
  if (extended) {
    try {
      const decoded = decodeURIComponent(extended[1].trim().replace(/^"|"$/g, ''));
      if (decoded.trim() !== '') return decoded.trim();
    } catch {
      // A malformed escape falls through to the plain name.
    }
  }
  const plain = /(?:^|;)\s*filename\s*=\s*(?:"([^"]*)"|([^;]*))/i.exec(value);
  const name = plain ? (plain[1] ?? plain[2] ?? '').trim() : '';
  return name !== '' ? name : fallback;
}

/** The message of a failed TLC call: the first blocked trip, else the missing members, else the message. */
export function preflightMessage(failure: unknown, fallback: string): string {
  const data = isMap(failure) && isMap((failure as Data).data) ? ((failure as Data).data as Data) : {};
  const invalid = Array.isArray(data.invalidTrips) ? data.invalidTrips : [];
  if (invalid.length > 0) {
    const first = isMap(invalid[0]) ? invalid[0] : {};
    const trip = text(first.readableId) || text(first.reservationId) || 'First trip';
    const errors = Array.isArray(first.errors) ? first.errors.map(text).filter(Boolean) : [];
    return `Preflight blocked ${invalid.length} trip(s). ${trip}: ${errors[0] ?? 'Incomplete TLC record.'}`;
  }
  const missing = Array.isArray(data.missing) ? data.missing.map(text).filter(Boolean) : [];
  if (missing.length > 0) return `${text(data.message) || fallback} Missing: ${missing.join(', ')}.`;
  const own = failure instanceof Error || isMap(failure) ? text((failure as Data).message) : '';
  return text(data.message) || own || fallback;
}

/** "no_vehicles_dispatched" → "No Vehicles Dispatched"; empty gives "Unknown". */
export function humanise(value: unknown): string {
  const raw = text(value).replaceAll('_', ' ').trim();
  if (raw === '') return 'Unknown';
  return raw.split(/\s+/).map((word) => word.charAt(0).toUpperCase() + word.slice(1)).join(' ');
}

export const limits = { baseLicenseNumber: 6, submitterName: 200, confirmationReference: 500 } as const;

export const baseLicence = (value: string): string => value.trim().slice(0, limits.baseLicenseNumber).toUpperCase();

export interface HandoffForm {
  baseLicenseNumber: string;
  noVehiclesDispatchedAcrossAllSystemsConfirmed: boolean;
  submissionMethod: 'tlc_up' | 'sftp';
  submitterName: string;
  confirmationReference: string;
  uploadedByAuthorizedSubmitter: boolean;
  affirmationCompletedInTlcUp: boolean;
}

export const emptyForm = (): HandoffForm => ({
  baseLicenseNumber: '', noVehiclesDispatchedAcrossAllSystemsConfirmed: false, submissionMethod: 'tlc_up',
  submitterName: '', confirmationReference: '', uploadedByAuthorizedSubmitter: false, affirmationCompletedInTlcUp: false,
});

export type AffirmationType = 'trip_records' | 'no_vehicles_dispatched';

export function prepareBody(form: HandoffForm, affirmationType: AffirmationType, from: number, to: number): Data {
  return {
    from, to, baseLicenseNumber: baseLicence(form.baseLicenseNumber), affirmationType,
    noVehiclesDispatchedAcrossAllSystemsConfirmed: form.noVehiclesDispatchedAcrossAllSystemsConfirmed,
  };
}

export const canPrepareNoVehicles = (form: HandoffForm): boolean =>
  baseLicence(form.baseLicenseNumber) !== '' && form.noVehiclesDispatchedAcrossAllSystemsConfirmed;

export function handoffBody(form: HandoffForm): Data {
  return {
    submissionMethod: form.submissionMethod,
    submitterName: form.submitterName.trim().slice(0, limits.submitterName),
    confirmationReference: form.confirmationReference.trim().slice(0, limits.confirmationReference),
    uploadedByAuthorizedSubmitter: form.uploadedByAuthorizedSubmitter,
    affirmationCompletedInTlcUp: form.affirmationCompletedInTlcUp,
  };
}

export interface Submission {
  id: string;
  baseLicenseNumber?: string;
  affirmationType?: string;
  submissionStatus?: string;
  period?: { fromDate?: string; toDate?: string };
  artifact?: { filename?: string; recordCount?: number; csvSha256?: string } | null;
}

export const canRecordHandoff = (submission: Submission | null, form: HandoffForm): boolean =>
  submission?.submissionStatus === 'prepared' && form.submissionMethod !== undefined
  && form.submitterName.trim() !== '' && form.confirmationReference.trim() !== ''
  && form.uploadedByAuthorizedSubmitter && form.affirmationCompletedInTlcUp;

/** "B12345 · 2026-03-01 to 2026-03-31". */
export function submissionLabel(submission: Submission): string {
  const from = text(submission.period?.fromDate);
  const to = text(submission.period?.toDate);
  const period = from !== '' || to !== '' ? `${from} to ${to}` : 'Unknown period';
  return `${text(submission.baseLicenseNumber)} · ${period}`;
}

/** The list with the submission at its head, replacing the same id. */
export const withSubmission = (list: readonly Submission[], submission: Submission): Submission[] =>
  [submission, ...list.filter((entry) => entry.id !== submission.id)];

/** The list with the submission in place of the same id. */
export const replaceSubmission = (list: readonly Submission[], submission: Submission): Submission[] =>
  list.map((entry) => (entry.id === submission.id ? submission : entry));

export function submissionOf(body: unknown): Submission | null {
  const value = isMap(body) ? body.submission : null;
  return isMap(value) && text(value.id) !== '' ? (value as unknown as Submission) : null;
}

export function submissionsOf(body: unknown): Submission[] {
  const list = isMap(body) && Array.isArray(body.submissions) ? body.submissions : [];
  return list.filter((item): item is Submission => isMap(item) && text(item.id) !== '');
}
