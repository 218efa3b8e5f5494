// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { newForm } from './application';
import { restoreDraft, saveApplicationDraft, type CommercialPorts, type DraftDocument } from './flows';

const user = { email: 'Rep@Acme.test', displayName: 'Ana Ruiz', phoneNumber: '+1' };
const origin = 'http://127.0.0.1:47800';

function ports(stored: Record<string, Blob> = {}, draft: unknown = null) {
  const uploads: string[] = [];
  const puts: { path: string; body: Record<string, unknown> }[] = [];
  const fetched: string[] = [];
  const p: CommercialPorts = {
    api: {
      get: async () => ({ draft }),
      put: async (path, body) => { puts.push({ path, body: body as Record<string, unknown> }); return { draft: body }; },
      post: async () => null,
    },
    files: {
      upload: (path) => { uploads.push(path); return { done: Promise.resolve({} as never), cancel() {} }; },
      downloadUrl: async (path) => `${origin}/storage/v1/o/${encodeURIComponent(path)}?alt=media`,
    },
    fetch: (async (url: string) => {
      fetched.push(url);
      const blob = stored[url];
      return blob ? new Response(blob) : new Response('', { status: 404 });
    }) as typeof fetch,
    now: () => 1000,
    storageOrigin: origin,
  };
  return { p, uploads, puts, fetched };
}

describe('saving drafts', () => {
  it('uploads a file once, keeps the signature out and names the folders safely', async () => {
    const form = newForm(user, 'Acme');
    Object.assign(form.agreementSubmission, { signatureName: 'Ana Ruiz', electronicSignatureConsent: true });
    form.requiredDocuments.signed_w9 = new File(['%PDF-1.4 w9'], 'my w9 (final).pdf');
    const { p, uploads, puts } = ports();
    const snapshot = { form, profileId: 'cp/1 x', applicationId: null, remediation: false, email: ' Rep@Acme.test ', previous: {} };
    const entries = await saveApplicationDraft(p, snapshot);
    expect(uploads).toEqual(['users/rep@acme.test/agreements/commercial-partner-drafts/cp-1-x/signed_w9-1000-my-w9-final-.pdf']);
    expect(puts[0].path).toBe('commercial-partners/drafts/cp%2F1%20x');
    expect(puts[0].body.agreementSubmission).toMatchObject({ signatureName: '', signatureDate: '', electronicSignatureConsent: false });

    const previous = Object.fromEntries(entries.map((e) => [e.key, e]));
    await saveApplicationDraft(p, { ...snapshot, previous });
    expect(uploads).toHaveLength(1);
    form.requiredDocuments.signed_w9 = new File(['%PDF-1.4 w8'], 'my w9 (final).pdf'); // same size and type, other bytes
    await saveApplicationDraft(p, { ...snapshot, previous });
    expect(uploads).toHaveLength(2);
  });

  it('needs the signed-in e-mail', async () => {
    const { p } = ports();
    await expect(saveApplicationDraft(p, { form: newForm(user), profileId: 'cp', applicationId: null, remediation: false, email: ' ', previous: {} }))
      .rejects.toThrow('Your authenticated company email is required to save this draft.');
  });
});

describe('restoring drafts', () => {
  const entry = (url: string, size: number): DraftDocument => ({
    key: 'signed_w9', storagePath: 'p', downloadUrl: url, fileName: 'w9.pdf', contentType: 'application/pdf', size, sha256: 'x',
  });
  const draft = (documents: DraftDocument[]) => ({ applicationId: null, documentationRemediation: false, requiredDocuments: documents, agreementSubmission: { signatureName: 'Ana Ruiz', entityJurisdiction: 'NY' } });
  const current = newForm(user).agreementSubmission;

  it('brings files back without the signature', async () => {
    const url = `${origin}/storage/v1/o/a?alt=media`;
    const { p } = ports({ [url]: new Blob(['%PDF-1']) }, draft([entry(url, 6)]));
    const restored = await restoreDraft(p, 'cp', '', false, current, user.email);
    expect(restored?.files.signed_w9?.name).toBe('w9.pdf');
    expect(restored?.agreementSubmission).toMatchObject({ signatureName: '', entityJurisdiction: 'NY' });
  });

  it.each([
    [`${origin}/storage/v1/o/a?alt=media`, 99, 'w9.pdf changed after the draft was saved. Upload it again.'],
    [`${origin}/storage/v1/o/gone?alt=media`, 6, 'w9.pdf could not be restored from the saved draft.'],
    ['https://elsewhere.example/a', 6, 'w9.pdf could not be restored from the saved draft.'],
  ])('%s (%i bytes) fails', async (url, size, message) => {
    const { p, fetched } = ports({ [`${origin}/storage/v1/o/a?alt=media`]: new Blob(['%PDF-1']), 'https://elsewhere.example/a': new Blob(['%PDF-1']) }, draft([entry(url, size)]));
    await expect(restoreDraft(p, 'cp', '', false, current, user.email)).rejects.toThrow(message);
    expect(fetched.includes('https://elsewhere.example/a')).toBe(false);
  });

  it('ignores a draft of another application', async () => {
    const { p } = ports({}, draft([]));
    expect(await restoreDraft(p, 'cp', 'app-1', false, current, user.email)).toBeNull();
  });
});
