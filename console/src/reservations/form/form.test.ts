import { afterEach, describe, expect, it, vi } from 'vitest';
import type { DocumentData } from '@/platform/types';
import type { Fare } from '@/reservations/pricing/fare';
import { dayFromWall, parseDate, parseTime, wallFieldsOf } from './pickup-day';
import { defaultForm, hourlyOptions, readMinutesQty, type ReferenceData, type ReservationForm } from './form-model';
import { fillFromRecord, resolveServiceType } from './fill-from-record';
import { sectionIssues, saveIssues, type ValidationContext } from './validation';
import { buildSavedRecord, confirmationEmails, confirmationSMS, type BuildInput } from './saved-record';
import { createRateScheduler, type RateHooks } from './rate-scheduler';
import { createSaver, type SaveHooks } from './save-pipeline';
import { applyRecordJson } from './record-editor';
import { checkNewClientEmail } from './people';
import {
  activeOfferCount, assignedDriverOf, assignedDriverText, assignmentModeText, cardStatusLabel, cardTone, driverLine,
} from './assignment-card';

const refs: ReferenceData = {
  profiles: [{ id: 'cp', timeZone: 'America/New_York', default: true, commerce: { currency: 'USD', distanceUnit: 'mi' } }],
  clients: [], vehicleTypes: [{ id: 'sedan', name: 'Sedan', passengers: 4, luggage: 3 }],
  serviceTypes: [], addOns: [], geofences: [], jobTypes: [], merchants: [], drivers: [], dispatchers: [],
  statuses: [{ id: 'd-open', type: 'driver', name: 'Open' }, { id: 'd-un', type: 'driver', name: 'Unassigned' }],
};

// Instants: 2025-03-09 02:30 does not exist in New York; 2025-11-02 01:30 happens twice.
describe('the pickup day', () => {
  it.each([
    ['spring gap is refused with the zone', '2025-03-09', '02:30', 'America/New_York', undefined,
      'The selected pickup time does not exist in America/New_York because of a clock change.'],
    ['autumn overlap takes the earlier instant (EDT)', '2025-11-02', '01:30', 'America/New_York', undefined, Date.UTC(2025, 10, 2, 5, 30) / 1000],
    ['plain winter time', '2025-01-15', '09:00', 'America/New_York', undefined, Date.UTC(2025, 0, 15, 14) / 1000],
    ['a zone far from the machine', '2025-06-01', '00:15', 'Pacific/Kiritimati', undefined, Date.UTC(2025, 4, 31, 10, 15) / 1000],
    ['a half-hour zone', '2025-06-01', '12:00', 'Asia/Kolkata', undefined, Date.UTC(2025, 5, 1, 6, 30) / 1000],
    ['an untouched stored day keeps its seconds', '2025-07-04', '14:30', 'America/New_York', Date.UTC(2025, 6, 4, 18, 30, 17) / 1000,
      Date.UTC(2025, 6, 4, 18, 30, 17) / 1000],
    ['a changed minute drops the stored seconds', '2025-07-04', '14:31', 'America/New_York', Date.UTC(2025, 6, 4, 18, 30, 17) / 1000,
      Date.UTC(2025, 6, 4, 18, 31) / 1000],
    ['an impossible date', '2025-2-30', '10:00', 'America/New_York', undefined, 'Choose a valid pickup date and time.'],
  ])('%s', (_name, date, time, zone, stored, expected) => {
    const result = dayFromWall(date, time, zone, stored);
    if (typeof expected === 'string') expect(result).toEqual({ ok: false, message: expected });
    else expect(result).toEqual({ ok: true, day: expected });
  });

  it('reads a stored day back as the zone wall time', () => {
    expect(wallFieldsOf(Date.UTC(2025, 6, 4, 18, 30, 17) / 1000, 'America/New_York')).toEqual({ date: '2025-07-04', time: '14:30' });
    expect(wallFieldsOf(Date.UTC(2025, 6, 4, 18, 30, 17) / 1000, 'Asia/Tokyo')).toEqual({ date: '2025-07-05', time: '03:30' });
    expect(wallFieldsOf(1, 'Not/AZone')).toBeNull();
  });

  it.each([
    ['05/03/2025', { year: 2025, month: 3, day: 5 }],
    ['2025-2-28', { year: 2025, month: 2, day: 28 }],
    ['2024/02/29', { year: 2024, month: 2, day: 29 }],
    ['2025-2-30', null],
    ['31-04-2025', null],
    ['2025-13-01', null],
  ])('date %s', (text, expected) => expect(parseDate(text)).toEqual(expected));

  it.each([
    ['2:05 pm', { hour: 14, minute: 5, second: 0 }],
    ['2:05 p.m.', { hour: 14, minute: 5, second: 0 }],
    ['12:00am', { hour: 0, minute: 0, second: 0 }],
    ['12:30 PM', { hour: 12, minute: 30, second: 0 }],
    ['23:59:59', { hour: 23, minute: 59, second: 59 }],
    ['13:00 pm', null],
    ['12am', null],
    ['24:00', null],
    ['9:5', null],
  ])('time %s', (text, expected) => expect(parseTime(text)).toEqual(expected));
});

describe('hourly durations', () => {
  it('offers 24 half-hour steps from the minimum rounded up to a quarter hour', () => {
    const options = hourlyOptions({ hourlyMinHours: 2.1 });
    expect(options).toHaveLength(24);
    expect(options[0]).toEqual({ value: 135, label: '2h 15m' });
    expect(options[1]).toEqual({ value: 165, label: '2h 45m' });
    expect(hourlyOptions({ hourlyMinHours: 0 })[0]).toEqual({ value: 60, label: '1h' });
    expect(hourlyOptions({ hourlyMinimumHours: 0.5 })[0]).toEqual({ value: 30, label: '30m' });
  });

  it.each([
    [{ minutesQty: 3 }, { hourlyMinHours: 2 }, 180],
    [{ minutesQty: 12 }, null, 720],
    [{ minutesQty: 90 }, { hourlyMinHours: 1 }, 90],
    [{ minutesQty: 90 }, { hourlyMinHours: 2 }, 120],
    [{ time: '10:30' }, { hourlyMinHours: 2.1 }, 135],
    [{}, null, 60],
  ])('stored %j reads as %s minutes', (stored, service, expected) => expect(readMinutesQty(stored, service)).toBe(expected));
});

function context(patch: Partial<ReservationForm>, extra: Partial<ValidationContext> = {}): ValidationContext {
  const form = { ...defaultForm(refs), ...patch };
  return {
    form, mode: 'create', zone: 'America/New_York', serviceType: null, jobType: null, vehicle: refs.vehicleTypes[0], airport: false,
    profile: refs.profiles[0], clientBlock: null, clientEmail: '', sendingQuote: false, collecting: false, ...extra,
  };
}

describe('validation', () => {
  const route = {
    date: '2025-07-04', time: '10:00', pickup: 'JFK', dropoff: 'Plaza', vehicleTypeId: 'sedan',
  };
  const service = { serviceType: { id: 'st' }, jobType: { id: 'st', jobType: 'jt' } };
  it.each<[string, number, Partial<ReservationForm>, Partial<ValidationContext>, string[]]>([
    ['an empty first section', 1, {}, {}, ['Choose a valid pickup date and time.', 'Pickup is required.', 'Drop-off is required.',
      'Job type is required.', 'Vehicle type is required.']],
    ['a complete route', 1, route, service, []],
    ['a gap time', 1, { ...route, date: '2025-03-09', time: '02:30' }, service,
      ['The selected pickup time does not exist in America/New_York because of a clock change.']],
    ['airport without flight', 1, route, { ...service, airport: true }, ['Flight airline is required.', 'Flight number is required.']],
    ['airport with an unmatched flight', 1, { ...route, flightAirline: 'Delta', flightIata: 'DL', flightNumber: '1', flightPack: { noMatch: true } },
      { ...service, airport: true }, ['The flight could not be matched.']],
    ['airport beyond the lookup window', 1,
      { ...route, flightAirline: 'Delta', flightIata: 'DL', flightNumber: '1', flightPack: { dayLimitExceeded: true } },
      { ...service, airport: true }, []],
    ['too many riders', 2, { passengerQty: 5, luggageQty: 4 }, {}, ['Number must be between 1 and 4.', 'Number must be between 0 and 3.']],
    ['no capacity field', 2, { passengerQty: 9 }, { vehicle: { id: 'van' } }, []],
    ['no riders and no capacity field', 2, { passengerQty: 0 }, { vehicle: { id: 'van' } }, ['Number must be between 1 and the vehicle capacity.']],
    ['missing counts and zone', 2, { passengerQty: null, luggageQty: '' }, { zone: 'Nowhere/City' },
      ['The company profile needs a valid timezone.', 'Passenger quantity is required.', 'Luggage quantity is required.']],
    ['no company', 2, { passengerQty: 1 }, { profile: null }, ['Company is required.']],
    ['no reservation status', 3, {}, {}, ['Reservation status is required.']],
    ['manual pricing without rows', 5, { autoRate: false }, {}, ['Add at least one manual rate row.']],
    ['manual rows', 5, { autoRate: false, manualRates: [{ reference: '', units: 0, unitPrice: '', taxable: false }] }, {},
      ['Manual rate 1 requires a reference.', 'Manual rate 1 requires units greater than zero.', 'Manual rate 1 requires a numeric unit price.']],
    ['new client incomplete', 6, { clientId: '__new', newClient: { type: 'individual', name: '', firstName: 'A', lastName: '', email: 'x@', phone: '', additionalPhone: '' } },
      {}, ['Complete the new client name.', 'Enter a valid client email.', 'Client phone is required.', 'Add at least one passenger.']],
    ['new client e-mail blocked', 6, {
      clientId: '__new', newClient: { type: 'corporate', name: 'Acme', firstName: '', lastName: '', email: 'a@b.co', phone: '1', additionalPhone: '' },
      passengers: [{ key: 'p', email: 'bad' }],
    }, { clientBlock: 'This email already belongs to Ava. Choose the existing client instead.' },
    ['This email already belongs to Ava. Choose the existing client instead.', 'Review the passenger email addresses.']],
    ['quote without a client e-mail', 6, { passengers: [{ key: 'p' }] }, { sendingQuote: true },
      ['Select a client with a valid email before sending the quote.']],
    ['collecting by card without merchant and amount', 7, { merchantId: '', paymentMethodId: '' }, { collecting: true },
      ['Merchant account is required for credit-card payment.', 'Enter an amount to collect.', 'Choose a saved card or enter a new card.']],
    ['check fields', 7, { paymentMethod: 'check' }, {},
      ['Company name is required.', 'Address is required.', 'Routing number is required.', 'Account number is required.']],
    ['invoice fields', 7, { paymentMethod: 'invoice', invoice: { companyName: 'A', address: 'B', ein: '', email: 'nope' } }, {},
      ['EIN is required.', 'A valid billing email is required.']],
    ['payment is not checked in edit mode', 7, { paymentMethod: '' }, { mode: 'edit' }, []],
    ['payment is not checked for a quote', 7, { paymentMethod: '' }, { sendingQuote: true }, []],
  ])('%s', (_name, section, patch, extra, expected) => {
    expect(sectionIssues(section, context(patch, extra))).toEqual(expected);
  });

  it('summarises a save with the count and the first faulty section', () => {
    const issues = saveIssues(context({ ...route, passengerQty: 1, reservationStatus: 's', merchantId: 'm' }, service));
    expect(issues).toEqual({ total: 1, section: 6, message: '1 issue must be corrected. Add at least one passenger.' });
    expect(saveIssues(context({}))?.message).toMatch(/^\d+ issues must be corrected\. Choose a valid pickup date and time\.$/);
  });
});

describe('filling from a record', () => {
  const services: DocumentData[] = [
    { id: 'st-a', name: 'Transfer', jobType: 'jt-transfer', vehicleType: ['suv'] },
    { id: 'st-b', name: 'Transfer sedan', jobType: 'jt-transfer', vehicleType: ['sedan'] },
    { id: 'st-h', name: 'Hourly', jobType: 'jt-hourly', type: 'hourly', hourlyMinHours: 2 },
  ];
  it.each<[string, DocumentData, string]>([
    ['by the service type id', { serviceType: { id: 'st-h' } }, 'st-h'],
    ['by the job type of the service, matching the vehicle', { jobType: { id: 'gone', jobType: 'jt-transfer' }, vehicleType: { id: 'sedan' } }, 'st-b'],
    ['by the job type, first of them', { jobTypeId: 'jt-transfer' }, 'st-a'],
    ['by name', { jobType: { id: 'x', name: 'hourly' } }, 'st-h'],
    ['nothing matches', { jobType: { id: 'x', name: 'Boat' } }, ''],
  ])('resolves the service type %s', (_name, stored, expected) => expect(resolveServiceType(stored, services)).toBe(expected));

  it('reads hours, switches, notes and the zone wall time', () => {
    const stored: DocumentData = {
      id: 'r1', readableId: 1001, companyProfile: { id: 'cp' }, day: Date.UTC(2025, 6, 4, 18, 30, 17) / 1000,
      serviceType: { id: 'st-h' }, minutesQty: 3, notes: [{ type: 'passenger', text: 'hello' }, { type: 'driver', text: 'park' }],
      confirmationEmails: { confirmation: { dispatcher: { send: true } }, receipt: { passenger: { send: false } }, driverAssignation: {} },
      confirmationSMS: { confirmation: { dispatcher: { send: true } }, quotation: { passenger: { send: true } } },
      promoCodes: ['abc', 'ABC', 'x1'], passenger: { qty: 2 },
    };
    const { form } = fillFromRecord(stored, { ...refs, serviceTypes: services }, -5);
    expect(form).toMatchObject({
      readableId: '1001', date: '2025-07-04', time: '14:30', serviceTypeId: 'st-h', minutesQty: 180,
      passengerNote: 'hello', driverNote: 'park', promoCodes: ['ABC', 'X1'], passengerQty: 2, luggageQty: 0, collectAmount: 0,
      sendConfirmation: true, sendReceipt: false, sendDriverNotice: false, sendQuote: false,
      sendSmsConfirmation: false, sendSmsQuote: true, driverStatus: 'd-un',
    });
    // Without a stored matrix the switches keep their defaults.
    expect(fillFromRecord({ id: 'r2' }, refs, 0).form).toMatchObject({
      sendConfirmation: true, sendReceipt: true, sendDriverNotice: true, sendQuote: false, sendSmsConfirmation: false,
    });
  });
});

describe('the saved record', () => {
  function input(patch: Partial<ReservationForm>, extra: Partial<BuildInput> = {}): BuildInput {
    return {
      form: { ...defaultForm(refs), ...patch }, mode: 'create', loaded: null, day: 1000, zone: 'America/New_York', profile: refs.profiles[0],
      serviceType: null, jobType: null, vehicle: null, hourly: false, client: null, places: { pickup: null, dropoff: null, stops: {} },
      currency: 'USD', total: 100, quote: false, quotedStatus: 'quoted', now: 5, ...extra,
    };
  }

  it('falls back to typed addresses and merges calculated stops in order', () => {
    const record = buildSavedRecord(input({
      pickup: 'Somewhere 1', dropoff: 'Elsewhere 2',
      waypoints: [{ key: 'a', address: 'Stop A', waitingTime: '5' }, { key: 'b', address: '  ', waitingTime: 3 }, { key: 'c', address: 'Stop C', waitingTime: 0 }],
      route: { stops: [{ formatted_address: 'Calculated A', reference: 'ra' }] },
    }, { places: { pickup: null, dropoff: null, stops: { c: { formatted_address: 'Picked C', reference: 'rc' } } } }));
    expect(record.pu).toEqual({ formatted_address: 'Somewhere 1', description: 'Somewhere 1', coordinates: { lat: null, lng: null } });
    expect(record.waypoints).toEqual([
      { formatted_address: 'Calculated A', description: 'Stop A', reference: 'ra', waitingTime: 5 },
      { formatted_address: 'Picked C', description: 'Stop C', reference: 'rc', waitingTime: 0 },
    ]);
  });

  it.each([
    ['an empty entry', '', null],
    ['an unset value', null, 0],
    ['a number', '12.5', 12.5],
  ])('driver amount from %s', (_name, value, expected) => {
    expect(buildSavedRecord(input({ driverAmount: value })).driverAmount).toBe(expected);
  });

  it('keeps stored fields and transactions, and stores a quote as quoted', () => {
    const loaded = { id: 'r1', custom: 'kept', transactions: [{ id: 't1' }], time: '10:00', paymentStatus: 'paid' };
    const record = buildSavedRecord(input({ requestQuote: true, quoteRequest: true, autoRate: false, passengers: [{ key: 'k', id: 'p1', name: 'Ann' }] },
      { mode: 'edit', loaded, quote: true, client: { id: 'c1', email: 'c@x.io' } }));
    expect(record).toMatchObject({
      custom: 'kept', transactions: [{ id: 't1' }], time: '10:00', paymentStatus: 'paid', reservationStatus: 'quoted',
      requestQuote: true, quoteRequest: false, quoteSentAt: 5, passenger: { id: 'p1', name: 'Ann', qty: 1, luggage: 0 },
      manualRatesPack: { requestQuote: true, quoteRequest: false }, client: { id: 'c1' },
    });
    expect(record.id).toBeUndefined();
    expect(record.passengers).toEqual([{ id: 'p1', name: 'Ann' }]);
    expect(record.confirmationEmails).toMatchObject({ quotation: { passenger: { send: true } } });
  });

  it('creates with a new client and no notification switches', () => {
    const record = buildSavedRecord(input({ clientId: '__new', passengers: [{ key: 'k', name: 'Ann' }] }));
    expect(record.client).toMatchObject({ new: true, passengers: [{ name: 'Ann' }] });
    expect(record.passenger).toMatchObject({ id: null });
    expect(record.confirmationEmails).toBeUndefined();
    expect(record.paymentStatus).toBeNull();
  });

  const sent = (matrix: DocumentData) => Object.fromEntries(Object.entries(matrix).filter(([key]) => key !== 'send')
    .map(([group, recipients]) => [group, Object.entries(recipients as DocumentData).filter(([, v]) => (v as { send: boolean }).send).map(([k]) => k)]));

  it.each([
    ['without a quote', false, {
      confirmation: ['passenger', 'owner', 'dispatcher'], receipt: ['passenger'], cancellation: [],
      driverAssignation: ['passenger', 'owner', 'driver'], refund: [], quotation: [],
    }],
    ['with a quote', true, { confirmation: [], receipt: [], cancellation: [], driverAssignation: [], refund: [], quotation: ['passenger'] }],
  ])('mail switches %s', (_name, quote, expected) => {
    expect(sent(confirmationEmails(defaultForm(refs), quote))).toEqual(expected);
  });

  it('SMS switches follow their own flags and have no dispatcher confirmation', () => {
    const form = { ...defaultForm(refs), sendSmsConfirmation: true, sendSmsQuote: true };
    expect(sent(confirmationSMS(form, false))).toEqual({
      confirmation: ['passenger', 'owner'], receipt: [], cancellation: [], driverAssignation: [], refund: [], quotation: ['passenger'],
    });
  });
});

describe('automatic fare scheduling', () => {
  afterEach(() => vi.useRealTimers());

  function harness(patch: Partial<RateHooks> = {}) {
    const state = { manual: false, signature: 'sig-1', stored: '', fare: null as Fare | null, failures: [] as string[] };
    const answers: ((fare: Fare) => void)[] = [];
    const request = vi.fn((_signature: string) => new Promise<Fare>((resolve) => answers.push(resolve)));
    const hooks: RateHooks = {
      inputs: () => ({ loaded: true, manual: state.manual, complete: true, signature: state.signature }),
      fare: () => state.fare,
      storedSignature: () => state.stored,
      hasRoute: () => true,
      calculateRoute: async () => true,
      routeError: () => '',
      request,
      store: (fare, signature) => { state.fare = fare; state.stored = signature; },
      clear: () => { state.fare = null; state.stored = ''; },
      calculating: () => {},
      failed: (message) => state.failures.push(message),
      ...patch,
    };
    return { state, request, answers, scheduler: createRateScheduler(hooks) };
  }
  const fare = { price: 80 } as Fare;

  it('sends one request 350 ms after the last change', async () => {
    vi.useFakeTimers();
    const { state, request, answers, scheduler } = harness();
    scheduler.schedule();
    await vi.advanceTimersByTimeAsync(200);
    state.signature = 'sig-2'; // a stop's waiting time changed
    scheduler.schedule();
    await vi.advanceTimersByTimeAsync(349);
    expect(request).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(request).toHaveBeenCalledTimes(1);
    expect(request).toHaveBeenCalledWith('sig-2');
    answers[0](fare);
    await vi.runAllTimersAsync();
    expect(state.fare).toBe(fare);
    expect(state.stored).toBe('sig-2');
  });

  it('drops the answer when pricing turns manual meanwhile', async () => {
    vi.useFakeTimers();
    const { state, answers, scheduler } = harness();
    scheduler.schedule();
    await vi.advanceTimersByTimeAsync(350);
    state.manual = true;
    scheduler.schedule();
    answers[0](fare);
    await vi.runAllTimersAsync();
    expect(state.fare).toBeNull();
  });

  it('drops an answer for inputs that changed meanwhile', async () => {
    vi.useFakeTimers();
    const { state, answers, scheduler } = harness();
    const pending = scheduler.calculate();
    state.signature = 'sig-3';
    answers[0](fare);
    expect(await pending).toBeNull();
    expect(state.fare).toBeNull();
  });

  it('sends nothing while the stored signature matches the inputs', async () => {
    vi.useFakeTimers();
    const { state, request, scheduler } = harness();
    state.fare = fare;
    state.stored = 'sig-1';
    scheduler.schedule();
    await vi.advanceTimersByTimeAsync(1000);
    expect(request).not.toHaveBeenCalled();
  });
});

describe('the save pipeline', () => {
  function hooks(patch: Partial<SaveHooks> = {}) {
    const steps: string[] = [];
    const saveHooks: SaveHooks = {
      mode: 'edit',
      validate: () => null,
      hasRoute: () => steps.includes('route'),
      calculateRoute: async () => { steps.push('route'); return true; },
      routeError: () => '',
      regenerateQuoteRows: () => { steps.push('quote-rows'); return null; },
      quoteState: () => true,
      autoRate: () => false,
      ensureRate: async () => { steps.push('rate'); },
      needsCard: (collect) => collect,
      createCard: async () => { steps.push('card'); },
      build: (quote) => { steps.push(`build:${quote}`); return { reservationStatus: 'cancelled' }; },
      paymentFields: () => ({ paymentData: { collect: true }, transaction: { amount: 5 } }),
      storedRecord: () => ({ id: 'r1', reservationStatus: 'open' }),
      isCancelledStatus: (id) => id === 'cancelled',
      reservationId: () => 'r1',
      number: () => '1001',
      applyLocal: () => steps.push('apply-local'),
      queue: (task, label) => { steps.push(`queue:${label}`); void task(); },
      create: async (body) => steps.push(`create:${JSON.stringify(body)}`),
      update: async (_record, options) => steps.push(`update:${JSON.stringify(options)}`),
      cancel: async () => steps.push('cancel'),
      navigate: (path, replace) => steps.push(`navigate:${path}:${replace}`),
      openSection: (n) => steps.push(`open:${n}`),
      report: (message) => steps.push(`report:${message}`),
      ...patch,
    };
    return { steps, saver: createSaver(saveHooks) };
  }

  it('runs route, quote rows, build, then cancels before an update without notifications', async () => {
    const { steps, saver } = hooks();
    expect(await saver.save({ collect: false, quote: true, notify: true })).toBe(true);
    await Promise.resolve();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(steps).toEqual([
      'route', 'quote-rows', 'build:true', 'apply-local', 'queue:Reservation 1001', 'cancel', 'navigate:/reservations/r1:false',
      'update:{"sendNotifications":false}',
    ]);
  });

  it('creates with the payment fields, rating and card first, and leaves for the list at once', async () => {
    const { steps, saver } = hooks({ mode: 'create', autoRate: () => true, build: () => ({ day: 1 }), hasRoute: () => true });
    await saver.save({ collect: true, quote: false, notify: false });
    expect(steps[0]).toBe('rate');
    expect(steps[1]).toBe('card');
    expect(steps).toContain('navigate:/reservations:true');
    expect(steps).toContain('create:{"reservation":{"day":1},"paymentData":{"collect":true},"transaction":{"amount":5},"collect":true,"sendQuote":false}');
  });

  it.each<[string, Partial<SaveHooks>, string[]]>([
    ['issues open the first faulty section', { validate: () => ({ total: 2, section: 3, message: '2 issues must be corrected. X' }) },
      ['open:3', 'report:2 issues must be corrected. X']],
    ['a route that cannot be calculated opens section 1', { calculateRoute: async () => false },
      ['open:1', 'report:The route could not be calculated.']],
    ['a failed rate opens section 5', { hasRoute: () => true, autoRate: () => true, ensureRate: async () => { throw new Error('No calculated rate is available for this trip.'); } },
      ['open:5', 'report:No calculated rate is available for this trip.']],
  ])('%s', async (_name, patch, expected) => {
    const { steps, saver } = hooks(patch);
    expect(await saver.save({ collect: false, quote: false, notify: false })).toBe(false);
    expect(steps.filter((s) => s.startsWith('open') || s.startsWith('report'))).toEqual(expected);
    expect(steps.some((s) => s.startsWith('queue'))).toBe(false);
  });

  it('sends notifications only when asked', async () => {
    const { steps, saver } = hooks({ hasRoute: () => true, build: () => ({ reservationStatus: 'open' }) });
    await saver.save({ collect: false, quote: false, notify: false });
    await saver.save({ collect: false, quote: false, notify: true });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(steps.filter((s) => s.startsWith('update'))).toEqual(['update:{"sendNotifications":false}', 'update:{"sendNotifications":true}']);
  });
});

describe('the record editor and the client check', () => {
  it('keeps the id and the stored transactions', () => {
    const loaded = { id: 'r1', transactions: [{ id: 't1', amount: 10 }] };
    const result = applyRecordJson('{"id":"other","notesForAll":"x","transactions":[]}', loaded);
    expect(result).toEqual({ ok: true, record: { id: 'r1', notesForAll: 'x', transactions: [{ id: 't1', amount: 10 }] } });
    expect(applyRecordJson('[1]', loaded)).toEqual({ ok: false, message: 'Invalid JSON.' });
    expect(applyRecordJson('{', loaded).ok).toBe(false);
  });

  const clients = [{ id: 'c1', name: 'Ava', lastname: 'Thompson', email: 'Ava@Example.com' }];
  it.each<[string, string, unknown, Partial<{ block: string | null; note: string }>]>([
    ['a company client', 'ava@example.com', null, { block: 'This email already belongs to Ava Thompson. Choose the existing client instead.' }],
    ['an account without a client role', 'x@y.io', { user: {}, isClient: false }, { block: 'This user exists but does not have a compatible client role.' }],
    ['an existing client account', 'x@y.io', { data: { user: { general: { name: 'Lee', phone: '1' } }, isClient: true } },
      { block: null, note: 'Existing user account found; its client details will be linked when saved.' }],
    ['no account', 'x@y.io', { user: null, isClient: false }, { block: null, note: 'Email is available for a new client.' }],
  ])('e-mail of %s', async (_name, email, answer, expected) => {
    const lookup = vi.fn(async () => answer);
    expect(await checkNewClientEmail(email, 'individual', clients, lookup)).toMatchObject(expected);
  });
});

describe('the edit form\'s assignment card', () => {
  const statuses = [
    { id: 'd-pre', type: 'driver', name: 'Pre assigned' }, { id: 'd-taken', type: 'driver', name: 'Taken' },
    { id: 'd-off', type: 'driver', name: 'Offered' }, { id: 'r-x', type: 'reservation', name: 'Confirmed' },
  ];
  it.each([
    ['a driver status id', 'd-pre', 'd-pre', 'Pre assigned', 'warning', 'local_offer'],
    ['an older record keeping an object', 'legacy', { id: 'legacy', label: 'Accepted' }, 'Accepted', 'success', 'verified'],
    ['an id of another status type stays as text', 'r-x', 'r-x', 'r-x', 'neutral', 'info'],
    ['nothing stored', '', null, 'Unassigned', 'danger', 'person_off'],
    ['a declined offer round', 'Declined', 'Declined', 'Declined', 'danger', 'person_off'],
    ['a plain assignment', 'Assigned', 'Assigned', 'Assigned', 'success', 'verified'],
  ])('%s', (_name, formValue, stored, label, tone, icon) => {
    const shown = cardStatusLabel(formValue, stored, statuses);
    expect(shown).toBe(label);
    expect(cardTone(shown)).toEqual({ tone, icon });
  });

  it('counts live offers, shows the mode and the driver the record names', () => {
    const offers = [{ status: 'd-pre' }, { status: 'd-taken' }, { driverStatus: 'Declined' }, { status: 'd-off' }];
    expect(activeOfferCount(offers, statuses)).toBe(2);
    expect([assignmentModeText({ directAssignment: true }, 0), assignmentModeText({}, 1), assignmentModeText(null, 0)])
      .toEqual(['Direct assignment', 'Driver offers', 'Not started']);
    const drivers = [{ uid: 'u1', email: 'Nadia@Example.com', displayName: 'Nadia Brooks', phones: ['+1'] }];
    expect(driverLine(assignedDriverOf({}, 'nadia@example.com', drivers))).toEqual({ name: 'Nadia Brooks', contact: 'Nadia@Example.com' });
    expect(driverLine(assignedDriverOf({ assignedDriver: { name: 'Jo', lastname: 'Ellis', phone: '+2' } }, 'x', drivers)))
      .toEqual({ name: 'Jo Ellis', contact: '+2' });
    expect(driverLine(assignedDriverOf({}, '', drivers))).toEqual({ name: 'No driver assigned', contact: 'Unassigned' });
    expect(assignedDriverText({ uid: 'u9', id: 'i9' })).toBe('u9');
  });
});
