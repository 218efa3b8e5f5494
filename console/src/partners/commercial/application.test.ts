// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { documentKeys } from './catalogue';
import {
  activationText, currentApplication, draftApplies, isLegacyApproval, mergeDraftSubmission, needsCorrection, newForm,
  offeredProfiles, readyToSubmit, signatureMismatch, statusInfo, submittedText, type Application, type ApplicationForm,
} from './application';

const user = { email: 'rep@acme.test', displayName: 'Ana Ruiz', phoneNumber: '+12125550100' };
const allDocs = documentKeys.map((key) => ({ key, fileName: `${key}.pdf`, size: 1 }));

describe('signature mismatch', () => {
  it.each([
    ['Ana Ruiz', 'Ana Ruiz', false],
    ['  ana ruiz ', 'Ana Ruiz', false],
    ['ANA RUIZ', ' Ana Ruiz', false],
    ['Ana M. Ruiz', 'Ana Ruiz', true],
    ['', 'Ana Ruiz', false], // nothing typed yet: not a mismatch, just not ready
    ['Ana Ruiz', '', false],
  ])('%j against %j → %s', (signatureName, authorizedRepresentativeName, mismatch) => {
    expect(signatureMismatch({ signatureName, authorizedRepresentativeName })).toBe(mismatch);
  });
});

describe('current application and offered profiles', () => {
  const a = (id: string, status: string, companyProfileId = id): Application => ({ id, status, companyProfileId });
  it.each([
    [[a('1', 'rejected'), a('2', 'approved')], '2'],
    [[a('1', 'disapproved'), a('2', 'rejected')], '1'],
    [[a('1', 'rejected'), a('2', 'resignature_required'), a('3', 'pending_review')], '2'],
    [[], null],
  ])('%#: shows %s', (applications, id) => {
    expect(currentApplication(applications)?.id ?? null).toBe(id);
  });

  it('offers profiles without an application, or only the tied one', () => {
    const profiles = [{ id: 'p1' }, { id: 'p2' }, { id: 'p3' }];
    const applications = [a('x', 'rejected', 'p2')];
    expect(offeredProfiles(profiles, applications, null).map((p) => p.id)).toEqual(['p1', 'p3']);
    expect(offeredProfiles(profiles, applications, 'p2').map((p) => p.id)).toEqual(['p2']);
  });
});

describe('correction and legacy approval', () => {
  it.each([
    [{ status: 'approved', requiredDocuments: allDocs }, false, false],
    [{ status: 'approved', requiredDocuments: allDocs.slice(1) }, true, true],
    [{ status: 'approved' }, true, true],
    [{ status: 'rejected', requiredDocuments: [] }, false, true],
    [{ status: 'resignature_required' }, false, true],
    [{ status: 'disapproved' }, false, true],
    [{ status: 'pending_review' }, false, false],
  ])('%j → legacy %s, correction %s', (application, legacy, correction) => {
    expect(isLegacyApproval(application)).toBe(legacy);
    expect(needsCorrection(application)).toBe(correction);
  });

  it.each([
    [{ tlcFunctionsEnabled: true, status: 'payment_pending' }, 'TLC functions active'],
    [{ status: 'FUNDED' }, 'Deposit funded · TLC activation pending'],
    [{ status: 'funded_activation_pending' }, 'Deposit funded · TLC activation pending'],
    [{ status: 'payment_pending' }, 'Payment processing · TLC inactive'],
    [undefined, 'Payment required before TLC activation'],
  ])('payment %j → %s', (payment, text) => {
    expect(activationText({ status: 'approved', payment })).toBe(text);
    expect(statusInfo({ status: 'approved', payment }).explanation).toBe(text);
  });

  it('labels unknown statuses by their text', () => {
    expect(statusInfo({ status: 'archived' })).toMatchObject({ label: 'archived', icon: 'description' });
    expect(statusInfo({})).toMatchObject({ label: 'Unknown' });
  });
});

describe('readiness', () => {
  function ready(): ApplicationForm {
    const form = newForm(user, 'Acme Limo', new Date('2026-03-04T23:30:00Z'));
    Object.assign(form, { confirmReservationIntakeOnly: true, confirmKorvaneDispatchAuthority: true, confirmAgreementReview: true });
    Object.assign(form.agreementSubmission, {
      entityJurisdiction: 'New York', businessAddress: '1 Main St', authorizedRepresentativeTitle: 'CEO',
      signatureName: 'ana ruiz', electronicSignatureConsent: true,
    });
    for (const key of documentKeys) form.requiredDocuments[key] = new File(['%PDF-'], `${key}.pdf`);
    return form;
  }

  it('starts from the profile, the user and today in UTC', () => {
    const form = newForm(user, 'Acme Limo', new Date('2026-03-04T23:30:00-05:00'));
    expect(form.agreementSubmission).toMatchObject({
      legalCompanyName: 'Acme Limo', dbaName: 'Acme Limo', authorizedRepresentativeName: 'Ana Ruiz',
      authorizedRepresentativeEmail: 'rep@acme.test', signatureDate: '2026-03-05', electronicSignatureConsent: false,
    });
  });

  it.each<[string, (f: ApplicationForm) => void]>([
    ['no profile', () => {}],
    ['a confirmation missing', (f) => { f.confirmAgreementReview = false; }],
    ['a document missing', (f) => { f.requiredDocuments.signed_w9 = null; }],
    ['no consent', (f) => { f.agreementSubmission.electronicSignatureConsent = false; }],
    ['a middle initial', (f) => { f.agreementSubmission.signatureName = 'Ana M Ruiz'; }],
    ['a blank title', (f) => { f.agreementSubmission.authorizedRepresentativeTitle = '  '; }],
    ['a blank phone', (f) => { f.agreementSubmission.authorizedRepresentativePhone = ''; }],
    ['no signature date', (f) => { f.agreementSubmission.signatureDate = ''; }],
  ])('not ready with %s', (name, change) => {
    const form = ready();
    change(form);
    expect(readyToSubmit(form, name === 'no profile' ? '' : 'p1')).toBe(false);
  });

  it('is ready with everything given and an empty DBA', () => {
    const form = ready();
    form.agreementSubmission.dbaName = '';
    expect(readyToSubmit(form, 'p1')).toBe(true);
  });
});

describe('drafts', () => {
  it.each([
    [{ applicationId: null, documentationRemediation: false }, '', false, true],
    [{ applicationId: null, documentationRemediation: false }, 'app-1', false, false], // new-application draft, correcting
    [{ applicationId: 'app-1', documentationRemediation: false }, '', false, false], // correction draft, new application
    [{ applicationId: 'app-1', documentationRemediation: false }, 'app-1', false, true],
    [{ applicationId: 'app-1', documentationRemediation: true }, 'app-1', false, false],
    [{ applicationId: 'app-1', documentationRemediation: true }, 'app-1', true, true],
    [null, '', false, false],
  ])('%j for application %j (remediation %s) → %s', (draft, applicationId, remediation, applies) => {
    expect(draftApplies(draft, applicationId, remediation)).toBe(applies);
  });

  it('never brings a signature back', () => {
    const current = newForm(user, 'Acme').agreementSubmission;
    const stored = { ...current, entityJurisdiction: 'Delaware', signatureName: 'Ana Ruiz', signatureDate: '2020-01-01', electronicSignatureConsent: true, authorizedRepresentativeEmail: 'other@x.test' };
    const merged = mergeDraftSubmission(current, stored, 'rep@acme.test', new Date('2026-05-06T12:00:00Z'));
    expect(merged).toMatchObject({ entityJurisdiction: 'Delaware', signatureName: '', signatureDate: '2026-05-06', electronicSignatureConsent: false, authorizedRepresentativeEmail: 'rep@acme.test' });
  });
});

describe('submitted text', () => {
  it.each([
    [{ seconds: 1767268800 }, true],
    [{ _seconds: 1767268800 }, true],
    ['2026-01-01T12:00:00Z', true],
    [undefined, false],
    ['not a date', false],
  ])('%j', (value, recorded) => {
    const text = submittedText(value);
    if (recorded) expect(text).toMatch(/^Jan 1, 2026, \d{1,2}:\d\d\s?[AP]M$/);
    else expect(text).toBe('Not recorded');
  });
});
