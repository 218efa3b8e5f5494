/**
 * The seven company documents an applicant attaches, in the one order used for checks, the manifest
 * and the package pages, and the settings the program's texts name. Reference addresses are settings:
 * a build may point them elsewhere without touching the catalogue.
 */
const env = import.meta.env;

function text(value: string | undefined, fallback: string): string {
  const trimmed = (value ?? '').trim();
  return trimmed === '' ? fallback : trimmed;
}

export const commercialSettings = {
  /** Where submitted applications are reviewed (shown in three texts). */
  operatorReviewMailbox: text(env.VITE_OPERATOR_REVIEW_MAILBOX, 'partners@korvane.test'),
  /** The dispatching base's licence number. */
  operatorBaseLicenseNumber: text(env.VITE_OPERATOR_BASE_LICENSE, 'B00000'),
  /** The agreement as shipped with the console, served at the console's own origin. */
  agreementPath: '/docs/legal/commercial-partners/KORVANE_Master_Commercial_Partner_Agreement_FINAL_EN_WEB.pdf',
  references: {
    certificateOfIncorporation: text(env.VITE_REF_CERTIFICATE_OF_INCORPORATION,
      'https://dos.ny.gov/certificate-incorporation-domestic-business-corporation'),
    einVerification: text(env.VITE_REF_EIN_VERIFICATION, 'https://www.irs.gov/businesses/business-tax-account'),
    boardAction: text(env.VITE_REF_BOARD_ACTION, 'https://www.nysenate.gov/legislation/laws/BSC/708'),
    officerAuthority: text(env.VITE_REF_OFFICER_AUTHORITY, 'https://www.nysenate.gov/legislation/laws/BSC/715'),
    proofsOfIdentity: text(env.VITE_REF_PROOFS_OF_IDENTITY, 'https://dmv.ny.gov/forms/id82.pdf'),
    formW9: text(env.VITE_REF_FORM_W9, 'https://www.irs.gov/forms-pubs/about-form-w-9'),
    entityRecords: text(env.VITE_REF_ENTITY_RECORDS, 'https://dos.ny.gov/frequently-asked-questions-corporations'),
  },
} as const;

export type DocumentKey =
  | 'filing_receipt' | 'ein_verification' | 'certificate_of_incorporation' | 'corporate_authority'
  | 'signer_photo_id' | 'signed_w9' | 'business_address_proof';

export interface CatalogueLink {
  label: string;
  href: string;
}

export interface CatalogueEntry {
  key: DocumentKey;
  title: string;
  description: string;
  onboardingRequirement: boolean;
  links: CatalogueLink[];
  sample?: string;
}

const refs = commercialSettings.references;
const official = (href: string): CatalogueLink => ({ label: 'Official reference', href });

export const documentCatalogue: readonly CatalogueEntry[] = [
  {
    key: 'filing_receipt', title: 'Filing Receipt', onboardingRequirement: false,
    description: 'Upload the official filing receipt issued for the company formation filing.',
    links: [official(refs.certificateOfIncorporation)],
  },
  {
    key: 'ein_verification', title: 'IRS EIN verification', onboardingRequirement: false,
    description: 'Upload CP575, an EIN Verification Notice, Letter 147C, or an equivalent official IRS confirmation.',
    links: [official(refs.einVerification)],
  },
  {
    key: 'certificate_of_incorporation', title: 'Certificate of Incorporation', onboardingRequirement: false,
    description: 'Upload the filed Certificate of Incorporation for the applying corporation.',
    links: [official(refs.certificateOfIncorporation)],
  },
  {
    key: 'corporate_authority', title: 'Corporate Resolution / Certificate of Authority', onboardingRequirement: true,
    description: 'Upload a corporate record authorizing the named representative to execute the Master Commercial Partner Agreement with KORVANE INC. and act for the corporation in connection with it.',
    links: [official(refs.boardAction), { label: 'Officer authority', href: refs.officerAuthority }],
    sample: '“[Corporation] hereby authorizes [Name], [Title], to execute the Master Commercial Partner Agreement with KORVANE INC. and to act as the Corporation’s authorized representative in connection with that Agreement.”',
  },
  {
    key: 'signer_photo_id', title: 'Government-issued photo ID of authorized signer', onboardingRequirement: true,
    description: 'Upload a current driver license, passport, or other federal or state government-issued photo ID matching the authorized representative.',
    links: [official(refs.proofsOfIdentity)],
  },
  {
    key: 'signed_w9', title: 'Signed corporation Form W-9', onboardingRequirement: false,
    description: 'Upload a signed W-9 showing the legal business name, DBA when applicable, federal tax classification, EIN, address, and authorized signature.',
    links: [official(refs.formW9)],
  },
  {
    key: 'business_address_proof', title: 'Proof of Business Address', onboardingRequirement: true,
    description: 'Upload a recent utility bill, lease, corporate bank statement, or other reasonable business document, especially when the operating address differs from state records.',
    links: [official(refs.entityRecords)],
  },
];

export const documentKeys: readonly DocumentKey[] = documentCatalogue.map((entry) => entry.key);

export function isDocumentKey(key: unknown): key is DocumentKey {
  return typeof key === 'string' && (documentKeys as readonly string[]).includes(key);
}
