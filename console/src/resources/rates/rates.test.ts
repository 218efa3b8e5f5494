import { describe, expect, it, vi } from 'vitest';
import {
  bandFrom,
  convertDistanceUnit,
  createDefaultRates,
  deleteDistanceBand,
  addDistanceBand,
  fixMessage,
  firstBlockingStep,
  invalidFieldsText,
  mergeAddonRates,
  normalizeRates,
  prepareRatesForSave,
  rateCompletionPercent,
  remainingText,
  setBandRemaining,
  validateRates,
  type RateSheet,
} from './rate-sheet';
import { inlineGeofenceProblems, inlineGeofenceRecord, selectInlineGeofence } from './inline-geofence';

/** A sheet on which every check passes. */
function complete(): RateSheet {
  const sheet = createDefaultRates();
  Object.assign(sheet, { miniumRate: 50, waitingTime: 40, stop: 10, hourlyEnabled: true });
  sheet.base = { price: 90, includedMiles: 10 };
  sheet.distance = [{ rate: 3, till: 30, remaining: false }, { rate: 2, till: null, remaining: true }];
  sheet.hourly[0].price = 80;
  sheet.flat = [{ code: 'A', name: 'A to B', pu: 'g1', do: 'g2', price: 100 }];
  sheet.addons = [{ id: 'water', enabled: true, price: 5 }, { id: 'off', enabled: false, price: null }];
  sheet.extras.childSeat = { enabled: true, price: 15 };
  return sheet;
}

describe('normalizeRates', () => {
  it('fills defaults, keeps unknown fields and reads each part in its form', () => {
    const sheet = normalizeRates({
      requestQuoteMode: true,
      distanceUnit: 'KM',
      base: { price: 5, extra: 1 },
      distance: [{ rate: 2, remaining: 'yes', note: 'x' }],
      hourly: [{ upto: '3', price: 10 }, {}],
      flat: [{ code: 'A', extra: 1 }],
      addons: [{ id: 7, enabled: 'true', price: '', name: 'Water' }],
      extras: { petFriendly: { enabled: true } },
      custom: { kept: true },
    });
    expect(sheet.requestQuoteEnabled).toBe(true);
    expect(sheet.requestQuoteMode).toBe(true);
    expect(sheet.distanceUnit).toBe('mi');
    expect(sheet.base).toEqual({ price: 5, includedMiles: null, extra: 1 });
    expect(sheet.distance).toEqual([{ rate: 2, till: null, remaining: false }]);
    expect(sheet.hourly).toEqual([{ upto: 1, minutes: 60, price: 10 }, { upto: 2, minutes: 120, price: null }]);
    expect(sheet.flat).toEqual([{ code: 'A', name: null, pu: null, do: null, price: null }]);
    expect(sheet.addons).toEqual([{ id: '7', enabled: false, price: null, name: 'Water' }]);
    expect(sheet.extras.petFriendly).toEqual({ enabled: true, price: null });
    expect(sheet.extras.childSeat).toEqual({ enabled: false, price: null });
    expect(sheet.custom).toEqual({ kept: true });
    expect(normalizeRates(null).hourly.map((b) => [b.upto, b.minutes])).toEqual(Array.from({ length: 12 }, (_, i) => [i + 1, 60 * (i + 1)]));
  });

  it('merges company add-ons after the sheet entries, new ones disabled and unpriced, deleted ones kept', () => {
    const merged = mergeAddonRates(
      [{ id: 'gone', enabled: true, price: 3 }, { id: 'water', enabled: true, price: 5 }],
      [{ id: 'water', name: 'Water' }, { id: 'wifi', name: 'Wi-Fi', enabled: true, price: 9 }],
    );
    expect(merged).toEqual([
      { id: 'gone', enabled: true, price: 3 },
      { id: 'water', enabled: true, price: 5 },
      { id: 'wifi', name: 'Wi-Fi', enabled: false, price: null },
    ]);
  });
});

describe('validateRates', () => {
  it('a complete sheet counts every check and passes', () => {
    // 3 base + 2 rates + 1 till + 1 remaining + 12 hourly + 5 flat + 1 add-on + 2 extras + 1 extra price
    expect(validateRates({ rates: complete() })).toMatchObject({ total: 28, invalid: 0, blocking: 0 });
    expect(rateCompletionPercent({ rates: complete() })).toBe(100);
  });

  it.each([
    ['minimum rate blank', (s: RateSheet) => { s.miniumRate = ''; }, 'distance', false],
    ['included distance blank', (s: RateSheet) => { s.base.includedMiles = null; }, 'distance', false],
    ['band rate blank', (s: RateSheet) => { s.distance[1].rate = NaN; }, 'distance', false],
    ['limited band without till', (s: RateSheet) => { s.distance[0].till = null; }, 'distance', false],
    ['no remaining band', (s: RateSheet) => { s.distance[1].remaining = false; s.distance[1].till = 80; }, 'distance', false],
    ['hourly on without any price', (s: RateSheet) => { s.hourly[0].price = null; }, 'hourly', true],
    ['flat rate without drop-off', (s: RateSheet) => { s.flat[0].do = ''; }, 'flat', true],
    ['enabled add-on without price', (s: RateSheet) => { s.addons[0].price = null; }, 'addons', true],
    ['waiting time blank', (s: RateSheet) => { s.waitingTime = null; }, 'extras', false],
    ['enabled extra without price', (s: RateSheet) => { s.extras.childSeat.price = ''; }, 'extras', true],
  ] as const)('%s: one failure on its step, blocking %s', (_name, change, step, blocking) => {
    const sheet = complete();
    change(sheet);
    const result = validateRates({ rates: sheet });
    expect(result.invalid).toBe(1);
    expect(result.steps[step]).toBe(1);
    expect(result.blocking).toBe(blocking ? 1 : 0);
    expect(firstBlockingStep(result)).toBe(blocking ? step : null);
  });

  it('checks that only exist with their subject', () => {
    const sheet = complete();
    sheet.distance = [];
    sheet.hourlyEnabled = false;
    sheet.hourly[0].price = null;
    sheet.addons[0].enabled = false;
    sheet.extras.childSeat.enabled = false;
    // 3 base + 5 flat + 2 extras: no band, remaining, hourly, add-on or extra price checks
    expect(validateRates({ rates: sheet })).toMatchObject({ total: 10, invalid: 0 });
    sheet.hourlyEnabled = true;
    expect(validateRates({ rates: sheet })).toMatchObject({ total: 22, invalid: 1, blocking: 1, hourlyMissing: true });
  });

  it('quote mode or no sheet counts nothing and reads 100 percent', () => {
    const broken = { ...complete(), miniumRate: null, flat: [{ code: null, name: null, pu: null, do: null, price: null }] };
    for (const rates of [{ ...broken, requestQuoteMode: true }, { ...broken, requestQuoteEnabled: true }, undefined]) {
      expect(validateRates({ rates })).toMatchObject({ total: 0, invalid: 0, blocking: 0 });
      expect(rateCompletionPercent({ rates })).toBe(100);
    }
    expect(rateCompletionPercent({ rates: broken })).toBe(Math.round((28 - 6) / 28 * 100));
  });

  it.each([[1, 'Fix 1 required field before updating rates.', '1 invalid field'], [3, 'Fix 3 required fields before updating rates.', '3 invalid fields']])(
    'texts for %i', (n, fix, invalid) => {
      expect(fixMessage(n)).toBe(fix);
      expect(invalidFieldsText(n)).toBe(invalid);
    });
});

describe('saving and units', () => {
  it('coerces typed money and distances; the empty text becomes null; quote flags made equal', () => {
    const sheet = complete();
    Object.assign(sheet, { requestQuoteEnabled: true, requestQuoteMode: false, miniumRate: '12.5', waitingTime: '', stop: 'abc' });
    sheet.base.price = ' 90 ';
    sheet.distance[0].till = '30';
    sheet.hourly[1].price = '';
    sheet.flat[0].price = '100';
    sheet.addons[0].price = '5';
    sheet.extras.childSeat.price = '15';
    const saved = prepareRatesForSave(sheet);
    expect(saved).toMatchObject({ requestQuoteEnabled: true, requestQuoteMode: true, miniumRate: 12.5, waitingTime: null, stop: 'abc' });
    expect(saved.base.price).toBe(90);
    expect(saved.distance[0].till).toBe(30);
    expect(saved.hourly[1].price).toBeNull();
    expect([saved.flat[0].price, saved.addons[0].price, saved.extras.childSeat.price]).toEqual([100, 5, 15]);
    expect(sheet.miniumRate).toBe('12.5'); // the editor's copy is untouched
  });

  it('converts miles to kilometres and back to 6 decimals; blanks stay blank', () => {
    const sheet = createDefaultRates();
    sheet.base.includedMiles = 10;
    sheet.distance = [{ rate: 2, till: 20, remaining: false }, { rate: null, till: null, remaining: true }];
    convertDistanceUnit(sheet, 'km');
    expect([sheet.distanceUnit, sheet.base.includedMiles, sheet.distance[0].till, sheet.distance[0].rate]).toEqual(['km', 16.09344, 32.18688, 1.242742]);
    expect(sheet.distance[1]).toEqual({ rate: null, till: null, remaining: true });
    convertDistanceUnit(sheet, 'mi');
    expect([sheet.distanceUnit, sheet.base.includedMiles, sheet.distance[0].till, sheet.distance[0].rate]).toEqual(['mi', 10, 20, 1.999999]);
  });

  it('band "From" and remaining texts follow the previous limit', () => {
    const sheet = createDefaultRates();
    sheet.base.includedMiles = 10;
    addDistanceBand(sheet);
    addDistanceBand(sheet);
    expect(sheet.distance.map((b) => b.remaining)).toEqual([false, true]);
    expect(bandFrom(sheet, 0)).toBe('11');
    expect(bandFrom(sheet, 1)).toBe('');
    expect(remainingText(sheet, 1)).toBe('Trips greater than 0 mi');
    sheet.distance[0].till = '25';
    expect(bandFrom(sheet, 1)).toBe('26');
    expect(remainingText(sheet, 1)).toBe('Trips greater than 25 mi');
    setBandRemaining(sheet, 0, true);
    expect(sheet.distance.map((b) => b.remaining)).toEqual([true, false]);
    deleteDistanceBand(sheet, 0);
    expect(sheet.distance).toEqual([{ rate: null, till: null, remaining: true }]);
    expect(remainingText(sheet, 0)).toBe('Trips greater than 10 mi');
  });
});

describe('inline geofence', () => {
  const draft = { name: ' Downtown ', code: ' DT ', rings: [[{ lat: 1, lng: 1 }], [{ lat: 1, lng: 1 }, { lat: 2, lng: 2 }, { lat: 3, lng: NaN }, { lat: 3, lng: 3 }]], center: { lat: 2, lng: 2 }, zoom: 9 };

  it('needs a name, a code and one ring of three points; keeps only such rings', () => {
    expect(inlineGeofenceProblems(draft)).toEqual({ name: false, code: false, fence: false });
    expect(inlineGeofenceProblems({ ...draft, name: ' ', rings: [draft.rings[0]] })).toEqual({ name: true, code: false, fence: true });
    const record = inlineGeofenceRecord(draft);
    expect(record).toMatchObject({ name: 'Downtown', code: 'DT', zoom: 9 });
    expect(record.paths).toEqual([{ points: [{ lat: 1, lng: 1 }, { lat: 2, lng: 2 }, { lat: 3, lng: 3 }] }]);
    expect(record.path).toEqual((record.paths as { points: unknown }[])[0].points);
  });

  it('selects at once; a failed write takes it out of the options and the row', async () => {
    const row = { code: 'A', name: 'A', pu: 'old', do: null, price: 1 };
    const rows = [row];
    const pending: { id: string }[] = [{ id: 'other' }];
    const shown: string[] = [];
    let fail: (() => Promise<void>) | null = null;
    const queue = vi.fn((task: () => Promise<void>, options: { onError?: (e: unknown, m: string) => unknown }) => {
      fail = async () => {
        await task().catch((error) => options.onError?.(error, 'Unable to create the geofence.'));
      };
    });
    const result = selectInlineGeofence({
      rows, row, side: 'pu', pending, queue, showError: (m) => shown.push(m),
      prepared: { record: { id: 'new-fence' }, save: () => Promise.reject(new Error('denied')) },
    });
    expect(result).toEqual({ ok: true, message: 'Pickup geofence queued and selected.' });
    expect(row.pu).toBe('new-fence');
    expect(pending.map((g) => g.id)).toEqual(['other', 'new-fence']);
    expect(queue.mock.calls[0][1]).toMatchObject({ label: 'Geofence', failureMessage: 'Unable to create the geofence.' });
    await fail!();
    expect(row.pu).toBeNull();
    expect(pending.map((g) => g.id)).toEqual(['other']);
    expect(shown).toEqual(['Unable to create the geofence.']);
  });

  it('a row changed meanwhile keeps its choice; a removed row writes nothing', async () => {
    const row = { code: 'A', name: 'A', pu: null, do: null, price: 1 } as { pu: unknown; do: unknown; code: unknown; name: unknown; price: unknown };
    const save = vi.fn(() => Promise.reject(new Error('x')));
    let onError: ((e: unknown, m: string) => unknown) | undefined;
    const context = { rows: [row], row, side: 'do' as const, pending: [], showError: () => undefined, prepared: { record: { id: 'n' }, save } };
    selectInlineGeofence({ ...context, queue: (_t, o) => { onError = o.onError; } });
    row.do = 'chosen-later';
    await onError?.(new Error('x'), 'Unable to create the geofence.');
    expect(row.do).toBe('chosen-later');
    const refused = selectInlineGeofence({ ...context, rows: [], queue: () => { throw new Error('must not queue'); } });
    expect(refused).toEqual({ ok: false, message: 'Unable to select the new geofence for this flat rate.' });
  });
});
