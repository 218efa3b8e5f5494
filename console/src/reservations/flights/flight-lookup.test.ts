import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFlightLookup, fetchLiveFlightStatus, type FlightLookupInput } from './flight-lookup';

const now = Date.parse('2026-12-15T12:00:00Z');
const input = (over: Partial<FlightLookupInput> = {}): FlightLookupInput => ({
  pickupMillis: now + 6 * 3_600_000, flightNumber: 'B6 615', iata: 'B6', icao: '', pickupAddress: 'JFK Terminal 5',
  dropoffAddress: 'Penn Station', jobType: { name: 'From airport', jobType: 'kdX0cDgqGrijDqZvHXQ2' }, ...over,
});

function harness(read: () => FlightLookupInput) {
  const stored: unknown[] = [];
  const failures: string[] = [];
  const requests: { path: string; query: Record<string, string>; resolve: (v: unknown) => void; reject: (e: Error) => void }[] = [];
  const lookup = createFlightLookup({
    read, now: () => now,
    store: (pack) => stored.push(pack),
    checking: () => undefined,
    failed: (message) => failures.push(message),
    get: (path, query) => new Promise((resolve, reject) => requests.push({ path, query, resolve, reject })),
  });
  return { lookup, stored, failures, requests };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('form flight lookup', () => {
  it('asks once, 450 ms after the last trigger, with the job type id', async () => {
    const h = harness(() => input());
    h.lookup.trigger();
    await vi.advanceTimersByTimeAsync(300);
    h.lookup.trigger();
    await vi.advanceTimersByTimeAsync(449);
    expect(h.requests).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.requests).toHaveLength(1);
    expect(h.requests[0].path).toMatch(/^flights-schedules\/.+\/B6\/null\/B6\/B6615\/100\//);
    expect(h.requests[0].query).toEqual({ jobType: 'kdX0cDgqGrijDqZvHXQ2' });
    h.requests[0].resolve({ flight: null });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.stored).toEqual([{ noMatch: true, number: 'B6615', iata: 'B6', icao: '' }]);
  });

  it('stores dayLimitExceeded without a request for a pickup 3 days ahead', async () => {
    const h = harness(() => input({ pickupMillis: now + 72 * 3_600_000 }));
    await h.lookup.run();
    expect(h.requests).toHaveLength(0);
    expect(h.stored).toEqual([{ dayLimitExceeded: true, number: 'B6615', iata: 'B6', icao: '' }]);
  });

  it('drops an older answer and an answer after flightPack was cleared', async () => {
    const h = harness(() => input());
    void h.lookup.run();
    void h.lookup.run();
    h.requests[1].resolve({ data: { flight: { number: 'new' } } });
    h.requests[0].resolve({ flight: { number: 'old' } });
    await vi.advanceTimersByTimeAsync(0);
    expect(h.stored).toEqual([{ number: 'new' }]);
    void h.lookup.run();
    h.lookup.invalidate();
    h.requests[2].reject(new Error('late failure'));
    await vi.advanceTimersByTimeAsync(0);
    expect(h.failures).toEqual([]);
  });

  it('sends nothing while something is missing', async () => {
    for (const missing of [{ pickupMillis: null }, { flightNumber: ' ' }, { iata: '', icao: '' }, { dropoffAddress: '' }, { jobType: null }]) {
      const h = harness(() => input(missing));
      await h.lookup.run();
      expect(h.requests, JSON.stringify(missing)).toHaveLength(0);
    }
  });
});

describe('live status refresh', () => {
  it('asks by flight code and the stored departure time', async () => {
    const get = vi.fn(async () => ({ body: '{"FlightInfoExResult":{"flights":[{"status":"Landed"}]}}' }));
    const live = await fetchLiveFlightStatus({ flightCode: 'B6', flightNumber: '615', day: 5, flightPack: { schedule: { departuretime: 1766250000 } } }, get);
    expect(get).toHaveBeenCalledWith('get-flight-info/', { flightNumber: 'B6615', departuretime: '1766250000' });
    expect(live).toEqual({ status: 'Landed' });
  });
});
