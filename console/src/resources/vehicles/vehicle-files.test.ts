import { describe, expect, it } from 'vitest';
import {
  acceptsDocument,
  acceptsGalleryImage,
  capacityIssue,
  capacityMessage,
  cleanFleetPayload,
  deleteCleanupMessage,
  failedRemovals,
  fleetDocumentPath,
  fleetIssues,
  fleetPicturePath,
  initialDocuments,
  licensePath,
  looksLikePdf,
  noonLocal,
  recordAddresses,
  replacedCleanupMessage,
  storageObjectPath,
  vehicleTypePicturePath,
  type FleetState,
} from './vehicle-files';
import { missingWithGallery } from './vehicle-editor';

const MB = 1024 * 1024;
const noon = noonLocal('2027-03-04');

function state(overrides: Partial<FleetState> & { documents?: Record<string, unknown>; licenses?: unknown[] }): FleetState {
  return {
    values: {
      name: 'Coach',
      base: 'vt-sedan',
      passengers: 2,
      luggage: 2,
      'mainInfo.plate': 'T1',
      'mainInfo.brand': 'B',
      'mainInfo.carModel': 'M',
      'mainInfo.year': 2024,
      'mainInfo.color': 'Black',
      documents: initialDocuments(overrides.documents ?? {}),
      otherLicenses: overrides.licenses ?? [],
    },
    creating: false,
    vehicleType: { passengers: 3, luggage: 3 },
    pendingDocuments: new Set(),
    pendingLicenses: new Set(),
    galleryCount: 1,
    ...overrides,
  };
}

describe('fleet issue counts', () => {
  const stored = { storage: 'http://127.0.0.1:1/storage/v1/o/x?alt=media', fileName: 'r.pdf' };
  // The registration document alone: untouched, expiration only, attachment only, both.
  it.each([
    { creating: true, registration: {}, pending: false, keys: [] },
    { creating: true, registration: { expiration: noon }, pending: false, keys: ['documents.registration.fileName'] },
    { creating: true, registration: stored, pending: false, keys: ['documents.registration.expiration'] },
    { creating: true, registration: {}, pending: true, keys: ['documents.registration.expiration'] },
    { creating: true, registration: { ...stored, expiration: noon }, pending: false, keys: [] },
    { creating: false, registration: {}, pending: false, keys: ['documents.registration.fileName', 'documents.registration.expiration'] },
    { creating: false, registration: { expiration: noon }, pending: false, keys: ['documents.registration.fileName'] },
    { creating: false, registration: stored, pending: false, keys: ['documents.registration.expiration'] },
    { creating: false, registration: { ...stored, expiration: noon }, pending: false, keys: [] },
  ])('creating=$creating $registration pending=$pending → $keys', ({ creating, registration, pending, keys }) => {
    const complete = { ...stored, expiration: noon };
    const docs = creating ? { registration } : { fh1: complete, tlc: complete, dmv: complete, liability: stored, registration };
    const issues = fleetIssues(state({ creating, documents: docs, pendingDocuments: new Set(pending ? ['registration'] : []) }));
    expect(issues.steps.documents).toEqual(keys);
  });

  it('an existing vehicle needs every attachment and the four expirations; liability has none', () => {
    expect(fleetIssues(state({})).steps.documents).toHaveLength(9);
    expect(fleetIssues(state({ creating: true })).total).toBe(0);
  });

  const attachment = { fileName: 'permit.pdf', pdf: true, image: false, storage: 'http://h/storage/v1/o/p' };
  const none = { fileName: null, pdf: false, image: false, storage: null };
  it.each([
    { creating: true, license: { name: 'Permit', expiration: null, attachment: none }, keys: ['attachment', 'expiration'] },
    { creating: true, license: { name: 'Permit', expiration: noon, attachment: none }, keys: ['attachment'] },
    { creating: true, license: { name: 'Permit', expiration: null, attachment }, keys: ['expiration'] },
    { creating: true, license: { name: ' ', expiration: noon, attachment }, keys: ['name'] },
    { creating: false, license: { name: 'Permit', expiration: null, attachment: none }, keys: ['attachment'] },
    { creating: false, license: { name: 'Permit', expiration: noon, attachment: none }, keys: ['attachment'] },
    { creating: false, license: { name: 'Permit', expiration: null, attachment }, keys: ['expiration'] },
    { creating: false, license: { name: 'Permit', expiration: noon, attachment }, keys: [] },
  ])('license creating=$creating → $keys', ({ creating, license, keys }) => {
    const issues = fleetIssues(state({ creating, licenses: [license], documents: {} }));
    expect(issues.steps.otherLicenses).toEqual(keys.map((k) => `otherLicenses.0.${k}`));
  });

  it('a pending license file counts as its attachment', () => {
    const issues = fleetIssues(state({ creating: true, licenses: [{ __key: 'k', name: 'P', expiration: noon, attachment: none }], pendingLicenses: new Set(['k']) }));
    expect(issues.steps.otherLicenses).toEqual([]);
  });

  it('pictures: an issue only for an existing vehicle with an empty gallery', () => {
    expect(fleetIssues(state({ galleryCount: 0 })).steps.pictures).toEqual(['pictures']);
    expect(fleetIssues(state({ galleryCount: 0, creating: true })).steps.pictures).toEqual([]);
  });
});

describe('capacity', () => {
  it.each([
    { value: '', cap: 3, issue: true },
    { value: null, cap: 3, issue: true },
    { value: 0, cap: 3, issue: true },
    { value: 'abc', cap: 3, issue: true },
    { value: 4, cap: 3, issue: true },
    { value: '3', cap: 3, issue: false },
    { value: 40, cap: undefined, issue: false },
    { value: 40, cap: '', issue: false },
  ])('$value within type capacity $cap → $issue', ({ value, cap, issue }) => {
    expect(capacityIssue(value, cap)).toBe(issue);
  });

  it('names the bound, or the type capacity in words without one', () => {
    expect(capacityMessage('Passengers', 3)).toBe('Passengers must be between 1 and 3.');
    expect(capacityMessage('Luggage', undefined)).toBe('Luggage must be between 1 and the selected vehicle-type capacity.');
    const over = fleetIssues(state({ values: { ...state({}).values, passengers: 4 } }));
    expect(over.steps.general).toEqual(['passengers']);
  });
});

describe('file acceptance', () => {
  it.each([
    { file: { name: 'a.png', type: 'image/png', size: 16 * MB }, gallery: false, document: true },
    { file: { name: 'a.pdf', type: 'application/pdf', size: 16 * MB }, gallery: false, document: true },
    { file: { name: 'a.pdf', type: 'application/pdf', size: 20 * MB }, gallery: false, document: true },
    { file: { name: 'a.pdf', type: 'application/pdf', size: 20 * MB + 1 }, gallery: false, document: false },
    { file: { name: 'a.jpg', type: 'image/jpeg', size: 15 * MB }, gallery: true, document: true },
    { file: { name: 'a.txt', type: 'text/plain', size: 10 }, gallery: false, document: false },
    { file: { name: 'a.png', type: '', size: 10 }, gallery: false, document: false },
  ])('$file.type of $file.size bytes: gallery $gallery, document $document', ({ file, gallery, document }) => {
    expect(acceptsGalleryImage(file)).toBe(gallery);
    expect(acceptsDocument(file)).toBe(document);
  });

  it.each([
    ['report.pdf', true],
    ['report.PDF?alt=media', true],
    ['a.pdf#page=2', true],
    ['a.pdf copy', true],
    ['a.pdfx', false],
    ['pdf', false],
  ])('%s looks like a PDF: %s', (text, pdf) => {
    expect(looksLikePdf(text)).toBe(pdf);
  });
});

describe('storage paths', () => {
  it('sanitises file and license names inside the owner folder', () => {
    expect(vehicleTypePicturePath('me@x.com', 5, 0, 'my car (1).png')).toBe('users/me@x.com/vehicles/5-0-my-car-1-.png');
    expect(fleetPicturePath('me@x.com', 'Coach-2-0-ab', 5, 1, 'a b.jpg')).toBe('users/me@x.com/fleet/Coach-2-0-ab/pictures/5-1-a-b.jpg');
    expect(fleetDocumentPath('o', 'v', 'registration', 5, '../r.pdf')).toBe('users/o/fleet/v/documents/registration/5-..-r.pdf');
    expect(licensePath('o', 'v', 5, 0, 'Airport permit/JFK', 'p.pdf')).toBe('users/o/fleet/v/other-licenses/5-0-Airport-permit-JFK-p.pdf');
    expect(licensePath('o', 'v', 5, 0, '  ', 'p.pdf')).toBe('users/o/fleet/v/other-licenses/5-0-license-p.pdf');
  });

  it.each([
    ['http://127.0.0.1:4/storage/v1/o/users%2Fu%2Ffleet%2Fa.pdf?alt=media&token=t', 'users/u/fleet/a.pdf'],
    ['https://firebasestorage.googleapis.com/v0/b/bkt/o/users%2Fu%2Fx.png?alt=media', 'users/u/x.png'],
    ['https://example.com/pictures/car.png', null],
    ['users/u/x.png', null],
    ['javascript:alert(1)', null],
    ['http://h/storage/v1/o/users%2F..%2Fother', null],
  ])('%s denotes %s', (address, path) => {
    expect(storageObjectPath(address)).toBe(path);
  });
});

describe('expiration dates', () => {
  it('store 12:00 local time of the chosen day, null when cleared', () => {
    const ms = noonLocal('2027-03-04') as number;
    const d = new Date(ms);
    expect([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours(), d.getMinutes()]).toEqual([2027, 2, 4, 12, 0]);
    expect(noonLocal('')).toBeNull();
  });
});

describe('save payload', () => {
  it('drops local keys and file objects from documents and licenses', () => {
    const file = new File(['x'], 'x.pdf', { type: 'application/pdf' });
    const values: Record<string, unknown> = {
      documents: { registration: { expiration: 1, fileName: 'x.pdf', pdf: true, image: false, storage: 'u', __preview: 'blob:x', __file: file } },
      otherLicenses: [{ __key: 'k', name: 'P', expiration: 2, file, attachment: { fileName: 'p', pdf: true, image: false, storage: 's', __file: file } }],
    };
    cleanFleetPayload(values);
    const docs = values.documents as Record<string, Record<string, unknown>>;
    expect(Object.keys(docs)).toEqual(['fh1', 'registration', 'tlc', 'dmv', 'liability']);
    expect(docs.registration).toEqual({ expiration: 1, fileName: 'x.pdf', pdf: true, image: false, storage: 'u' });
    expect(values.otherLicenses).toEqual([{ name: 'P', expiration: 2, attachment: { fileName: 'p', pdf: true, image: false, storage: 's' } }]);
  });
});

describe('clean-up', () => {
  const missing = Object.assign(new Error('gone'), { code: 'storage/object-not-found' });
  const denied = Object.assign(new Error('no'), { code: 'permission-denied' });
  it('counts failures other than a missing object', () => {
    const results: PromiseSettledResult<unknown>[] = [
      { status: 'fulfilled', value: undefined },
      { status: 'rejected', reason: missing },
      { status: 'rejected', reason: denied },
      { status: 'rejected', reason: new Error('network') },
    ];
    expect(failedRemovals(results)).toBe(2);
    expect(failedRemovals(results.slice(0, 2))).toBe(0);
  });

  it.each([
    [1, '1 replaced vehicle attachment could not be cleaned up.', '1 stored attachment could not be removed. The record was not deleted; retry after checking storage access.'],
    [2, '2 replaced vehicle attachments could not be cleaned up.', '2 stored attachments could not be removed. The record was not deleted; retry after checking storage access.'],
  ])('messages for %i', (n, replaced, deleted) => {
    expect(replacedCleanupMessage(n)).toBe(replaced);
    expect(deleteCleanupMessage(n)).toBe(deleted);
  });

  it('collects every address of a record once', () => {
    const record = {
      pictures: ['a', 'b', 'a'],
      picture: 'b',
      image: 'c',
      documents: { fh1: { storage: 'd' }, tlc: { storage: null } },
      otherLicenses: [{ storage: 'e', attachment: { storage: 'f' } }],
    };
    expect(recordAddresses(record, true)).toEqual(['a', 'b', 'c', 'd', 'e', 'f']);
    expect(recordAddresses(record, false)).toEqual(['a', 'b', 'c']);
  });
});

describe('pictures in the checks', () => {
  const fields = [
    { key: 'type', label: 'Name', type: 'text' },
    { key: 'pictures', label: 'Vehicle images', type: 'array' },
  ] as never;
  it('added images satisfy pictures; other missing fields stay', () => {
    const generic = { message: 'Complete: Name, Vehicle images.', invalid: ['type', 'pictures'] };
    expect(missingWithGallery(generic, fields, false)).toEqual({ message: 'Complete: Name.', invalid: ['type'] });
    expect(missingWithGallery({ message: 'Complete: Vehicle images.', invalid: ['pictures'] }, fields, false)).toBeNull();
    expect(missingWithGallery(generic, fields, true)).toEqual(generic);
  });
});
