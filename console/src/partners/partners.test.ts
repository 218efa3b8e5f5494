import { describe, expect, it, vi } from 'vitest';

vi.mock('@/platform', () => ({ platform: {} }));
vi.mock('@/core/api', () => ({ api: {} }));

import {
  discoverableResults, discoveryTerm, driverProfileProgress, driverRequests, entryAreas, entryDate, entryName,
  entryPhones, entrySecondary, entryStatus, existingRelationship, normalizeTimestamp, receiverRecord, roleIcon,
  roleLabel, sortNewestFirst, type RelationshipEntry, type SearchResult,
} from './partners';

const completeProfile = {
  general: { name: 'Jo', lastname: 'Blake', email: 'jo@x.test', phone: '+1', displayName: 'Jo Blake' },
  profile: { vehicles: ['v1'] },
  dmv: { number: 'D1', expiration: '2028-01-01', driverLicensePicture: 'https://x/dmv.jpg' },
  tlc: { number: 'T1', expiration: '2028-01-01', storage: 'https://x/tlc.pdf' },
  taxInfo: { classification: 'Individual', address: '1 Main', city: 'NYC', state: 'NY', zip: '10001' },
};
const completeVehicle = {
  name: 'Sedan', passengers: 3, luggage: 2, base: 'B1', pictures: ['p'],
  mainInfo: { plate: 'T1', brand: 'Lincoln', carModel: 'MKT', year: 2022, color: 'Black' },
};

function withPath(source: object, path: string, value: unknown): Record<string, unknown> {
  const copy = structuredClone(source) as Record<string, unknown>;
  const keys = path.split('.');
  let at = copy as Record<string, unknown>;
  for (const key of keys.slice(0, -1)) at = at[key] as Record<string, unknown>;
  at[keys[keys.length - 1]] = value;
  return copy;
}

describe('driverProfileProgress', () => {
  it.each([
    ['complete, one vehicle', completeProfile, [completeVehicle], ['a'], { total: 29, pending: 0, percent: 100 }],
    ['complete, two vehicles', completeProfile, [completeVehicle, completeVehicle], ['a'], { total: 39, pending: 0, percent: 100 }],
    ['0 passengers is present', completeProfile, [{ ...completeVehicle, passengers: 0 }], ['a'], { total: 29, pending: 0, percent: 100 }],
    ['blank name is absent', withPath(completeProfile, 'general.name', '   '), [completeVehicle], ['a'], { total: 29, pending: 1, percent: 97 }],
    ['three failed checks round to 90',
      withPath(withPath(completeProfile, 'dmv.expiration', null), 'taxInfo.zip', ''),
      [{ ...completeVehicle, mainInfo: { ...completeVehicle.mainInfo, color: undefined } }], ['a'],
      { total: 29, pending: 3, percent: 90 }],
    ['storage stands in for the licence picture', withPath(completeProfile, 'dmv', { number: 'D', expiration: 'E', storage: 'https://x' }),
      [completeVehicle], ['a'], { total: 29, pending: 0, percent: 100 }],
    ['no fleet, no areas', completeProfile, [], [], { total: 19, pending: 2, percent: 89 }],
    ['empty pictures fail', completeProfile, [{ ...completeVehicle, pictures: [] }], ['a'], { total: 29, pending: 1, percent: 97 }],
    ['nothing at all', undefined, undefined, undefined, { total: 19, pending: 19, percent: 0 }],
    ['presence markers count as values', { general: { name: 'provided' } }, ['provided'].map(() => ({ name: 'provided' })), ['provided'],
      { total: 29, pending: 25, percent: 14 }],
  ])('%s', (_name, profile, fleet, areas, expected) => {
    expect(driverProfileProgress(profile, fleet, areas)).toEqual(expected);
  });
});

describe('display of an entry', () => {
  it.each([
    [{ name: 'Ann', lastname: 'Lee', displayName: 'X' }, 'Ann Lee', ''],
    [{ name: 'Ann', lastname: 'Ann', displayName: 'Annie' }, 'Annie', ''],
    [{ name: 'Ann' }, 'Ann', ''],
    [{ fullName: 'Full Name', email: 'a@b.c' }, 'Full Name', 'a@b.c'],
    [{ auth: { displayName: 'Auth Name' }, mail: 'm@b.c' }, 'Auth Name', 'm@b.c'],
    [{ email: 'only@b.c' }, 'only@b.c', ''],
    [{ code: 'COA-1' }, 'COA-1', ''],
    [{}, 'Partner', ''],
  ])('name and secondary line of %j', (entry, name, secondary) => {
    expect(entryName(entry)).toBe(name);
    expect(entrySecondary(entry)).toBe(secondary);
  });

  it('collects distinct phones and areas from the entry and its profiles', () => {
    const entry = {
      phones: ['1', '2'],
      areas: [{ formatted_address: 'New York, NY', name: 'NY' }, { name: 'Queens' }, 'Bronx'],
      profiles: [
        { data: { phones: ['2', '3'], general: { phone: '9' } }, matchedAreas: [{ name: 'Queens' }, { formatted_address: 'Newark' }] },
        { data: { general: { phone: '4' } }, matchedAreas: ['Yonkers'] },
      ],
    };
    expect(entryPhones(entry)).toEqual(['1', '2', '3', '4']);
    expect(entryAreas(entry)).toEqual(['New York, NY', 'Queens', 'Bronx', 'Newark', 'Yonkers']);
  });

  it.each([
    ['company-admin', 'Company Admin', 'apartment'],
    ['driver', 'Driver', 'directions_car'],
    ['senior-dispatcher', 'Senior Dispatcher', 'support_agent'],
    ['', 'Partner', 'person'],
  ])('role %s', (role, label, icon) => {
    expect(roleLabel(role)).toBe(label);
    expect(roleIcon(role)).toBe(icon);
  });

  it.each([
    [{ rejected: true, readed: false }, 'incoming', 'rejected', 'Rejected'],
    [{ readed: false }, 'linked', 'active', 'Linked'],
    [{ readed: false }, 'incoming', 'new', 'New'],
    [{ readed: true }, 'incoming', 'pending', 'Awaiting confirmation'],
    [{}, 'incoming', 'pending', 'Awaiting confirmation'],
    [{ readed: false }, 'outgoing', 'pending', 'Awaiting confirmation'],
  ] as const)('status of %j in %s', (entry, tab, key, label) => {
    expect(entryStatus(entry, tab)).toEqual({ key, label });
  });

  it('dates: missing, seconds, milliseconds, invalid', () => {
    expect(entryDate(undefined, 'linked')).toBe('Active relationship');
    expect(entryDate('', 'incoming')).toBe('Not recorded');
    expect(entryDate('not a date', 'incoming')).toBe('Not recorded');
    const seconds = entryDate(1_700_000_000, 'incoming');
    expect(seconds).toBe(entryDate(1_700_000_000_000, 'incoming'));
    expect(seconds).toBe(entryDate('1700000000', 'incoming'));
    expect(seconds).toMatch(/2023/);
  });
});

describe('timestamps and order', () => {
  it.each([
    [99_999_999_999, 99_999_999_999_000],
    [100_000_000_000, 100_000_000_000],
    ['1700000000', 1_700_000_000_000],
    [{ toMillis: () => 42 }, 42],
    ['2024-01-02T00:00:00Z', Date.parse('2024-01-02T00:00:00Z')],
    ['garbage', 0],
    [undefined, 0],
  ])('%j normalises to %d ms', (value, ms) => {
    expect(normalizeTimestamp(value)).toBe(ms);
  });

  it('sorts newest first, keeps snapshot order on ties and puts entries without time last', () => {
    const entries = [
      { id: 'none' }, { id: 'tie-a', timestamp: 1_700_000_000 }, { id: 'old', timestamp: 1_600_000_000_000 },
      { id: 'tie-b', timestamp: 1_700_000_000_000 }, { id: 'new', timestamp: { toMillis: () => 1_800_000_000_000 } },
    ];
    expect(sortNewestFirst(entries).map((e) => e.id)).toEqual(['new', 'tie-a', 'tie-b', 'old', 'none']);
  });
});

describe('partner discovery', () => {
  it.each([
    ['coa-1003', 'COA-1003'],
    ['  Ops@Harbor.EXAMPLE.com ', 'ops@harbor.example.com'],
  ])('term %j is sent as %j', (typed, sent) => {
    expect(discoveryTerm(typed)).toBe(sent);
  });

  const result = (uid: string, email: string): SearchResult => ({ auth: { uid, email } });
  const entry = (id: string, fields: Record<string, unknown>): RelationshipEntry => ({ id, ...fields });

  it('drops results without an account id and the own account', () => {
    const kept = discoverableResults([result('me', 'me@x'), result('', 'x@x'), { profiles: [] }, result('p', 'p@x')], 'me');
    expect(kept.map((r) => r.auth?.uid)).toEqual(['p']);
  });

  it('finds an existing relationship by uid or e-mail in the order linked, outgoing, incoming', () => {
    const lists = {
      linked: [entry('l', { uid: 'linked-uid' })],
      outgoing: [entry('o', { uid: 'other-uid', email: 'Partner@Example.com' })],
      incoming: [entry('i', { uid: 'p1', email: 'partner@example.com' })],
    };
    expect(existingRelationship(result('p1', 'PARTNER@example.com'), lists)).toBe('Request sent');
    expect(existingRelationship(result('linked-uid', 'partner@example.com'), lists)).toBe('Already linked');
    expect(existingRelationship(result('p1', 'someone@else.com'), lists)).toBe('Incoming request');
    expect(existingRelationship(result('new', 'new@x.com'), lists)).toBe('');
  });

  it('builds the receiver from the first non-empty claims', () => {
    expect(receiverRecord({
      auth: { uid: 'u', email: 'e@x', customClaims: { role: '', roles: [{ slug: 'driver', subrole: { slug: 'lead' } }], code: 'C-1' } },
    })).toEqual({ email: 'e@x', role: 'driver', subrole: 'lead', uid: 'u', code: 'C-1', profiles: [] });
    expect(receiverRecord({})).toEqual({ email: '', role: '', subrole: '', uid: '', code: '', profiles: [] });
  });

  it('asks validation only for drivers with a uid, once each', () => {
    const entries = [
      entry('a', { uid: 'd1', role: 'Driver', email: 'd1@x' }), entry('b', { uid: 'd1', role: 'driver' }),
      entry('c', { uid: 'c1', role: 'company-admin' }), entry('d', { role: 'driver' }), entry('e', { uid: 'd2', role: 'driver' }),
    ];
    expect(driverRequests(entries)).toEqual([
      { uid: 'd1', email: 'd1@x', role: 'driver' }, { uid: 'd2', email: '', role: 'driver' },
    ]);
  });
});
