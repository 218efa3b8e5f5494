import { describe, expect, it, vi } from 'vitest';

vi.mock('@/core/api', () => ({ api: {} }));
vi.mock('@/core/settings', () => ({ settings: { backendMode: 'local', localBackendUrl: 'http://127.0.0.1:47800' } }));

import { arrayItemTitle, detailRows, findDocuments, humanize, profileSections, profileTitle, sectionSummary } from './partner-profile';

const storage = 'http://127.0.0.1:47800/storage/v1/o/';
const tlcUrl = `${storage}users%2Fd1%2Ftlc%2Flicense%20scan.pdf?alt=media&token=t1`;
const dmvUrl = `${storage}users%2Fd1%2Fdmv%2Ffront.png?alt=media&token=t2`;

describe('sections', () => {
  it('puts the eight known keys first in their order, then the others as delivered, humanised', () => {
    const info = {
      insuranceInfo: { carrier: 'X' }, uid: 'd1', email: 'e', code: 'C', role: 'driver', displayName: 'D',
      profiles: [], fleet: [], areas: ['A'], taxInfo: {}, otherLicenses: [], tlc: {}, dmv: {}, general: {},
      photo_upload_progress: 5, emptyOne: '', nothing: null,
    };
    expect(profileSections(info).map((s) => [s.key, s.label])).toEqual([
      ['general', 'Contact'], ['dmv', 'DMV license'], ['tlc', 'TLC license'], ['otherLicenses', 'Other licenses'],
      ['taxInfo', 'Tax information'], ['areas', 'Service areas'], ['fleet', 'Vehicles'], ['profiles', 'Company profiles'],
      ['insuranceInfo', 'Insurance Info'], ['photo_upload_progress', 'Photo upload progress'],
    ]);
  });

  it.each([
    ['insuranceInfo', 'Insurance Info'],
    ['tax_id-number', 'Tax id number'],
    ['photoUploadProgress', 'Photo Upload Progress'],
  ])('humanises %s', (key, label) => {
    expect(humanize(key)).toBe(label);
  });

  it('summarises arrays, maps with documents and other maps', () => {
    expect(sectionSummary([1])).toBe('1 record');
    expect(sectionSummary([1, 2])).toBe('2 records');
    expect(sectionSummary({ storage: tlcUrl })).toBe('Documents and details');
    expect(sectionSummary({ number: '1' })).toBe('Profile details');
  });
});

describe('detail rows', () => {
  it('leaves out blanks and document fields and renders arrays and maps as text', () => {
    const rows = detailRows({
      number: '5123', expiration: '2027-01-01', storage: tlcUrl, driverLicensePicture: 'front.png', image: 'x',
      PDF: true, photoUploadProgress: 100, PhotoUPLOADPROGRESS: 3, profileUrl: 'https://example.com/p', homepage: 'https://example.com',
      blank: '', missing: null, tags: ['a', { b: 1 }], none: [], nested: { a: 1 }, count: 0,
    });
    expect(rows).toEqual([
      { label: 'Number', value: '5123' }, { label: 'Expiration', value: '2027-01-01' },
      { label: 'Homepage', value: 'https://example.com' }, { label: 'Tags', value: 'a, {"b":1}' },
      { label: 'None', value: 'Not provided' }, { label: 'Nested', value: '{"a":1}' }, { label: 'Count', value: '0' },
    ]);
  });

  it('gives a single Details row for a scalar or an array', () => {
    expect(detailRows(['Brooklyn', 'Queens'])).toEqual([{ label: 'Details', value: 'Brooklyn, Queens' }]);
    expect(detailRows('text')).toEqual([{ label: 'Details', value: 'text' }]);
  });

  it('titles array items, falling back to the section label and position', () => {
    expect(arrayItemTitle({ mainInfo: { brand: 'Toyota' } }, 'Vehicles', 0)).toBe('Vehicles 1');
    expect(arrayItemTitle({ mainInfo: { carModel: 'Camry' } }, 'Vehicles', 1)).toBe('Camry');
    expect(arrayItemTitle({ data: { name: 'Profile A' } }, 'Company profiles', 0)).toBe('Profile A');
    expect(arrayItemTitle('x', 'Service areas', 2)).toBe('Service areas 3');
  });

  it('titles the profile', () => {
    expect(profileTitle({ general: { displayName: 'Disp', name: 'A' } }, 'e@x')).toBe('Disp');
    expect(profileTitle({ general: { name: 'A' }, lastname: 'B' }, 'e@x')).toBe('A B');
    expect(profileTitle({ displayName: 'Top' }, 'e@x')).toBe('Top');
    expect(profileTitle(undefined, 'e@x')).toBe('e@x');
    expect(profileTitle(undefined, '')).toBe('Partner');
  });
});

describe('documents', () => {
  it('labels a storage download by its decoded object path and flags the PDF', () => {
    expect(findDocuments({ number: '1', expiration: '2', storage: tlcUrl })).toEqual([
      { url: tlcUrl, label: 'users/d1/tlc/license scan.pdf', pdf: true, preview: true },
    ]);
  });

  it('keeps one card per URL at its first position, described by its last occurrence', () => {
    const docs = findDocuments({
      driverLicensePicture: dmvUrl, storage: dmvUrl, backUrl: 'https://cdn.example.com/back.jpg',
      extra: { attachmentLink: dmvUrl, fileName: 'ignored: not the rendered map' },
    });
    expect(docs.map((d) => d.url)).toEqual([dmvUrl, 'https://cdn.example.com/back.jpg']);
    expect(docs[0]).toMatchObject({ label: 'users/d1/dmv/front.png', pdf: false, preview: true });
    expect(docs[1]).toMatchObject({ label: 'back.jpg', preview: false });
    const bare = 'https://cdn.example.com/';
    expect(findDocuments({ storage: bare, other: 'x', imageUrl: bare })).toEqual([
      { url: bare, label: 'Image Url', pdf: false, preview: false },
    ]);
  });

  it.each([
    [{ fileName: 'scan.PDF', storage: 'https://cdn.example.com/o/123' }, 'scan.PDF', true],
    [{ pdf: true, documentUrl: 'https://cdn.example.com/o/123' }, '123', true],
    [{ name: 'Policy', policyDocument: 'https://cdn.example.com/a.pdf#page=2' }, 'Policy', true],
    [{ name: 'https://x.example/n', photo: 'https://cdn.example.com/p.pdfx' }, 'p.pdfx', false],
    [{ storage: 'https://cdn.example.com/' }, 'Document', false],
  ])('label and PDF flag of %j', (map, label, pdf) => {
    expect(findDocuments(map)[0]).toMatchObject({ label, pdf });
  });

  it('finds documents in array items and nested maps, and ignores other schemes and other keys', () => {
    const docs = findDocuments({
      items: [{ picture: 'https://cdn.example.com/1.png' }, 'https://cdn.example.com/not-a-map.png'],
      nested: { deeper: { imageLink: 'https://cdn.example.com/2.png' } },
      ftpDocument: 'ftp://example.com/x.pdf', javascriptUrl: 'javascript:alert(1)', website: 'https://example.com',
    });
    expect(docs.map((d) => d.url)).toEqual(['https://cdn.example.com/1.png', 'https://cdn.example.com/2.png']);
  });

  it('previews only addresses on the storage origin', () => {
    const docs = findDocuments({ a: { storage: tlcUrl }, b: { storage: 'http://127.0.0.1:47801/storage/v1/o/x.pdf' } });
    expect(docs.map((d) => d.preview)).toEqual([true, false]);
  });
});
