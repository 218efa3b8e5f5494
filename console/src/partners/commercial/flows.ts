/**
 * The application's network work: draft save and restore, the signed package and the submission.
 * Ports come in as one record so the flows run the same against the platform and a test's fakes.
 */
import { emailFolder } from '@/core/storage-paths';
import type { FilesService } from '@/platform/types';
import { isDocumentKey, type DocumentKey } from './catalogue';
import {
  draftApplies, mergeDraftSubmission, unsigned, type AgreementSubmission, type Application, type ApplicationForm,
} from './application';
import {
  buildDocumentManifest, safePathSegment, sha256Hex, validateRequiredDocuments, type ChosenFile, type ManifestBundle, type ManifestEntry,
} from './documents';
import { commercialSettings } from './catalogue';

export interface CommercialPorts {
  api: {
    get(path: string): Promise<unknown>;
    put(path: string, body: unknown): Promise<unknown>;
    post(path: string, body: unknown): Promise<unknown>;
  };
  files: Pick<FilesService, 'upload' | 'downloadUrl'>;
  /** Plain fetch: the agreement (same origin) and draft downloads (no credentials). */
  fetch: typeof fetch;
  now(): number;
  /** Origin of download addresses of stored files; restore downloads nothing else. */
  storageOrigin: string;
}

export interface DraftDocument {
  key: DocumentKey;
  storagePath: string;
  downloadUrl: string;
  fileName: string;
  contentType: string;
  size: number;
  sha256: string;
}

export interface SignedAgreement {
  storagePath: string;
  downloadUrl: string;
  fileName: string;
  contentType: 'application/pdf';
  sha256: string;
  generatedAt: number;
  attachmentCount: number;
  attachmentManifestSha256: string;
}

export const flowMessages = {
  draftEmail: 'Your authenticated company email is required to save this draft.',
  restoreFailed: (fileName: string) => `${fileName} could not be restored from the saved draft.`,
  restoreChanged: (fileName: string) => `${fileName} changed after the draft was saved. Upload it again.`,
  restoreGeneric: 'The saved application draft could not be restored.',
  draftBanner: 'Saved draft restored. Electronic signatures are intentionally never retained in drafts.',
  draftQueued: (n: number) => `Draft with ${n} of 7 documents queued for synchronization.`,
  draftSaved: (n: number) => `Draft saved with ${n} of 7 documents.`,
  submitted: 'Commercial Partner application submitted for review.',
  remediated: 'Documents uploaded and replacement agreement signed.',
  submitFailed: 'Unable to submit the Commercial Partner application.',
  noProfile: 'Create a company profile before starting the Commercial Partner application.',
  loadFailed: 'Commercial Partner applications could not be loaded.',
  draftSyncFailed: 'Unable to save the Commercial Partner draft.',
};

const draftPath = (profileId: string) => `commercial-partners/drafts/${encodeURIComponent(profileId)}`;

async function uploadBlob(ports: CommercialPorts, path: string, data: Blob, contentType: string, customMetadata?: Record<string, string>): Promise<string> {
  await ports.files.upload(path, data, { contentType, customMetadata }).done;
  return ports.files.downloadUrl(path);
}

// ---------------------------------------------------------------- drafts

export interface DraftSnapshot {
  form: ApplicationForm;
  profileId: string;
  applicationId: string | null;
  remediation: boolean;
  email: string;
  /** Entries of files restored or saved before, by key: reused when the file is unchanged. */
  previous: Partial<Record<DocumentKey, DraftDocument>>;
}

/** Uploads changed files and PUTs the draft; answers the entries now stored. */
export async function saveApplicationDraft(ports: CommercialPorts, snapshot: DraftSnapshot): Promise<DraftDocument[]> {
  const documents = await validateRequiredDocuments(snapshot.form.requiredDocuments, false);
  const email = emailFolder(snapshot.email);
  if (email === '') throw new Error(flowMessages.draftEmail);
  const profile = safePathSegment(snapshot.profileId, 'company-profile');
  const entries: DraftDocument[] = [];
  for (const document of documents) {
    const previous = snapshot.previous[document.key];
    if (previous && previous.sha256 === document.sha256 && previous.size === document.size && previous.contentType === document.contentType) {
      entries.push(previous);
      continue;
    }
    const storagePath = `users/${email}/agreements/commercial-partner-drafts/${profile}/${document.key}-${ports.now()}-${safePathSegment(document.fileName, 'document')}`;
    const downloadUrl = await uploadBlob(ports, storagePath, document.file, document.contentType, { sha256: document.sha256, documentKey: document.key });
    entries.push({ key: document.key, storagePath, downloadUrl, fileName: document.fileName, contentType: document.contentType, size: document.size, sha256: document.sha256 });
  }
  const form = snapshot.form;
  await ports.api.put(draftPath(snapshot.profileId), {
    applicationId: snapshot.applicationId,
    documentationRemediation: snapshot.remediation,
    confirmReservationIntakeOnly: form.confirmReservationIntakeOnly,
    confirmKorvaneDispatchAuthority: form.confirmKorvaneDispatchAuthority,
    confirmAgreementReview: form.confirmAgreementReview,
    notes: form.notes,
    agreementSubmission: { ...form.agreementSubmission, signatureName: '', signatureDate: '', electronicSignatureConsent: false },
    requiredDocuments: entries,
  });
  return entries;
}

export interface RestoredDraft {
  confirmReservationIntakeOnly: boolean;
  confirmKorvaneDispatchAuthority: boolean;
  confirmAgreementReview: boolean;
  notes: string;
  agreementSubmission: AgreementSubmission;
  files: Partial<Record<DocumentKey, ChosenFile>>;
  previous: Partial<Record<DocumentKey, DraftDocument>>;
}

function onStorageOrigin(url: string, origin: string): boolean {
  try {
    return new URL(url).origin === new URL(origin).origin;
  } catch {
    return false;
  }
}

/** The stored draft for this form, its files downloaded again; null when none applies. */
export async function restoreDraft(
  ports: CommercialPorts, profileId: string, applicationId: string, remediation: boolean,
  current: AgreementSubmission, email: string,
): Promise<RestoredDraft | null> {
  const answer = (await ports.api.get(draftPath(profileId))) as { draft?: Record<string, unknown> | null } | null;
  const draft = answer?.draft;
  if (!draft || !draftApplies(draft, applicationId, remediation)) return null;
  const files: RestoredDraft['files'] = {};
  const previous: RestoredDraft['previous'] = {};
  for (const raw of Array.isArray(draft.requiredDocuments) ? draft.requiredDocuments : []) {
    const entry = raw as DraftDocument;
    if (!entry || !isDocumentKey(entry.key)) continue;
    const fileName = String(entry.fileName ?? entry.key);
    // Only the storage's own addresses: a draft must not make the console fetch arbitrary places.
    if (typeof entry.downloadUrl !== 'string' || !onStorageOrigin(entry.downloadUrl, ports.storageOrigin)) throw new Error(flowMessages.restoreFailed(fileName));
    let blob: Blob;
    try {
      const response = await ports.fetch(entry.downloadUrl, { credentials: 'omit' });
      if (!response.ok) throw new Error(String(response.status));
      blob = await response.blob();
    } catch {
      throw new Error(flowMessages.restoreFailed(fileName));
    }
    if (blob.size !== Number(entry.size)) throw new Error(flowMessages.restoreChanged(fileName));
    files[entry.key] = new File([blob], fileName, { type: String(entry.contentType ?? '') });
    previous[entry.key] = entry;
  }
  return {
    confirmReservationIntakeOnly: draft.confirmReservationIntakeOnly === true,
    confirmKorvaneDispatchAuthority: draft.confirmKorvaneDispatchAuthority === true,
    confirmAgreementReview: draft.confirmAgreementReview === true,
    notes: typeof draft.notes === 'string' ? draft.notes : '',
    agreementSubmission: mergeDraftSubmission(current, draft.agreementSubmission, email, new Date(ports.now())),
    files,
    previous,
  };
}

// ---------------------------------------------------------------- the package and the submission

export async function buildAgreementPackage(
  ports: CommercialPorts, form: ApplicationForm, profileName: string, email: string, bundle: ManifestBundle,
): Promise<SignedAgreement> {
  // The PDF writer loads with the first submission, not with the screen.
  const { assemblePackage, packageMessages } = await import('./agreement-package');
  let agreement: Uint8Array;
  try {
    const response = await ports.fetch(commercialSettings.agreementPath, { credentials: 'same-origin' });
    if (!response.ok) throw new Error(String(response.status));
    agreement = new Uint8Array(await response.arrayBuffer());
  } catch {
    throw new Error(packageMessages.fetch);
  }
  const bytes = await assemblePackage(agreement, { submission: form.agreementSubmission, profileName, bundle });
  const sha256 = await sha256Hex(bytes);
  const submission = form.agreementSubmission;
  const fileName = `commercial-partner-${safePathSegment(submission.signatureName, 'document')}-${submission.signatureDate}.pdf`;
  const storagePath = `users/${emailFolder(email)}/agreements/commercial-partner/${ports.now()}-${fileName}`;
  const downloadUrl = await uploadBlob(ports, storagePath, new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'application/pdf' }), 'application/pdf');
  return {
    storagePath, downloadUrl, fileName, contentType: 'application/pdf', sha256,
    generatedAt: ports.now(), attachmentCount: bundle.documents.length, attachmentManifestSha256: bundle.manifestSha256,
  };
}

export interface SubmitInput {
  form: ApplicationForm;
  profileId: string;
  profileName: string;
  email: string;
  remediation: boolean;
}

export async function submitApplication(ports: CommercialPorts, input: SubmitInput): Promise<Application> {
  const bundle = await buildDocumentManifest(input.form.requiredDocuments);
  const signedAgreement = await buildAgreementPackage(ports, input.form, input.profileName || 'Company profile', input.email, bundle);
  const { requiredDocuments: _files, ...fields } = input.form;
  const answer = (await ports.api.post('commercial-partners/applications', {
    ...fields,
    companyProfileId: input.profileId,
    documentationRemediation: input.remediation,
    requiredDocuments: bundle.manifest satisfies ManifestEntry[],
    signedAgreement,
  })) as { application?: Application } | null;
  if (!answer?.application) throw new Error(flowMessages.submitFailed);
  return answer.application;
}

/** The form a correction starts from: the submitted details without the signature. */
export function correctionSubmission(application: Application, base: AgreementSubmission, email: string, now = new Date()): AgreementSubmission {
  const agreement = (application.agreement ?? {}) as Record<string, unknown>;
  const submitted = agreement.submission && typeof agreement.submission === 'object' ? agreement.submission : {};
  return unsigned({ ...base, ...(submitted as Partial<AgreementSubmission>) }, email, now);
}
