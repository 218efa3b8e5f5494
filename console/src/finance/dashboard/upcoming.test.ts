import { describe, expect, it } from 'vitest';
import { summariseIncome } from '@/finance/income';
import {
  assignmentLabel, assignmentState, dayLabel, keepUpcoming, labelOf, pickupMillis, statusTone, upcomingCard, upcomingCountText,
  upcomingQuery, vehicleLabel,
} from './upcoming';
import { incomeBars, monthPeriod, wholeMoney } from './income-widget';

const lookups = {
  statuses: [{ id: 'st-cancelled', name: 'Cancelled' }, { id: 'st-confirmed', name: 'Confirmed' }, { id: 'driver-pre-assigned', name: 'Driver pre-assigned' }],
  vehicleTypes: [{ id: 'vt-sedan', name: 'Sedan' }, { id: 'vt-suv', type: 'SUV', name: 'Large' }],
};

describe('upcoming reservations', () => {
  const now = Date.UTC(2026, 11, 15, 12, 0, 0);

  it('queries from now to the end of the day 90 days ahead', () => {
    const at = new Date(2026, 11, 15, 12, 30, 15, 500);
    const query = upcomingQuery({ uid: 'u1', activeRole: 'company-admin', email: 'a@x' }, at);
    expect(query).toMatchObject({ user: 'u1', resOwnerUid: 'u1', requesterRole: 'company-admin', requesterEmail: 'a@x', page: 1, pageSize: 12, sort: 'day', sortOrder: 'asc' });
    expect(query.fromDate).toBe(Math.floor(at.getTime() / 1000));
    expect(query.toDate).toBe(Math.floor(new Date(2027, 2, 15, 23, 59, 59).getTime() / 1000));
  });

  it.each([
    [1_765_800_000, 1_765_800_000_000],
    [9_999_999_999, 9_999_999_999_000],
    [10_000_000_000, 10_000_000_000],
    [{ seconds: 5 }, 5000],
    [{ _seconds: 6 }, 6000],
    ['1765800000', 1_765_800_000_000],
  ])('pickup %o → %i ms', (value, expected) => {
    expect(pickupMillis(value)).toBe(expected);
  });

  it('keeps what is not due yet and not cancelled, soonest first, twelve at most; the count takes the larger total', () => {
    const s = (ms: number) => Math.floor(ms / 1000);
    const results = [
      { id: 'past', day: s(now - 60_000) },
      { id: 'cancelled-id', day: s(now + 3_600_000), reservationStatus: 'st-cancelled' },
      { id: 'cancelled-map', day: s(now + 3_600_000), reservationStatus: { name: 'CANCELLATION requested' } },
      { id: 'later', day: s(now + 7_200_000), reservationStatus: 'st-confirmed' },
      { id: 'soon', day: { seconds: s(now + 60_000) } },
      { id: 'no-day' },
      ...Array.from({ length: 12 }, (_, i) => ({ id: `more-${i}`, day: s(now + 86_400_000 * (i + 1)) })),
    ];
    const kept = keepUpcoming(results, lookups, now);
    expect(kept.map((r) => r.id).slice(0, 3)).toEqual(['soon', 'later', 'more-0']);
    expect(kept).toHaveLength(12);
    expect(upcomingCountText(kept.length, 40)).toBe('40 upcoming');
    expect(upcomingCountText(3, 1)).toBe('3 upcoming');
  });

  it.each([
    ['st-confirmed', 'Confirmed'],
    ['custom text', 'custom text'],
    [{ firstName: 'Ana', lastName: 'Lima', email: 'a@x' }, 'Ana Lima'],
    [{ companyName: 'Acme', name: 'x' }, 'Acme'],
    [{ email: 'e@x' }, 'e@x'],
    [{}, 'Not specified'],
    [null, 'Not specified'],
  ])('label of %o is %s', (value, expected) => {
    expect(labelOf(value, lookups)).toBe(expected);
  });

  it('vehicle labels', () => {
    expect(vehicleLabel({ type: 'Van', name: 'x' }, lookups)).toBe('Van');
    expect(vehicleLabel('users/u1/vehicle-types/vt-suv', lookups)).toBe('SUV');
    expect(vehicleLabel('vt-sedan', lookups)).toBe('Sedan');
    expect(vehicleLabel('vt-gone', lookups)).toBe('Unavailable vehicle type');
  });

  it.each([
    ['Confirmed', 'success'], ['Paid', 'success'], ['Trip completed', 'success'],
    ['Cancelled', 'danger'], ['Payment failed', 'danger'], ['Late', 'danger'],
    ['Quote sent', 'warning'], ['On hold', 'warning'], ['Pending', 'warning'],
    ['In progress', 'neutral'],
  ])('tone of %s is %s', (label, tone) => {
    expect(statusTone(label)).toBe(tone);
  });

  it.each([
    [{ directAssignment: true, assignedDriver: 'd@x', driverStatus: 'driver-pre-assigned' }, 'Directly assigned', 'assigned'],
    [{ directAssignment: true, driverStatus: 'driver-pre-assigned' }, 'Driver pre-assigned', 'offered'],
    [{ driverStatus: 'Driver accepted' }, 'Driver accepted', 'offered'],
    [{ driverStatus: 'Offer sent' }, 'Offer sent', 'offered'],
    [{ driverStatus: 'Pre assign' }, 'Pre assign', 'offered'],
    [{ driverStatus: 'Driver assigned' }, 'Driver assigned', 'assigned'],
    [{ driverStatus: 'Driver unassigned' }, 'Driver unassigned', 'unassigned'],
    [{ driverStatus: 'On hold' }, 'On hold', 'hold'],
    [{ driverStatus: {} , assignedDriver: 'd@x' }, 'Assigned', 'assigned'],
    [{ driverStatus: { name: '' } }, 'Pending', 'unassigned'],
    [{}, 'Unassigned', 'unassigned'],
  ])('assignment of %o: %s (%s)', (reservation, label, state) => {
    expect(assignmentLabel(reservation, lookups)).toBe(label);
    expect(assignmentState(label)).toBe(state);
  });

  it('builds a card', () => {
    const at = new Date(2026, 11, 16, 9, 5);
    const card = upcomingCard({
      id: 'r1', readableId: 1042, day: Math.floor(at.getTime() / 1000), reservationStatus: 'st-confirmed',
      pu: { formatted_address: 'JFK Terminal 4' }, do: {}, passengers: [{ firstName: 'Bo', lastName: 'Ek' }],
      serviceType: { name: 'Airport transfer' }, vehicleType: 'vt-sedan', assignedDriver: { displayName: 'Cy Dee Eff' },
    }, lookups, new Date(2026, 11, 15, 23, 0));
    expect(card).toMatchObject({
      title: 'Reservation #1042', month: 'DEC', day: '16', time: '9:05 AM', dayLabel: 'Tomorrow', status: 'Confirmed', tone: 'success',
      pickup: 'JFK Terminal 4', dropoff: 'Location not specified', passenger: 'Bo Ek', service: 'Airport transfer', vehicle: 'Sedan',
      assignment: 'Assigned', assignmentIcon: 'verified', driver: 'Cy Dee Eff', avatar: 'CD',
    });
    expect(upcomingCard({ id: 'r2', day: Math.floor(at.getTime() / 1000) }, lookups, at)).toMatchObject({ title: 'Reservation #r2', status: 'Pending', driver: 'Unassigned', avatar: '?' });
  });

  it.each([
    [new Date(2026, 11, 15, 23, 59), 'Today'],
    [new Date(2026, 11, 16, 0, 1), 'Tomorrow'],
    [new Date(2026, 11, 21, 8), 'Monday'],
    [new Date(2026, 11, 22, 8), 'Tue, Dec 22'],
  ])('day label of %s is %s', (at, expected) => {
    expect(dayLabel(at, new Date(2026, 11, 15, 8))).toBe(expected);
  });
});

describe('income widget', () => {
  it('a 28-day month shows its last 14 days, with 8 % and 3 % floors', () => {
    const { from, to, title } = monthPeriod(new Date(2027, 1, 10));
    expect(title).toBe('February 2027');
    const day = (d: number) => Math.floor(new Date(2027, 1, d, 10).getTime() / 1000);
    const summary = summariseIncome([
      { id: 'a', day: day(28), total: 1000, currency: 'USD' },
      { id: 'b', day: day(20), total: 50, currency: 'USD' },
      { id: 'c', day: day(16), total: 200, currency: 'USD' },
      { id: 'd', day: day(3), total: 5000, currency: 'USD' },
    ], from, to, {});
    const bars = incomeBars(summary.currencies[0]);
    expect(bars.map((b) => b.dayOfMonth)).toEqual(Array.from({ length: 14 }, (_, i) => String(15 + i)));
    const height = (d: number) => bars.find((b) => b.dayOfMonth === String(d))!.height;
    expect(height(28)).toBe(100);
    expect(height(16)).toBe(20);
    expect(height(20)).toBe(8);
    expect(height(15)).toBe(3);
    expect(bars[13].tooltip).toBe('Feb 28: $1,000 USD');
  });

  it('money without fraction digits, an unknown code with two decimals', () => {
    expect(wholeMoney(1234.56, 'USD')).toBe('$1,235');
    expect(wholeMoney(12.5, 'X1')).toBe('X1 12.50');
  });
});
