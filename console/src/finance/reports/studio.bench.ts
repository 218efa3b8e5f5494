/**
 * Figures for the reports studio over a month of 3 000 reservations (`npx vitest bench --run src/finance/reports`
 * in console/): the company run with each reservation's offers and job logs read eight at a time (every read
 * answered after a simulated 2 ms round trip), field discovery, and the first page shown (rules, sort, page,
 * 25 rows × the 12 default columns as table text). Prints figures; passes or fails nothing.
 */
import { bench, describe } from 'vitest';
import { discoverFields, formatReportValue, resolveFieldValue } from '@/finance/report-engine';
import { defaultColumns, documentFields } from '@/finance/report-fields';
import { loadCompanyReservations, type CompanySource } from './runs';
import { metadataByPath, pageOf, resultSet } from './pipeline';

const start = Date.UTC(2026, 2, 1) / 1000;
const statuses: Record<string, string> = { 'st-assigned': 'Assigned', 'st-declined': 'Declined', 'st-done': 'Completed' };

function reservation(n: number): Record<string, unknown> {
  return {
    id: `res-${n}`, readableId: 10_000 + n, day: start + (n % 31) * 86_400 + (n % 24) * 3_600, duration: 45,
    companyProfile: { id: 'cp-ny', name: 'New York', timeZone: 'America/New_York', licenses: [{ name: 'TLC Base License', number: 'B09999' }] },
    jobType: { name: n % 4 === 0 ? 'From airport' : 'Point to point' }, vehicleType: { type: 'Sedan' },
    reservationStatus: 'st-done', driverStatus: 'driver-assigned', paymentStatus: 'payment-paid',
    client: { name: `Client ${n % 60}`, email: `client${n % 60}@example.com` },
    pu: { formatted_address: `${n} Main St, New York, NY`, coordinates: { lat: 40.7 + (n % 100) / 1000, lng: -73.9 } },
    do: { formatted_address: `${n} Broadway, New York, NY`, coordinates: { lat: 40.75, lng: -73.98 } },
    generatedPrice: 80 + (n % 50), ratesPack: { price: 80 + (n % 50), taxes: [{ id: 'system:nys-congestion-surcharge', name: 'New York State Congestion Surcharge', unitValue: 2.75 }] },
    transactions: [{ id: `t${n}`, amount: 80 + (n % 50), status: 'SUCCESS', datetime: (start + n) * 1000 }],
    createdAt: { seconds: start - 86_400 + n },
  };
}

const month = Array.from({ length: 3_000 }, (_, n) => reservation(n));
const later = <T>(value: T, ms = 2) => new Promise<T>((resolve) => setTimeout(() => resolve(value), ms));
const source: CompanySource = {
  listReservations: () => later(month.map((r) => structuredClone(r)), 20),
  listOffers: (id) => later([
    { id: `${id}-a`, status: 'st-declined', timestamp: start },
    { id: `${id}-b`, status: 'st-assigned', timestamp: start + 60, tlc: { number: '5123456' }, requestedVehicle: { mainInfo: { plate: 'T123456C' } } },
  ]),
  listJobLogs: (id) => later([
    { id: `${id}-1`, tripStatus: 'ppoEFhV1VL98AQhUBInf', unixTimestamp: start + 100 },
    { id: `${id}-2`, tripStatus: 'GyMszTAcBIYXgbsv3eLQ', unixTimestamp: start + 400 },
    { id: `${id}-3`, tripStatus: 'EjzXPazPlo7b2WO1LvdH', unixTimestamp: start + 3_000 },
  ]),
};
const context = { timezone: 'America/New_York', statusMap: statuses };
const catalogue = documentFields.map(({ path, label, type, collection, derived, fillable, parseWith, category }) =>
  ({ path, label, type, collection, derived, fillable, parseWith, category }));
const once = { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 };
const name = (id: unknown) => statuses[String(id)] ?? String(id);

let loaded: Record<string, unknown>[] = [];
let discovered: ReturnType<typeof discoverFields> = [];

describe('reports studio, a month of 3 000 reservations', () => {
  bench('query and enrichment, 8 at a time (2 ms per read)', async () => {
    loaded = await loadCompanyReservations(source, 0, 1, name, 8);
  }, once);
  bench('query and enrichment, 64 at a time (for comparison)', async () => {
    await loadCompanyReservations(source, 0, 1, name, 64);
  }, once);
  bench('field discovery', () => {
    discovered = discoverFields(loaded, context);
  }, { iterations: 3, warmupIterations: 0, time: 0 });
  bench('first page shown (filter, sort by scheduled time, 25 rows × 12 columns)', () => {
    const rows = resultSet(loaded, {
      rules: [], matchMode: 'all', metadata: metadataByPath(catalogue, discovered), operator: false, sourceFilter: 'all', entityFilters: [],
      search: '', columns: defaultColumns, sortBy: 'report.scheduledAt', sortDirection: 'asc', context,
    });
    pageOf(rows, 1, 25).rows.forEach((row) => defaultColumns.forEach((column) => formatReportValue(resolveFieldValue(row, column.path, context))));
  }, { iterations: 5, warmupIterations: 1, time: 0 });
});
