/**
 * The application form and the records the company API returns: which application the program card
 * shows, which profiles may apply, when the form is ready, and when an application asks for correction.
 */
import { commercialSettings, documentCatalogue, documentKeys, type DocumentKey } from './catalogue';
import type { ChosenFile } from './documents';

export interface AddressDetails {
  provider: 'google_places';
  placeId: string | null;
  formattedAddress: string;
  postalCode: string;
  latitude: number | null;
  longitude: number | null;
}

export interface AgreementSubmission {
  legalCompanyName: string;
  dbaName: string;
  entityJurisdiction: string;
  businessAddress: string;
  businessAddressDetails: AddressDetails | null;
  authorizedRepresentativeName: string;
  authorizedRepresentativeTitle: string;
  authorizedRepresentativeEmail: string;
  authorizedRepresentativePhone: string;
  signatureName: string;
  signatureDate: string;
  electronicSignatureConsent: boolean;
}

export interface ApplicationForm {
  confirmReservationIntakeOnly: boolean;
  confirmKorvaneDispatchAuthority: boolean;
  confirmAgreementReview: boolean;
  notes: string;
  agreementSubmission: AgreementSubmission;
  requiredDocuments: Record<DocumentKey, ChosenFile | null>;
}

export type Application = Record<string, unknown> & { id?: string; status?: string; companyProfileId?: string };
export type Profile = Record<string, unknown> & { id: string };

export interface SignedInUser {
  email: string;
  displayName: string;
  phoneNumber: string;
}

export function todayUtc(now = new Date()): string {
  return now.toISOString().slice(0, 10);
}

export function emptyDocuments(): Record<DocumentKey, ChosenFile | null> {
  return Object.fromEntries(documentKeys.map((key) => [key, null])) as Record<DocumentKey, ChosenFile | null>;
}

export function newForm(user: SignedInUser, profileName = '', now = new Date()): ApplicationForm {
  return {
    confirmReservationIntakeOnly: false,
    confirmKorvaneDispatchAuthority: false,
    confirmAgreementReview: false,
    notes: '',
    agreementSubmission: {
      legalCompanyName: profileName,
      dbaName: profileName,
      entityJurisdiction: '',
      businessAddress: '',
      businessAddressDetails: null,
      authorizedRepresentativeName: user.displayName,
      authorizedRepresentativeTitle: '',
      authorizedRepresentativeEmail: user.email,
      authorizedRepresentativePhone: user.phoneNumber,
      signatureName: '',
      signatureDate: todayUtc(now),
      electronicSignatureConsent: false,
    },
    requiredDocuments: emptyDocuments(),
  };
}

/** A submission with the signature taken out: what drafts keep and what a correction starts from. */
export function unsigned(submission: AgreementSubmission, email: string, now = new Date()): AgreementSubmission {
  return { ...submission, authorizedRepresentativeEmail: email, signatureName: '', signatureDate: todayUtc(now), electronicSignatureConsent: false };
}

// ---------------------------------------------------------------- statuses

export interface StatusInfo {
  label: string;
  icon: string;
  explanation: string;
}

export function activationText(application: Application): string {
  const payment = (application.payment ?? {}) as Record<string, unknown>;
  if (payment.tlcFunctionsEnabled === true) return 'TLC functions active';
  const status = String(payment.status ?? '').toLowerCase();
  if (status === 'funded' || status === 'funded_activation_pending') return 'Deposit funded · TLC activation pending';
  if (status === 'payment_pending') return 'Payment processing · TLC inactive';
  return 'Payment required before TLC activation';
}

export function statusInfo(application: Application): StatusInfo {
  const mailbox = commercialSettings.operatorReviewMailbox;
  switch (application.status) {
    case 'pending_review':
      return { label: 'Pending review', icon: 'hourglass_top', explanation: `The signed application is waiting for review by ${mailbox}.` };
    case 'approved':
      return { label: 'Agreement approved', icon: 'verified', explanation: activationText(application) };
    case 'rejected':
      return { label: 'Needs correction', icon: 'edit_note', explanation: 'Review notes were provided. Correct the application and submit a newly signed package.' };
    case 'resignature_required':
      return { label: 'Re-signature required', icon: 'draw', explanation: 'Review the revised DBA or business address and provide a new electronic signature.' };
    case 'disapproved':
      return { label: 'Disapproved', icon: 'block', explanation: 'This Commercial Partner relationship has ended; historical agreements remain preserved.' };
    default:
      return { label: typeof application.status === 'string' && application.status !== '' ? application.status : 'Unknown', icon: 'description', explanation: 'Review the current application details.' };
  }
}

/** The application the program card shows: the first live one, else the first, else none. */
export function currentApplication(applications: readonly Application[]): Application | null {
  const live = applications.find((a) => a.status === 'pending_review' || a.status === 'resignature_required' || a.status === 'approved');
  return live ?? applications[0] ?? null;
}

export function applicationOfProfile(applications: readonly Application[], profileId: string): Application | null {
  return applications.find((a) => a.companyProfileId === profileId) ?? null;
}

/** The profiles the form offers: the tied one only, else every profile without an application. */
export function offeredProfiles(profiles: readonly Profile[], applications: readonly Application[], tiedProfileId: string | null): Profile[] {
  if (tiedProfileId) return profiles.filter((p) => p.id === tiedProfileId);
  return profiles.filter((p) => !applications.some((a) => a.companyProfileId === p.id));
}

export function submittedDocumentKeys(application: Application): Set<string> {
  const list = Array.isArray(application.requiredDocuments) ? application.requiredDocuments : [];
  return new Set(list.map((d) => (d as Record<string, unknown>)?.key).filter((k): k is string => typeof k === 'string'));
}

/** Approved before documents were required: at least one catalogue key is missing. */
export function isLegacyApproval(application: Application): boolean {
  if (application.status !== 'approved') return false;
  const keys = submittedDocumentKeys(application);
  return documentKeys.some((key) => !keys.has(key));
}

export function needsCorrection(application: Application): boolean {
  return ['rejected', 'resignature_required', 'disapproved'].includes(String(application.status)) || isLegacyApproval(application);
}

// ---------------------------------------------------------------- the form

const norm = (value: string) => value.trim().toLowerCase();

export function signatureMismatch(submission: Pick<AgreementSubmission, 'signatureName' | 'authorizedRepresentativeName'>): boolean {
  const signature = norm(submission.signatureName ?? '');
  const representative = norm(submission.authorizedRepresentativeName ?? '');
  return signature !== '' && representative !== '' && signature !== representative;
}

export function signatureMismatchText(representative: string): string {
  return `Signature must exactly match “${representative}”.`;
}

const requiredTexts: (keyof AgreementSubmission)[] = [
  'legalCompanyName', 'entityJurisdiction', 'businessAddress', 'authorizedRepresentativeName', 'authorizedRepresentativeTitle',
  'authorizedRepresentativeEmail', 'authorizedRepresentativePhone', 'signatureName', 'signatureDate',
];

export function attachedCount(form: Pick<ApplicationForm, 'requiredDocuments'>): number {
  return documentKeys.filter((key) => form.requiredDocuments[key]).length;
}

export function readyToSubmit(form: ApplicationForm, profileId: string): boolean {
  const s = form.agreementSubmission;
  return profileId !== ''
    && form.confirmReservationIntakeOnly && form.confirmKorvaneDispatchAuthority && form.confirmAgreementReview
    && attachedCount(form) === documentCatalogue.length
    && s.electronicSignatureConsent === true
    && !signatureMismatch(s)
    && requiredTexts.every((field) => String(s[field] ?? '').trim() !== '');
}

/** Whether a stored draft belongs to the form being opened: same application (none for a new one) and remediation flag. */
export function draftApplies(draft: Record<string, unknown> | null | undefined, applicationId: string, remediation: boolean): boolean {
  if (!draft || typeof draft !== 'object') return false;
  const stored = draft.applicationId === null || draft.applicationId === undefined ? '' : String(draft.applicationId);
  return stored === applicationId && Boolean(draft.documentationRemediation) === remediation;
}

/** Current values overlaid by the stored ones, then the signature taken out. */
export function mergeDraftSubmission(current: AgreementSubmission, stored: unknown, email: string, now = new Date()): AgreementSubmission {
  const overlay = stored && typeof stored === 'object' ? (stored as Partial<AgreementSubmission>) : {};
  return unsigned({ ...current, ...overlay }, email, now);
}

// ---------------------------------------------------------------- details

/** US-English medium date and short time of a stored instant, or "Not recorded". */
export function submittedText(value: unknown): string {
  let date: Date | null = null;
  if (value && typeof value === 'object') {
    const record = value as Record<string, unknown>;
    const seconds = record.seconds ?? record._seconds;
    if (typeof seconds === 'number') date = new Date(seconds * 1000);
    else if (value instanceof Date) date = value;
    else if (typeof (record as { toDate?: unknown }).toDate === 'function') date = (record as unknown as { toDate(): Date }).toDate();
  } else if (typeof value === 'string' || typeof value === 'number') {
    date = new Date(value);
  }
  if (!date || Number.isNaN(date.getTime())) return 'Not recorded';
  return new Intl.DateTimeFormat('en-US', { dateStyle: 'medium', timeStyle: 'short' }).format(date);
}

export function dispatchingBaseText(application: Application): string {
  const base = (application.dispatchingBase ?? {}) as Record<string, unknown>;
  const name = typeof base.legalBusinessName === 'string' && base.legalBusinessName ? base.legalBusinessName : 'KORVANE INC.';
  const licence = typeof base.baseLicenseNumber === 'string' && base.baseLicenseNumber ? base.baseLicenseNumber : commercialSettings.operatorBaseLicenseNumber;
  return `${name} · ${licence}`;
}

export const agreementInfoRows: [string, keyof AgreementSubmission][] = [
  ['Legal company name', 'legalCompanyName'],
  ['DBA / trade name', 'dbaName'],
  ['Jurisdiction', 'entityJurisdiction'],
  ['Business address', 'businessAddress'],
  ['Authorized representative', 'authorizedRepresentativeName'],
  ['Representative title', 'authorizedRepresentativeTitle'],
  ['Representative email', 'authorizedRepresentativeEmail'],
  ['Representative phone', 'authorizedRepresentativePhone'],
];
