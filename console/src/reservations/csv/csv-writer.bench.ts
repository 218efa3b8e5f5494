/**
 * Figures for the reservations CSV (`npx vitest bench --run src/reservations/csv`): the whole text
 * of 50 000 rows shaped like the list's records. Prints figures and the text's size; passes or fails nothing.
 */
import { bench, describe } from 'vitest';
import { reservationsCsv } from './csv-writer';

const rowCount = 50_000;
const statusNames = ['Confirmed', 'Pending', 'Cancelled', 'Completed'];

const records = Array.from({ length: rowCount }, (_, n) => ({
  id: `res-${n}`,
  readableId: 1001 + n,
  day: 1_800_000_000 + n * 1800,
  reservationStatus: `status-${n % 4}`,
  pu: { formatted_address: `${n} Main St, New York, NY 10001` },
  do: { formatted_address: `Terminal ${n % 8}, JFK Airport, Queens, NY 11430` },
  waypoints: n % 3 === 0 ? [{ formatted_address: `${n} Hotel Plaza` }] : [],
  passengers: [{ name: n % 50 === 0 ? `=Guest "${n}"` : `Passenger ${n}` }],
  rateData: { price: 90 + (n % 400) + 0.25 },
  companyProfile: { currency: n % 5 === 0 ? 'CAD' : 'USD' },
}));
const statusName = (id: unknown) => statusNames[Number(String(id).slice(7))] ?? 'Unknown';

const sample = reservationsCsv(records, statusName);
console.log(`reservations CSV of ${rowCount} rows: ${(new TextEncoder().encode(sample).length / 1024 / 1024).toFixed(2)} MB (UTF-8)`);

describe('reservations CSV', () => {
  bench(`${rowCount} rows`, () => {
    reservationsCsv(records, statusName);
  }, { iterations: 10, warmupIterations: 2 });
});
