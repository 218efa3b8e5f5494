import { describe, expect, it } from 'vitest';
import { cardDetails, cardLabel, passengerProblem, removedPassengers, syncDefaultPassenger, type Passenger } from './passengers';
import {
  communityFailure, dispatcherOptions, isEligible, keepEligibleMembers, matchesSearch, progressOf, searchText, vehicleTypeOf,
} from './members';

const p = (id: string | undefined, extra: Partial<Passenger> = {}): Passenger => ({ id, firstName: id ?? '', lastName: '', email: '', phone: '', additionalPhone: '', ...extra });

describe('default passenger', () => {
  it('follows the client from individual to corporate and back, reporting what goes', () => {
    const loaded = [p('d', { default: true, email: 'old@x.test', note: 'kept' }), p('e')];
    const client = { type: 'individual', firstName: 'Ava', lastName: 'T', email: 'ava@x.test', phone: '1' };

    const individual = syncDefaultPassenger(loaded, client);
    expect(individual[0]).toMatchObject({ id: 'd', firstName: 'Ava', email: 'ava@x.test', additionalPhone: '', default: true, note: 'kept' });
    expect(loaded[0].email).toBe('old@x.test');
    expect(removedPassengers(loaded, individual)).toEqual([]);

    const corporate = syncDefaultPassenger(individual, { ...client, type: 'corporate' });
    expect(corporate.map((x) => x.id)).toEqual(['e']);
    expect(removedPassengers(loaded, corporate).map((x) => x.id)).toEqual(['d']);

    const back = syncDefaultPassenger(corporate, client);
    expect(back[0]).toMatchObject({ firstName: 'Ava', default: true });
    expect(back[0].id).toBeUndefined();
    expect(back.map((x) => x.id)).toEqual([undefined, 'e']);
    expect(removedPassengers(loaded, back).map((x) => x.id)).toEqual(['d']);
  });
});

describe('passenger dialog', () => {
  it.each([
    [{ email: '', firstName: '', lastName: '', phone: '' }, 'Complete: Email, Name, Lastname, Phone.'],
    [{ email: 'a@x.test', firstName: ' ', lastName: 'L', phone: '' }, 'Complete: Name, Phone.'],
    [{ email: 'a@x', firstName: 'N', lastName: 'L', phone: '1' }, 'Enter a valid passenger email.'],
    [{ email: '@x.test', firstName: 'N', lastName: 'L', phone: '1' }, 'Enter a valid passenger email.'],
    [{ email: 'a@x.test', firstName: 'N', lastName: 'L', phone: '1' }, null],
  ])('%j', (draft, problem) => {
    expect(passengerProblem(draft)).toBe(problem);
  });
});

describe('saved cards', () => {
  it.each([
    [{ card: { brand: 'visa', last4: '4242', exp_month: 3, exp_year: 2031 }, merchant: 'Stripe' }, 'visa •••• 4242', 'Exp 03/31 • Stripe'],
    [{ cardBrand: 'amex', cardLast4: '0005', expMonth: 12 }, 'amex •••• 0005', 'Saved payment method'],
    [{ type: 'mastercard', exp_month: '7', exp_year: '2030' }, 'mastercard', 'Exp 07/30'],
    [{}, 'Card', 'Saved payment method'],
  ])('%j', (method, label, details) => {
    expect(cardLabel(method)).toBe(label);
    expect(cardDetails(method)).toBe(details);
  });
});

describe('community eligibility', () => {
  const users = [
    { uid: 'a', role: 'Driver', fleet: [{ base: { id: 'sedan' } }] },
    { uid: 'b', role: 'driver', fleet: [{ base: 'suv' }] },
    { uid: 'c', role: 'driver', fleet: [{ vehicleType: { id: 'van', name: 'Van' } }] },
    { uid: 'd', role: 'driver', fleet: [{ vehicleTypeId: 'limo' }] },
    { uid: 'e', role: 'driver', fleet: [] },
    { uid: 'f', role: 'dispatcher' },
  ];
  const eligible = (role: string, types: string[], members: string[] = []) =>
    users.filter((u) => isEligible(u, role, types, new Set(members))).map((u) => u.uid);

  it('reads the vehicle type from each of its four fields', () => {
    expect(users.slice(0, 4).map((u) => vehicleTypeOf(u.fleet?.[0]))).toEqual(['sedan', 'suv', 'van', 'limo']);
    expect(vehicleTypeOf({ base: { id: 'x' }, vehicleTypeId: 'y' })).toBe('x');
  });

  it('matches role case-insensitively, needs a chosen type for drivers and skips members', () => {
    expect(eligible('driver', [])).toEqual([]);
    expect(eligible('DRIVER', ['sedan', 'van', 'limo', 'suv'])).toEqual(['a', 'b', 'c', 'd']);
    expect(eligible('driver', ['suv'])).toEqual(['b']);
    expect(eligible('driver', ['sedan', 'suv'], ['a'])).toEqual(['b']);
    expect(eligible('Dispatcher', [])).toEqual(['f']);
  });

  it('drops driver members without a vehicle of a chosen type', () => {
    expect(keepEligibleMembers(users.slice(0, 5), 'driver', ['sedan']).map((u) => u.uid)).toEqual(['a']);
    expect(keepEligibleMembers(users, 'dispatcher', [])).toHaveLength(users.length);
  });

  it('search text covers e-mail, code, role, phones, areas and the shown fleet', () => {
    const user = {
      email: 'Lena@X.test', code: 'TS-LENA', role: 'driver', phones: ['+1 347'], areas: [{ formatted_address: 'Queens, NY' }, 'Brooklyn'],
      fleet: [{ mainInfo: { brand: 'Lincoln', carModel: 'Continental', year: 2022 }, base: 'sedan', vehicleType: { name: 'Sedan' } }, { name: 'Big van', base: 'van' }],
    };
    expect(searchText(user, 'driver', ['sedan'])).toBe('lena@x.test ts-lena driver +1 347 queens, ny brooklyn lincoln continental 2022 (sedan)');
    expect(matchesSearch(user, '  BROOK ', 'driver', ['sedan'])).toBe(true);
    expect(matchesSearch(user, 'big van', 'driver', ['sedan'])).toBe(false);
    expect(matchesSearch(user, 'big van', 'driver', [])).toBe(true);
  });

  it.each([
    [{ validationPercent: 120 }, { percent: 100, width: 100, complete: true }],
    [{ progress: { percent: 3.4 } }, { percent: 3, width: 7, complete: false }],
    [{ validation: { percent: -5 } }, { percent: 0, width: 7, complete: false }],
    [{ validationPercent: '55.5' }, { percent: 56, width: 56, complete: false }],
    [{ validationPercent: 'n/a' }, { percent: null, width: 8, complete: false }],
    [{}, { percent: null, width: 8, complete: false }],
  ])('progress %j', (user, expected) => {
    expect(progressOf(user)).toEqual(expected);
  });
});

describe('community tabs', () => {
  const missing = (...invalid: string[]) => ({ message: 'Complete: x.', invalid });
  it.each([
    ['only dispatchers missing', missing('dispatchers'), '', 2, 'dispatchers', 'Complete: x.'],
    ['a general field missing beside dispatchers', missing('name', 'dispatchers'), '', 2, 'general', 'Complete: x.'],
    ['members failed to load', null, 'Unable to load community users.', 2, 'users', 'Unable to load community users.'],
    ['no members', null, '', 0, 'users', 'Select at least one user for this community.'],
  ])('%s', (_name, generic, error, count, tab, message) => {
    expect(communityFailure(generic, error, count)).toMatchObject({ tab, failure: { message } });
  });

  it('passes a complete community', () => {
    expect(communityFailure(null, '', 1)).toBeNull();
  });

  it('offers the linked dispatchers by uid, and a stored one that left only once the options arrived', () => {
    const linked = [{ id: 'doc-1', uid: 'u-1', displayName: 'Dana Ortiz' }, { id: 'doc-2', uid: 'u-2', email: 'lee@x.test' }];
    expect(dispatcherOptions(linked, ['u-2', 'u-gone']).map((o) => [o.value, o.label, o.missing ?? false])).toEqual([
      ['u-gone', 'Unavailable dispatchers (u-gone)', true], ['u-1', 'Dana Ortiz', false], ['u-2', 'lee@x.test', false],
    ]);
    expect(dispatcherOptions(undefined, ['u-gone'])).toEqual([]);
  });
});
