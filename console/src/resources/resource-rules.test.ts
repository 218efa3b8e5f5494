import { describe, expect, it, vi } from 'vitest';

vi.mock('@/platform', () => ({ platform: {} }));
vi.mock('@/core/api', () => ({ api: {} }));

import {
  buildResourceDocument,
  buildResourcePatch,
  getByPath,
  normalizeFieldValue,
  parseGeofencePath,
  setByPath,
  sortUnordered,
  type ResourceRecord,
} from './resource-repository';
import { filterRecords, isGeofenced, methodChip, moveRecord, subtitleChips } from './resource-list';
import {
  applyJobType,
  buildSavePayload,
  calendarDate,
  initialFormValues,
  reduceCurrencies,
  validateForm,
  zonedEpochSeconds,
} from './resource-form';
import { getResourceDefinition, type ResourceDefinition } from './resources';

const def = (key: string) => getResourceDefinition(key) as ResourceDefinition;

describe('value normalisation and paths', () => {
  it.each([
    ['number', '', null],
    ['number', 'abc', null],
    ['number', ' 12.5 ', 12.5],
    ['number', undefined, null],
    ['boolean', '1', true],
    ['boolean', 'true', true],
    ['boolean', 'yes', false],
    ['boolean', 1, false],
    ['array', ' a , ,b ,  c,', ['a', 'b', 'c']],
    ['multi-reference', ['x', ''], ['x', '']],
    ['text', '  padded ', 'padded'],
    ['text', { id: 1 }, { id: 1 }],
  ] as const)('%s %j → %j', (type, value, expected) => {
    expect(normalizeFieldValue({ type }, value)).toEqual(expected);
  });

  it('reads with fallbacks and writes through non-map intermediates', () => {
    const record = { a: { b: null, c: [1], d: 0 } };
    expect(getByPath(record, 'a..d', 'x')).toBe(0);
    expect(getByPath(record, 'a.b', 'x')).toBe('x');
    expect(getByPath(record, 'a.c.0.z', 'x')).toBe('x');
    const doc: Record<string, unknown> = { a: { c: [1] }, b: 'text' };
    setByPath(doc, 'a.c.z', 1);
    setByPath(doc, 'b.y', 2);
    expect(doc).toEqual({ a: { c: { z: 1 } }, b: { y: 2 } });
  });

  it('sorts unordered records: numeric orders first, then labels', () => {
    const records = [
      { id: '1', name: 'Zed', order: null },
      { id: '2', name: 'Beta', order: '2' },
      { id: '3', name: 'Alpha', order: 2 },
      { id: '4', name: 'Ann', order: 'x' },
      { id: '5', name: 'Omega', order: 1 },
    ] as ResourceRecord[];
    expect(sortUnordered(records, { orderBy: 'order', labelFields: ['name'] }).map((r) => r.id)).toEqual(['5', '3', '2', '4', '1']);
  });
});

describe('geofence text', () => {
  it.each([
    ['1,2;3,4;5,6', [[{ lat: 1, lng: 2 }, { lat: 3, lng: 4 }, { lat: 5, lng: 6 }]]],
    ['  ', []],
    [[], []],
    [[[{ lat: 1, lng: 1 }, { lat: 2, lng: 2 }, { lat: 3, lng: 3 }]], [[{ lat: 1, lng: 1 }, { lat: 2, lng: 2 }, { lat: 3, lng: 3 }]]],
    [[{ points: [{ lat: 1, lng: 1 }, { lat: 2, lng: 2 }, { lat: 3, lng: 'x' }, { lat: 4, lng: 4 }] }], [[{ lat: 1, lng: 1 }, { lat: 2, lng: 2 }, { lat: 4, lng: 4 }]]],
  ] as const)('%j parses', (value, expected) => {
    expect(parseGeofencePath(value)).toEqual(expected);
  });

  it.each([
    ['1,2;3,4', 'A geofence polygon needs at least three valid points.'],
    ['1,2;3,4;a,5;6', 'A geofence polygon needs at least three valid points.'],
    [[[{ lat: 1, lng: 1 }, { lat: 2, lng: 2 }]], 'Every geofence polygon needs at least three valid points.'],
  ] as const)('%j is refused', (value, message) => {
    expect(() => parseGeofencePath(value)).toThrow(message);
  });
});

describe('document and patch', () => {
  const vehicleTypes = def('vehicleTypes');
  const values = { type: 'Van', description: ' roomy ', passengers: '6', luggage: '', order: '2', base: 'van', visible: 'true', pictures: 'a.jpg' };

  it('a patch names only definition fields, so stored rates and other fields survive', () => {
    const patch = buildResourcePatch(vehicleTypes, values);
    expect(Object.keys(patch).sort()).toEqual(vehicleTypes.fields.map((f) => f.key).sort());
    expect(patch).toMatchObject({ description: 'roomy', passengers: 6, luggage: null, visible: true, pictures: ['a.jpg'] });
  });

  it('a full document starts from the existing record and drops its id', () => {
    const existing = { id: 'vt-1', rates: { base: { price: 9 } }, extra: true };
    const doc = buildResourceDocument(vehicleTypes, values, existing);
    expect(doc).toMatchObject({ rates: { base: { price: 9 } }, extra: true, type: 'Van' });
    expect(doc).not.toHaveProperty('id');
    expect(existing.rates.base.price).toBe(9);
  });

  it('mirrors the first company profile and leaves transient fields out', () => {
    const taxes = def('taxes');
    const doc = buildResourceDocument(taxes, { ...initialFormValues(taxes, null), companyProfiles: [{ id: 'cp' }] }, null);
    expect(doc.companyProfile).toEqual({ id: 'cp' });
    expect(buildResourceDocument(taxes, { ...initialFormValues(taxes, null), companyProfiles: [] }, null).companyProfile).toBeNull();
    const merchant = def('merchantAccounts');
    const account = buildResourceDocument(merchant, { ...initialFormValues(merchant, null), secret: 'sk_live' }, null);
    expect(JSON.stringify(account)).not.toContain('sk_live');
    expect(buildResourcePatch(merchant, { secret: 'sk_live' })).not.toHaveProperty('secret');
  });

  it('a geofence writes path and paths from the text', () => {
    const geofences = def('geofences');
    const doc = buildResourceDocument(geofences, { name: 'A', code: 'A', pathText: '1,2;3,4;5,6' }, null);
    expect(doc.path).toHaveLength(3);
    expect(doc.paths).toEqual([{ points: doc.path }]);
    expect(doc).not.toHaveProperty('pathText');
    expect(buildResourcePatch(geofences, { pathText: '' })).toMatchObject({ path: [], paths: [] });
  });
});

describe('form initialisation', () => {
  it.each([
    ['2025-03-10', '2025-03-10'],
    [1741564800, '2025-03-10'],
    [1741564800000, '2025-03-10'],
    [9_999_999_999, '2286-11-20'],
    [10_000_000_000, '1970-04-26'],
    [{ seconds: 1741564800 }, '2025-03-10'],
    ['not a date', ''],
    [null, ''],
  ] as const)('calendar date of %j is %j', (value, expected) => {
    expect(calendarDate(value)).toBe(expected);
  });

  it('reads weekdays, currencies, secrets and geofence rings from a stored record', () => {
    const overrides = def('overrides');
    expect(initialFormValues(overrides, { id: 'o', repeatEvery: '6, 1,1, 9,x' }).repeatEvery).toEqual([1, 6]);
    const merchants = def('merchantAccounts');
    const merchant = initialFormValues(merchants, { id: 'm', supportedCurrencies: 'eur, usd', secret: 'sk', credentials: { password: 'pw' } });
    expect(merchant.supportedCurrencies).toEqual(['EUR', 'USD']);
    expect(merchant.secret).toBe('');
    expect(merchant['credentials.password']).toBe('');
    expect(initialFormValues(merchants, null).supportedCurrencies).toEqual(['USD']);
    const geofences = def('geofences');
    const ring = [{ latitude: 1, longitude: 2 }, { lat: 3, lng: 4 }, { lat: 5, lng: 6 }];
    expect(initialFormValues(geofences, { id: 'g', path: ring }).pathText).toBe('1,2;3,4;5,6');
    expect(initialFormValues(geofences, { id: 'g', paths: { 0: ring } }).pathText).toBe('1,2;3,4;5,6');
    expect(Array.isArray(initialFormValues(geofences, { id: 'g', paths: [{ points: ring }, { points: ring }] }).pathText)).toBe(true);
  });

  it('shows an override date stored as a number in its profile zone', () => {
    const overrides = def('overrides');
    const values = initialFormValues(overrides, {
      id: 'o',
      startDatetime: 1741579200,
      companyProfiles: [{ id: 'cp', timeZone: 'America/New_York' }],
    });
    expect(values.startDatetime).toBe('2025-03-10');
    expect(values.companyProfiles).toEqual(['cp']);
  });
});

describe('required rules', () => {
  const merchants = def('merchantAccounts');
  const stripe = (record: Record<string, unknown> | null, secret = '') => ({
    ...initialFormValues(merchants, record),
    name: 'Stripe',
    gateway: 'Stripe',
    public: 'pk',
    secret,
  });

  it.each([
    ['new Stripe account without a secret', null, '', 'Complete: Secret key.'],
    ['new Stripe account with a secret', null, 'sk_1', null],
    ['stored key, blank secret', { id: 'm', hasSecret: true, secretLast4: '4242' }, '', null],
    ['stored key known only by its last four', { id: 'm', secretMetadata: { last4: '4242' } }, '', null],
  ] as const)('%s', (_name, record, secret, message) => {
    expect(validateForm(merchants, stripe(record, secret), record)?.message ?? null).toBe(message);
  });

  it('asks for the PayFlow password only while none is stored', () => {
    const payflow = { name: 'P', gateway: 'Paypal PayFlow Pro', 'credentials.partner': 'p', 'credentials.vendor': 'v', 'credentials.username': 'u', 'credentials.password': '' };
    expect(validateForm(merchants, payflow, null)?.message).toBe('Complete: PayFlow password.');
    expect(validateForm(merchants, payflow, { id: 'm', hasPassword: true })).toBeNull();
  });

  it('an hourly service type needs positive minimum hours', () => {
    const services = def('serviceTypes');
    const base = { name: 'S', jobType: 'j', vehicleType: ['v'], type: 'Hourly' };
    expect(validateForm(services, { ...base, hourlyMinHours: '' }, null)?.message).toBe('Complete: Minimum hours.');
    expect(validateForm(services, { ...base, hourlyMinHours: '0' }, null)?.message).toBe('Minimum hours must be greater than zero for an hourly service.');
    expect(applyJobType({ ...base, jobType: 'h', hourlyMinHours: '' }, [{ id: 'h', type: 'Hourly' }]).hourlyMinHours).toBe(1);
    expect(applyJobType({ ...base, jobType: 'h', hourlyMinHours: 3 }, [{ id: 'h', type: 'Hourly' }]).hourlyMinHours).toBe(3);
    expect(applyJobType({ ...base, jobType: 'p', hourlyMinHours: 3 }, [{ id: 'p', type: 'Transfer' }]).hourlyMinHours).toBeNull();
  });

  it('a gateway change keeps the currencies it supports', () => {
    expect(reduceCurrencies(['EUR', 'BRL', 'EUR'], 'Paypal PayFlow Pro')).toEqual(['EUR']);
    expect(reduceCurrencies(['BRL'], 'Paypal PayFlow Pro')).toEqual(['USD']);
    expect(reduceCurrencies(['BRL', 'CHF'], 'Stripe')).toEqual(['BRL', 'CHF']);
  });
});

describe('override dates in the profile zone', () => {
  it.each([
    ['2025-03-10', '00:00:00', 'America/New_York', 1741579200],
    ['2025-03-09', '23:59:59', 'America/New_York', 1741579199],
    ['2025-11-02', '00:00:00', 'America/New_York', 1762056000],
    ['2025-11-02', '23:59:59', 'America/New_York', 1762145999],
    ['2025-03-10', '00:00:00', 'Asia/Kolkata', 1741545000],
    ['2025-03-10', '00:00:00', '', null],
    ['2025-03-10', '00:00:00', undefined, null],
    ['10/03/2025', '00:00:00', 'America/New_York', null],
    ['2025-3-10', '00:00:00', 'America/New_York', null],
  ] as const)('%s %s in %s → %s', (date, time, zone, expected) => {
    expect(zonedEpochSeconds(date, time, zone)).toBe(expected);
  });

  it('the payload carries both converted dates and sorted weekdays', () => {
    const overrides = def('overrides');
    const values = { ...initialFormValues(overrides, null), startDatetime: '2025-03-10', endDatetime: '2025-03-09', repeatEvery: [5, 1], companyProfiles: ['cp'] };
    const payload = buildSavePayload(overrides, values, null, { companyProfiles: [{ id: 'cp', name: 'NY', timeZone: 'America/New_York' }] });
    expect(payload).toMatchObject({ convertedStartDateTime: 1741579200, convertedEndDateTime: 1741579199, repeatEvery: [1, 5] });
    expect(payload.companyProfiles).toEqual([{ id: 'cp', name: 'NY', timeZone: 'America/New_York' }]);
    const without = buildSavePayload(overrides, { ...values, companyProfiles: [] }, null, {});
    expect(without.convertedStartDateTime).toBeNull();
  });
});

describe('list chips and search', () => {
  const taxes = def('taxes');
  it.each([
    [{ type: '%' }, 'percentage'],
    [{ type: ' Percent ' }, 'percentage'],
    [{ method: 'flat' }, 'fixed'],
    [{ type: 'amount' }, 'fixed'],
    [{ type: 'other' }, null],
  ] as const)('method of %j is %s', (record, expected) => {
    expect(methodChip(record)).toBe(expected);
  });

  it.each([
    [{ fence: 'g1' }, true],
    [{ geofenced: '0', fence: 'g1' }, false],
    [{ geofenced: 'true' }, true],
    [{ useGeofence: 1 }, true],
    [{ geofenceId: { code: 'JFK' } }, true],
    [{ fence: '' , geofenceId: 'g' }, false],
    [{}, false],
  ] as const)('geofenced %j is %s', (record, expected) => {
    expect(isGeofenced(record)).toBe(expected);
  });

  it('an override stored with "%" shows no type chip; references resolve or read unknown', () => {
    const overrides = def('overrides');
    expect(subtitleChips({ id: 'o', type: '%', value: 15 }, overrides, {})).toEqual(['15']);
    const services = def('serviceTypes');
    const record = { id: 's', jobType: 'gone' };
    expect(subtitleChips(record, services, {})).toEqual(['Loading job type…']);
    expect(subtitleChips(record, services, { jobType: [{ id: 'j', name: 'Transfer' }] })).toEqual(['Unknown job type']);
    expect(subtitleChips({ id: 's', jobType: 'j' }, services, { jobType: [{ id: 'j', name: 'Transfer' }] })).toEqual(['Transfer']);
    expect(subtitleChips({ id: 't', value: 5, type: 'fixed' }, taxes, {})).toEqual(['5']);
  });

  it('search looks into nested fields; drag moves within the full list and renumbers', () => {
    const records = [
      { id: 'a', order: 1, mainInfo: { plate: 'T123' } },
      { id: 'b', order: 2 },
      { id: 'c', order: 3 },
    ] as ResourceRecord[];
    expect(filterRecords(records, ' t12 ').map((r) => r.id)).toEqual(['a']);
    expect(moveRecord(records, 'c', 'a').map((r) => [r.id, r.order])).toEqual([['c', 1], ['a', 2], ['b', 3]]);
    expect(moveRecord(records, 'b', 'b')).toEqual(records);
  });
});
