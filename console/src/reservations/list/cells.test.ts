import { describe, expect, it } from 'vitest';
import {
  assignmentSummary, complianceIndicator, driverAmountText, driverStatusLabel, passengerName, paymentTone, relativeLabel, routeLines,
  statusTone, transactionsText,
} from './cells';

const statuses = [
  { id: 'd-assigned', type: 'driver', name: 'Assigned' },
  { id: 'd-accepted', type: 'driver', name: 'Accepted' },
  { id: 'd-offered', type: 'driver', name: 'Offered' },
  { id: 'd-taken', type: 'driver', name: 'Taken' },
];

describe('relative pickup label', () => {
  const now = Date.UTC(2024, 5, 5, 12, 0, 0);
  const at = (seconds: number) => now + seconds * 1000;
  it.each([
    [0, 'NOW', 'imminent'],
    [44, 'NOW', 'imminent'],
    [-44, 'NOW', 'past'],
    [45, 'IN A MINUTE', 'imminent'],
    [-89, 'A MINUTE AGO', 'past'],
    [90, 'IN 2 MINUTES', 'imminent'],
    [30 * 60, 'IN 30 MINUTES', 'imminent'],
    [59 * 60 + 29, 'IN 59 MINUTES', 'imminent'],
    [59 * 60 + 30, 'IN AN HOUR', 'imminent'],
    [60 * 60 + 1, 'IN AN HOUR', 'future'],
    [-90 * 60, '2 HOURS AGO', 'past'],
    [23 * 3600 + 1799, 'IN 23 HOURS', 'future'],
    [23 * 3600 + 1800, 'IN A DAY', 'future'],
    [-36 * 3600, '2 DAYS AGO', 'past'],
    [10 * 86400, 'IN 10 DAYS', 'future'],
  ])('%i s from now reads %s (%s)', (offset, label, state) => {
    expect(relativeLabel(at(offset), now)).toEqual({ label, state });
  });

  it('says so when the trip has no pickup instant', () => {
    expect(relativeLabel(null, now)).toEqual({ label: 'DATE UNAVAILABLE', state: 'unavailable' });
  });
});

describe('tones', () => {
  it.each([
    ['Unassigned', 'danger'], ['Cancelled', 'danger'], ['Driver declined', 'danger'], ['Rejected', 'danger'], ['Running late', 'danger'],
    ['Blocked', 'danger'], ['Offered', 'warning'], ['Pre assigned', 'warning'], ['Pre-assigned', 'warning'], ['preassigned', 'warning'],
    ['On hold', 'warning'], ['Quote Requested', 'warning'], ['Pending', 'warning'], ['Not started', 'warning'], ['Assigned', 'success'],
    ['Accepted', 'success'], ['Confirmed', 'success'], ['Paid', 'success'], ['Completed', 'success'], ['Dropped off', 'success'],
    ['On the way', 'neutral'], ['', 'neutral'],
  ])('status %s is %s', (label, tone) => {
    expect(statusTone(label)).toBe(tone);
  });

  it.each([
    ['Paid', 'paid'], ['PAID', 'paid'], ['Partially paid', 'partially-paid'], ['partially-paid', 'partially-paid'],
    ['partially_paid', 'partially-paid'], ['Partial', 'partially-paid'], ['PartiallyPaid', 'partially-paid'], ['Unpaid', 'unpaid'],
    ['Refunded', 'neutral'], ['payment-paid', 'neutral'],
  ])('payment %s is %s', (label, tone) => {
    expect(paymentTone(label)).toBe(tone);
  });
});

describe('assignment summary', () => {
  const ana = { name: 'Ana Driver', phone: '+1 555 0100' };
  const ben = { name: 'Ben Driver' };

  it('counts accepted offers, whatever form their status takes', () => {
    const offers = [{ status: 'd-accepted' }, { driverStatus: 'accepted' }, { status: { name: 'Accepted' } }, { status: 'd-offered' }];
    expect(assignmentSummary({}, offers, statuses).acceptedOffers).toBe(3);
  });

  it('takes the driver of the newest Assigned entry of an assigned offer', () => {
    const offers = [{
      status: 'd-assigned',
      timeline: [
        { status: 'd-offered', userInCharge: ana },
        { status: 'Assigned to', userInCharge: ben },
        { status: 'd-taken', userInCharge: ana },
      ],
    }];
    expect(assignmentSummary({}, offers, statuses).assignedDriver).toBe(ben);
    const reassigned = [{ status: 'd-assigned', timeline: [{ status: 'd-assigned', userInCharge: ana }, { status: 'd-assigned', userInCharge: ben }] }];
    expect(assignmentSummary({}, reassigned, statuses).assignedDriver).toBe(ben);
    // The timeline's assignment names the driver even over the record's own.
    expect(assignmentSummary({ assignedDriver: 'old@example.test' }, offers, statuses).assignedDriver).toBe(ben);
  });

  it('falls back to the newest person in charge, then to the offer with its general part', () => {
    const remembered = [{ status: 'd-assigned', timeline: [{ status: 'd-offered', userInCharge: ana }, { status: 'd-taken', userInCharge: ben }] }];
    expect(assignmentSummary({}, remembered, statuses).assignedDriver).toBe(ben);
    const bare = [{ status: 'd-assigned', driverUid: 'u1', general: { name: 'Cleo Driver' } }];
    expect(assignmentSummary({}, bare, statuses).assignedDriver).toEqual({ status: 'd-assigned', driverUid: 'u1', general: { name: 'Cleo Driver' }, name: 'Cleo Driver' });
  });

  it('keeps the record driver when an assigned offer names nobody as assigned', () => {
    const offers = [{ status: 'd-assigned', timeline: [{ status: 'd-offered', userInCharge: ana }] }];
    expect(assignmentSummary({ driver: ben }, offers, statuses).assignedDriver).toBe(ben);
  });

  it('has no driver and no accepted offers without offers or record driver', () => {
    expect(assignmentSummary({}, [], statuses)).toEqual({ busy: false, offers: [], acceptedOffers: 0, assignedDriver: null });
  });
});

describe('assignment card pieces', () => {
  it.each([
    [{}, [], 'Legacy trip'],
    [{ dispatchingBaseSnapshot: {}, tlcAssignmentSnapshot: {} }, [], 'TLC verified'],
    [{ dispatchingBaseSnapshot: {} }, [{ tlcPreAssignmentVerification: {} }], 'TLC offer check recorded'],
    [{ dispatchingBaseSnapshot: {} }, [{}], 'TLC verification required'],
  ])('compliance of %o with offers %o is %s', (record, offers, label) => {
    expect(complianceIndicator(record, offers).label).toBe(label);
  });

  it.each([
    [undefined, 'Pending review'], ['', 'Pending review'], ['Unknown', 'Pending review'], ['—', 'Pending review'],
    ['d-assigned', 'Assigned'], ['pre-assigned', 'Pre assigned'], [{ name: 'on hold' }, 'On hold'],
  ])('driver status %o reads %s', (driverStatus, label) => {
    expect(driverStatusLabel({ driverStatus }, statuses)).toBe(label);
  });

  it.each([
    [120, 'Assigned', '$120'], [120.456, 'Offered', '$120.46'], [120, 'Unassigned', ''], [0, 'Assigned', ''], ['120', 'Assigned', ''],
  ])('driver amount %o for %s reads %o', (driverAmount, label, text) => {
    expect(driverAmountText({ driverAmount }, label)).toBe(text);
  });
});

describe('row texts', () => {
  it('counts only settled transactions and keeps a refund negative', () => {
    const record = {
      transactions: [
        { amount: 100 }, { amount: -30, action: 'refund' }, { paidAmount: '1000.5' }, { amount: 5, status: 'Pending' },
        { amount: 7, deleted: true }, { amount: 9, status: 'card_declined' },
      ],
    };
    expect(transactionsText(record)).toBe('3 transactions · 1,070.50');
    expect(transactionsText({ transactions: [{ value: 12 }] })).toBe('1 transaction · 12.00');
    expect(transactionsText({})).toBe('No transactions');
  });

  it('reads older location shapes and names the missing ends', () => {
    expect(routeLines({ locations: { pu: { address: { formatted_address: 'JFK' } } }, stops: ['Hotel', {}] })).toEqual([
      { code: 'PU', address: 'JFK' },
      { code: 'ST 1', address: 'Hotel' },
      { code: 'ST 2', address: 'Location not specified' },
      { code: 'DO', address: 'Drop-off not specified' },
    ]);
  });

  it.each([
    [{ passengers: [{ firstName: 'Ava', lastName: 'Lee' }], passenger: { name: 'Other' } }, 'Ava Lee'],
    [{ passengers: ['x'], passenger: { name: 'Bo' } }, 'Bo'],
    [{ client: { name: 'Acme' } }, 'Acme'],
    [{}, 'Passenger not specified'],
  ])('passenger of %o is %s', (record, name) => {
    expect(passengerName(record)).toBe(name);
  });
});
