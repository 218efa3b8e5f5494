/**
 * Figures for the reservations service's hot paths (`npx vitest bench --run src/reservations`):
 * normalising one 50-row page as the filter returns it, and one change merged into a
 * reservation that all twelve cached queries show. Prints figures; passes or fails nothing.
 */
import { bench, describe, vi } from 'vitest';
import { reactive } from 'vue';

const api = vi.hoisted(() => ({ get: vi.fn() }));
vi.mock('@/core/session', () => ({ sessionStore: reactive({ user: { uid: 'u1', email: 'admin@demo.test', activeRole: 'company-admin' } }) }));
vi.mock('@/core/api', () => ({ api }));
vi.mock('@/platform', () => ({
  platform: { documents: { onDocument: () => () => {}, onQuery: () => () => {} } },
}));

import { applyLocalReservation, loadReservationQuery, normalizeRecord, subscribeReservationQuery } from './reservations';

const stamp = (seconds: number) => ({ seconds, nanoseconds: 0, toDate: () => new Date(seconds * 1000) });
const place = (n: number) => ({
  formatted_address: `${n} Main St, New York, NY`, description: `${n} Main St`, reference: `place-${n}`, postalCode: '10001',
  coordinates: { latitude: 40.7 + n / 1000, longitude: -74 + n / 1000 },
});

function row(n: number): Record<string, unknown> {
  return {
    id: `r${n}`, readableId: 1001 + n, day: 1_800_000_000 + n * 3600, createdAt: stamp(1_790_000_000), updatedAt: stamp(1_790_000_500),
    pu: place(n), do: place(n + 1), waypoints: [{ ...place(n + 2), waitingTime: 10 }],
    path: Array.from({ length: 40 }, (_, i) => ({ lat: 40.7 + i / 100, lng: -74 + i / 100 })),
    companyProfile: { id: 'cp1', timeZone: 'America/New_York', currency: 'USD', commerce: { distanceUnit: 'mi' }, saleTax: 8.875 },
    vehicleType: { id: 'v1', name: 'Sedan', passengers: 3, luggage: 2, rates: { base: 50, perMile: 3.5, perMinute: 0.6, hourly: 85 } },
    client: { id: 'c1', type: 'individual', name: 'Ada Client', email: 'ada@client.test', phone: '+1 212 555 0100' },
    passengers: [{ id: 'p1', firstName: 'Ada', lastName: 'Client', guest: false, default: true }],
    rateData: { price: 120, roundedPrice: 120, breakdown: [{ label: 'Base', amount: 50 }, { label: 'Distance', amount: 70 }] },
    transactions: [{ action: 'collect', amount: 60, status: 'succeeded', createdAt: stamp(1_790_000_600), callback: '{"gateway":"stripe","id":"pi_1"}' }],
    reservationStatus: 'confirmed', paymentStatus: 'partial', driverStatus: 'assigned', tripStatus: 'b2UwM5EsIfoOvt9clkoA',
  };
}

const page = Array.from({ length: 50 }, (_, n) => row(n));

describe('reservations service', async () => {
  api.get.mockImplementation(async (_path: string, query: Record<string, unknown>) => ({
    // Every query shows r0, so one change reaches all twelve entries.
    results: [row(0), ...page.slice(1).map((record) => ({ ...record, id: `${record.id}-${String(query.page)}` }))],
    totalResults: 50,
  }));
  for (let n = 1; n <= 12; n += 1) {
    subscribeReservationQuery({ page: n }, () => {});
    await loadReservationQuery({ page: n });
  }
  let counter = 0;

  bench('normalizeRecord of a 50-row page', () => {
    normalizeRecord(page);
  });

  bench('one merge fanned out over 12 entries', () => {
    counter += 1;
    applyLocalReservation({ id: 'r0', driverStatus: `assigned-${counter}` });
  });
});
