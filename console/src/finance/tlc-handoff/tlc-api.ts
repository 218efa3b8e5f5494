/** The company API calls of the TLC tools; files are offered to the browser exactly as they arrive. */
import { api } from '@/core/api';
import { downloadFile } from '@/finance/csv-text';
import { dispositionFileName, submissionOf, submissionsOf, type Submission } from './handoff';

type Data = Record<string, unknown>;

/** Offers the downloaded body, unchanged, under the header's file name (else the fallback); returns that name. */
function offer(download: { data: Blob; headers: Headers }, fallback: string): string {
  const name = dispositionFileName(download.headers.get('content-disposition'), fallback);
  downloadFile(download.data, name, download.data.type);
  return name;
}

/** Validates the period, then downloads the official CSV. */
export async function downloadTlcCsv(from: number, to: number, fallbackName: string): Promise<string> {
  await api.get('reports/tlc-trip-records/validate', { from, to });
  return offer(await api.blob('reports/tlc-trip-records', { from, to }), fallbackName);
}

export async function listSubmissions(): Promise<Submission[]> {
  return submissionsOf(await api.get('reports/tlc-trip-record-submissions', { limit: 25 }));
}

function required(submission: Submission | null): Submission {
  if (!submission) throw new Error('The company API answered without a submission.');
  return submission;
}

export async function prepareSubmission(body: Data): Promise<Submission> {
  return required(submissionOf(await api.post('reports/tlc-trip-record-submissions/prepare', body)));
}

export async function recordHandoff(id: string, body: Data): Promise<Submission> {
  return required(submissionOf(await api.post(`reports/tlc-trip-record-submissions/${encodeURIComponent(id)}/handoff`, body)));
}

export async function downloadPreparedCsv(id: string, fallbackName: string): Promise<string> {
  return offer(await api.blob(`reports/tlc-trip-record-submissions/${encodeURIComponent(id)}/csv`), fallbackName);
}

const env = import.meta.env;
const setting = (value: string | undefined, fallback: string) => ((value ?? '').trim() === '' ? fallback : (value ?? '').trim());

/** Addresses of the TLC's own guidance (deployment settings). */
export const tlcLinks = {
  instructions: setting(env.VITE_TLC_TRIP_RECORD_INSTRUCTIONS_URL, 'https://www.nyc.gov/site/tlc/businesses/trip-record-submission.page'),
  dispatchAppDisclosure: setting(env.VITE_TLC_DISPATCH_APP_DISCLOSURE_URL, 'https://www.nyc.gov/site/tlc/businesses/dispatch-app-disclosure.page'),
  securityAffirmation: setting(env.VITE_TLC_SECURITY_AFFIRMATION_URL, 'https://www.nyc.gov/site/tlc/businesses/information-security-affirmation.page'),
};
