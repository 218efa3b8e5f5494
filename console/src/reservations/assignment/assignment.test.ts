import { describe, expect, it } from 'vitest';
import type { DocumentData } from '@/platform/types';
import { builderCandidates, displayName, lacksFleet, mergeCandidates, missingVehicle, normalizeOffer, normalizeParty, requestedVehicleOf, vehicleLabel } from './parties';
import { driverStatusLabel, initialOffers, statusIdFor, visibleOffers } from './pipeline';
import { planAction, type ActionInput, type ActionKind } from './actions';
import { flashBody, flashFingerprint, flashPassed, flashPatch, flashValidation, type FlashForm } from './flash';
import { chipTone, dmvCheck, isBlocked, readinessBanner, tlcCheck } from './tlc';
import { resourcePath } from '@/platform/licences';

const statuses = [
  { id: 'trip-unassigned', type: 'trip', name: 'Unassigned' },
  { id: 'd-unassigned', type: 'driver', name: 'Unassigned' },
  { id: 'd-offered', type: 'driver', name: 'Offered' },
  { id: 'd-accepted', type: 'driver', name: 'Accepted' },
  { id: 'd-pre', type: 'driver', name: 'Pre assigned' },
  { id: 'd-assigned', type: 'driver', name: 'Assigned' },
  { id: 'd-hold', type: 'driver', name: 'On hold' },
  { id: 'd-taken', type: 'driver', name: 'Taken' },
];

const car = (id: string, plate: string) => ({ id, name: id, mainInfo: { plate } });

describe('candidates', () => {
  it('normalises identity, names, role, subrole and the single-vehicle request', () => {
    const cases: Array<[DocumentData, Partial<Record<string, unknown>>]> = [
      [{ uid: 'u1', name: 'Ana Maria Lopez', fleet: [car('c1', 'P1')] },
        { id: 'u1', uid: 'u1', code: '', role: 'driver', subrole: 'owner-operator', name: 'Ana', lastname: 'Maria Lopez', requestedVehicle: '0-u1-3' }],
      [{ auth: { uid: 'a1', displayName: 'Bo Chen', customClaims: { code: 'C9', role: 'provider' } }, activeSubrole: { slug: 'fleet' } },
        { id: 'a1', uid: 'a1', code: 'C9', role: 'provider', subrole: 'fleet', name: 'Bo', lastname: 'Chen', requestedVehicle: '' }],
      [{ email: 'x@y.z', role: 'driver', roles: [{ slug: 'driver', subrole: 'company' }], profiles: [{ data: { general: { name: 'Pia', lastname: 'Ng', phone: '+1' } } }] },
        { id: 'x@y.z', uid: '', code: '', subrole: 'company', name: 'Pia', lastname: 'Ng', phones: ['+1'] }],
      [{ firstName: 'Al', lastName: 'Bo', fleet: [car('a', 'A'), car('b', 'B')] }, { id: 'driver-3', name: 'Al', lastname: 'Bo', requestedVehicle: '' }],
    ];
    for (const [record, expected] of cases) expect(normalizeParty(record, 3)).toMatchObject(expected);
  });

  it('merges linked users with store drivers, keeping non-empty lists from either', () => {
    const merged = mergeCandidates(
      [{ uid: 'u1', name: 'Linked', fleet: [car('c1', 'P1')], areas: ['A'] }, { uid: 'u2', role: 'provider' }],
      [{ uid: 'u1', name: 'Store', fleet: [], areas: [] }, { uid: 'u3' }],
    );
    expect(merged.map((p) => p.id)).toEqual(['u1', 'u2', 'u3']);
    expect(merged[0]).toMatchObject({ name: 'Store', areas: ['A'] });
    expect(merged[0].fleet).toHaveLength(1);
  });

  it('lists only who may receive an offer in each mode', () => {
    const people = [
      { uid: 'd1', role: 'driver', fleet: [car('c', 'P')] },
      { uid: 'd2', role: 'driver', subrole: 'company', fleet: [car('c', 'P')] },
      { uid: 'p1', role: 'provider' },
      { uid: 'c1', role: 'company-admin' },
      { uid: 'x1', role: 'dispatcher' },
      { uid: 'd3', role: 'driver', email: 'held@x.y' },
    ].map(normalizeParty);
    const offers = [normalizeOffer({ id: 'o1', email: 'HELD@x.y' }, 0)];
    const ids = (mode: 'offers' | 'direct', search = '') => builderCandidates(people, offers, mode, search).map((p) => p.uid);
    expect(ids('offers')).toEqual(['d1', 'p1', 'c1']);
    expect(ids('direct')).toEqual(['d1', 'd2']);
    expect(ids('offers', 'P1')).toEqual([]);
    expect(lacksFleet(people[5])).toBe(true);
    expect(lacksFleet(people[2])).toBe(false);
  });

  it('needs a vehicle for a selected driver with several', () => {
    const two = normalizeParty({ uid: 'd', fleet: [car('a', 'A'), car('b', 'B')] }, 0);
    expect(missingVehicle([two])).toBe(true);
    expect(missingVehicle([{ ...two, requestedVehicle: '1-d-0' }])).toBe(false);
    expect(requestedVehicleOf({ ...two, requestedVehicle: '1-d-0' })?.id).toBe('b');
    expect(vehicleLabel({ mainInfo: { plate: 'T1' }, vehicleType: { name: 'SUV' } })).toBe('T1 (SUV)');
    expect(vehicleLabel({})).toBe('Unnamed vehicle');
    expect(displayName({ companyName: 'Metro' })).toBe('Metro');
    expect(displayName({})).toBe('Unnamed driver');
  });
});

describe('pipeline', () => {
  const offers = ['d-accepted', 'd-offered', 'd-pre', 'd-assigned', 'd-hold', 'd-taken', 'Declined']
    .map((status, n) => normalizeOffer({ id: `o${n}`, status, name: `N${n}`, email: `n${n}@x.y` }, n));
  const shown = (reservationStatus: string, mode: 'offers' | 'direct', ticked = ['Accepted', 'Offered', 'Pre assigned'], search = '') =>
    visibleOffers(offers, driverStatusLabel(reservationStatus, statuses), mode, ticked, search, statuses).map((o) => o.id);

  it('shows offers by the reservation status first, then the mode, then the filter', () => {
    const cases: Array<[string, 'offers' | 'direct', string[], string[]]> = [
      ['d-pre', 'offers', ['Accepted'], ['o2', 'o3', 'o4']],
      ['Assigned', 'direct', ['Accepted'], ['o2', 'o3', 'o4']],
      ['d-hold', 'offers', [], ['o2', 'o3', 'o4']],
      ['d-offered', 'direct', [], ['o0', 'o1', 'o2']],
      ['d-offered', 'offers', ['Accepted', 'Offered', 'Pre assigned'], ['o0', 'o1', 'o2']],
      ['d-accepted', 'offers', ['Offered'], ['o1']],
      ['', 'offers', [], []],
    ];
    for (const [status, mode, ticked, expected] of cases) expect(shown(status, mode, ticked), `${status} ${mode}`).toEqual(expected);
    expect(shown('d-offered', 'offers', undefined, 'N1 n1@')).toEqual(['o1']);
  });

  it('resolves status names to ids, preferring driver statuses', () => {
    expect(statusIdFor(statuses, 'unassigned')).toBe('d-unassigned');
    expect(statusIdFor(statuses, 'Missing', 'current')).toBe('current');
    expect(statusIdFor(statuses, 'Missing')).toBe('Missing');
    expect(driverStatusLabel('pre-assigned', statuses)).toBe('Pre assigned');
  });

  it('turns an assigned driver into one pseudo-offer when there are no offers', () => {
    expect(initialOffers([], { assignedDriver: 'a@b.c', driverStatus: 'd-assigned', directAssignment: true })).toEqual([
      expect.objectContaining({ email: 'a@b.c', status: 'd-assigned', directAssignment: true }),
    ]);
    expect(initialOffers([], { driverStatus: 'd-unassigned' })).toEqual([]);
    expect(initialOffers([{ id: 'o' }], { offers: [{ id: 'legacy' }] })).toEqual([{ id: 'o' }]);
  });
});

describe('action patches', () => {
  const offers = [
    normalizeOffer({ id: 'o1', uid: 'u1', status: 'd-accepted' }, 0),
    normalizeOffer({ id: 'o2', uid: 'u2', status: 'd-offered' }, 1),
  ];
  const candidate = normalizeParty({ uid: 'u9', fleet: [car('c', 'P')] }, 0);
  const previous = {
    driverStatus: 'd-offered', directAssignment: false, assignedDriver: null, driverAmount: 20, offerComment: 'Before',
    offers: [{ resOfferId: 'old', status: 'd-offered', reservationOfferData: { uid: 'u5', status: 'x' } }],
  };
  const input = (mode: 'offers' | 'direct', extra: Partial<ActionInput> = {}): ActionInput => ({
    reservation: { id: 'r1', driverStatus: 'd-accepted', offeredCommunities: ['c1'], ...extra.reservation },
    statuses, mode, tenantUid: 'T', offers, selectedOffers: [offers[0]], selectedCandidates: [candidate],
    selectedCommunities: [{ id: 'c2' }, { id: 'c1' }], driverAmount: 50, offerComment: 'Go', ...extra,
  });

  it('patches the reservation and the shown offers as the table says', () => {
    const cases: Array<[ActionKind, ActionInput, DocumentData, string[]]> = [
      ['sendOffers', input('offers'), { driverStatus: 'd-offered', driverAmount: 50, offerComment: 'Go' }, ['d-accepted', 'd-offered']],
      ['sendCommunities', input('offers'), { driverStatus: 'd-offered', offeredCommunities: ['c1', 'c2'], driverAmount: 50, offerComment: 'Go' }, ['d-accepted', 'd-offered']],
      ['sendDirect', input('direct'), { driverStatus: 'd-pre', directAssignment: true, driverAmount: 50, offerComment: 'Go' }, ['d-accepted', 'd-offered']],
      ['updateTerms', input('offers'), { driverAmount: 50, offerComment: 'Go' }, ['d-accepted', 'd-offered']],
      ['assign', input('offers'), { driverStatus: 'd-pre' }, ['d-pre', 'd-taken']],
      ['delete', input('offers'), {}, ['d-offered']],
      ['delete', input('offers', { selectedOffers: offers }), { driverStatus: 'd-unassigned', assignedDriver: null, offeredCommunities: [] }, []],
      ['delete', input('direct', { reservation: { id: 'r1', directAssignmentPreviousState: previous } }),
        { driverStatus: 'd-offered', directAssignment: false, assignedDriver: null, driverAmount: 20, offerComment: 'Before', directAssignmentPreviousState: null }, ['d-offered']],
      ['revoke', input('offers'), { driverStatus: 'd-offered', directAssignment: null, assignedDriver: null }, ['d-offered', 'd-offered']],
      ['revoke', input('direct', { reservation: { id: 'r1', driverStatus: 'd-assigned' } }),
        { driverStatus: 'd-unassigned', directAssignment: false, assignedDriver: null }, []],
    ];
    for (const [kind, given, patch, offerStatuses] of cases) {
      const plan = planAction(kind, given);
      expect(plan.patch, kind).toEqual(patch);
      expect(plan.offers.map((o) => o.status), kind).toEqual(offerStatuses);
    }
  });

  it('sends each action to its endpoint with its body', () => {
    const send = planAction('sendOffers', input('offers'));
    expect(send.path).toBe('reservations/offers/send');
    expect(send.body).toMatchObject({ userReservationTenantUid: 'T', reservationId: 'r1', driverAmount: 50, offerComment: 'Go' });
    expect((send.body.usersToOffer as DocumentData[])[0].requestedVehicle).toMatchObject({ id: 'c' });
    expect(planAction('delete', input('direct')).body).toMatchObject({ directAssignmentOffer: true });
    expect(planAction('revoke', input('direct')).body).toMatchObject({ directAssignment: true, driverToRevoke: offers[0] });
    expect(planAction('revoke', input('offers')).body).not.toHaveProperty('directAssignment');
    const terms = planAction('updateTerms', input('offers'));
    expect([terms.label, terms.keepOpen, terms.success]).toEqual(['Offer terms', true, 'Live offers updated.']);
    expect(planAction('delete', input('direct', { reservation: { id: 'r1', directAssignmentPreviousState: previous } })).offers[0])
      .toEqual({ uid: 'u5', status: 'd-offered', id: 'old' });
  });
});

describe('flash assignment', () => {
  const form: FlashForm = { driverName: '  Jo   Ellis ', driverPhone: ' +1  917 ', vehiclePlate: 't70 99c', driverTlcLicenseNumber: ' 58a ', driverEmail: ' Jo@X.io ', driverAmount: '70' };

  it('normalises the six values and fingerprints exactly them', () => {
    expect(flashBody(form, 'T')).toEqual({ userReservationTenantUid: 'T', driverName: 'Jo Ellis', driverPhone: '+1 917', vehiclePlate: 'T7099C',
      driverTlcLicenseNumber: '58A', driverEmail: 'jo@x.io', driverAmount: 70 });
    const print = flashFingerprint(form);
    expect(print).toBe('Jo Ellis|+1 917|T7099C|58A|jo@x.io|70');
    expect(flashFingerprint({ ...form, vehiclePlate: 'T70 99C ' })).toBe(print);
    const answer = { eligible: true, message: '', officialDriverName: '', replacement: null };
    expect(flashPassed(answer, print, form)).toBe(true);
    for (const key of Object.keys(form) as Array<keyof FlashForm>)
      expect(flashPassed(answer, print, { ...form, [key]: `${form[key]}9` }), key).toBe(false);
    expect(flashPassed({ ...answer, eligible: false }, print, form)).toBe(false);
  });

  it('validates before the live check', () => {
    const cases: Array<[Partial<FlashForm>, string]> = [
      [{}, ''],
      [{ driverPhone: '  ' }, 'Complete all six required fields before the live TLC check.'],
      [{ driverAmount: '' }, 'Complete all six required fields before the live TLC check.'],
      [{ driverEmail: 'jo@x' }, 'Enter a valid driver email before the live TLC check.'],
      [{ driverAmount: '-1' }, 'Driver amount must be zero or greater.'],
      [{ driverAmount: 'abc' }, 'Driver amount must be zero or greater.'],
      [{ driverAmount: 0 }, ''],
    ];
    for (const [change, message] of cases) expect(flashValidation({ ...form, ...change })).toBe(message);
  });

  it('assigns the ad-hoc driver', () => {
    const patch = flashPatch(flashBody(form, 'T'), { driverStatus: 'x' }, statuses);
    expect(patch).toMatchObject({ driverStatus: 'd-assigned', driverAmount: 70, directAssignment: false, acceptedOffers: 0,
      assignedDriver: { assignmentMode: 'flash', requestedVehicle: { mainInfo: { plate: 'T7099C' } } } });
    expect(patch.flashAssignment).toEqual(patch.assignedDriver);
  });
});

describe('TLC readiness and public checks', () => {
  it('counts blockers first and leaves a vehicle choice unblocked', () => {
    const r = (status: string, code = '') => ({ driverUid: 'u', status, code, message: '' });
    expect(isBlocked(r('blocked', 'TLC_VEHICLE_SELECTION_REQUIRED'))).toBe(false);
    expect(isBlocked(r('unavailable'))).toBe(true);
    expect(readinessBanner([r('eligible'), r('blocked'), r('blocked')], false).title).toBe('2 TLC assignment blockers');
    expect(readinessBanner([r('official_check_required')], false).title).toBe('1 official TLC check pending');
    expect(readinessBanner([r('eligible')], true).title).toBe('Checking TLC assignment readiness');
    expect(readinessBanner([], false).title).toBe('TLC assignment readiness');
  });

  it('reads licence and plate rows into chip texts', async () => {
    const requests: string[] = [];
    const licences = {
      driverLicences: async (n: string) => (requests.push(`L ${n}`), n === 'bad' ? { ok: false, status: 500, rows: [] }
        : { ok: true, status: 200, rows: n === '1' ? [{ type: 'FHV', expiration_date: '2027-03-01T00:00:00.000' }] : [] }),
      vehicles: async (p: string) => (requests.push(`V ${p}`), { ok: true, status: 200, rows: p === 'A1' ? [{ active: 'YES', base_name: 'BASE' }] : [] }),
    };
    expect(await tlcCheck({}, licences)).toBe('No TLC number');
    expect(requests).toEqual([]);
    expect(await tlcCheck({ tlc: { number: '1' } }, licences)).toBe('FHV · expires 2027-03-01');
    expect(await tlcCheck({ tlcNumber: '2' }, licences)).toBe('Not found');
    await expect(tlcCheck({ license_number: 'bad' }, licences)).rejects.toThrow('TLC lookup failed (500).');
    expect(await dmvCheck({ fleet: [car('a', 'a1'), { plate: 'z9' }] }, licences)).toBe('A1: YES · BASE · Z9: Not found');
    expect(await dmvCheck({ fleet: [] }, licences)).toBe('No vehicle plate');
    expect([chipTone('No TLC number'), chipTone('A1: YES'), chipTone(''), chipTone('X: inactive')]).toEqual(['danger', 'success', 'neutral', 'danger']);
  });

  it('puts values into encoded equality parameters only', () => {
    expect(resourcePath('xjfq-wh2d', 'license_number', "1' OR '1'='1&$where=x")).toBe(
      'resource/xjfq-wh2d.json?license_number=1%27+OR+%271%27%3D%271%26%24where%3Dx');
  });
});
