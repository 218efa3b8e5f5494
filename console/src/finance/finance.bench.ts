/**
 * Figures for income and the report engine (`npx vitest bench --run src/finance` in console/): the income
 * summary of 100 000 reservations, and a report of 50 000 rows × the 12 default columns resolved and
 * sorted by scheduled time, written as CSV text and as PDF bytes (2 174 pages). Prints figures (and the
 * peak resident memory after the PDF); passes or fails nothing.
 */
import { bench, describe } from 'vitest';
import { summariseIncome } from './income';
import { buildReportCsv } from './report-csv';
import { sortReservations } from './report-engine';
import { defaultColumns } from './report-fields';
import { buildReportPdf } from './report-pdf';

const start = Date.UTC(2024, 2, 1) / 1000;
const statuses = ['st-done', 'st-pending', 'st-cancel'];
const names: Record<string, string> = { 'st-done': 'Completed', 'st-pending': 'Pending', 'st-cancel': 'Cancelled' };

function reservation(n: number): Record<string, unknown> {
  return {
    id: `res-${n}`, readableId: 1000 + n, day: start + (n % 31) * 86400 + (n % 24) * 3600,
    autoRate: n % 5 !== 0, rateData: { price: 80 + (n % 50), roundedPrice: 80 + (n % 50) }, manualRatesPack: { roundedPrice: 100 },
    generatedPrice: 80 + (n % 50), ratesPack: { price: 80 + (n % 50) },
    commerce: { currency: n % 10 === 0 ? 'EUR' : 'USD' }, reservationStatus: statuses[n % 3], driverStatus: 'driver-assigned', paymentStatus: 'payment-paid',
    companyProfile: { id: 'cp-ny', name: 'New York', timeZone: 'America/New_York' }, jobType: { name: 'Point to point' },
    client: { id: `client-${n % 40}`, firstName: 'Client', lastName: String(n % 40) }, driverAmount: 50,
    pu: { formatted_address: `${n} Main St, New York, NY` }, do: { formatted_address: `${n} Broadway, New York, NY` },
    vehicleType: { type: 'Sedan' },
    transactions: [{ id: `t${n}`, amount: 50, status: 'SUCCESS', refunded: n % 7 === 0 }, ...(n % 7 === 0 ? [{ type: 'refund', amount: 50, refundedId: `t${n}` }] : [])],
  };
}

const incomeRecords = Array.from({ length: 100_000 }, (_, n) => reservation(n));
const reportRecords = incomeRecords.slice(0, 50_000);
const context = { timezone: 'America/New_York', statusMaps: { reservation: names } };
const once = { iterations: 1, warmupIterations: 0, time: 0, warmupTime: 0 };

describe('income', () => {
  bench('summariseIncome, 100 000 reservations', () => {
    summariseIncome(incomeRecords, start, start + 31 * 86400, { statusName: (id) => names[id] });
  }, { iterations: 5, warmupIterations: 1, time: 0 });
});

describe('report of 50 000 rows × 12 default columns', () => {
  let sorted = reportRecords;
  bench('resolve and sort by report.scheduledAt', () => {
    sorted = sortReservations(reportRecords, 'report.scheduledAt', 'desc', context);
  }, { iterations: 3, warmupIterations: 0, time: 0 });
  bench('CSV text', () => {
    buildReportCsv(sorted, defaultColumns, context);
  }, { iterations: 3, warmupIterations: 0, time: 0 });
  bench('PDF bytes (2 174 pages)', async () => {
    const bytes = await buildReportPdf(sorted, defaultColumns, context);
    const peakMb = process.resourceUsage().maxRSS / 1024;
    console.log(`PDF: ${(bytes.length / 1e6).toFixed(1)} MB, peak resident ${peakMb.toFixed(0)} MB, heap now ${(process.memoryUsage().heapUsed / 1e6).toFixed(0)} MB`);
  }, once);
});
