import { describe, expect, it } from 'vitest';
import { ApiError } from '@/core/api';
import {
  baseLicence, canPrepareNoVehicles, canRecordHandoff, dispositionFileName, emptyForm, handoffBody, humanise, prepareBody,
  preflightMessage, submissionLabel, withSubmission,
} from './handoff';

describe('file name from Content-Disposition', () => {
  it.each([
    [`attachment; filename="B12345_20260301-20260331.csv"; filename*=UTF-8''trips%20march.csv`, 'trips march.csv'],
    [`attachment; filename=plain.csv`, 'plain.csv'],
    [`attachment; filename="quoted name.csv"`, 'quoted name.csv'],
    [`attachment; filename*=UTF-8''bad%E0%A4.csv; filename="fallback.csv"`, 'fallback.csv'],
    [`attachment`, 'default.csv'],
    [null, 'default.csv'],
  ])('%j → %s', (header, name) => {
    expect(dispositionFileName(header, 'default.csv')).toBe(name);
  });
});

describe('preflight message', () => {
  const failure = (data: unknown, message = 'Request failed') => new ApiError(message, 422, data);
  it.each([
    ['two invalid trips', failure({ invalidTrips: [{ readableId: 1042, reservationId: 'r1', errors: ['Missing drop-off time', 'x'] }, { readableId: 7 }] }),
      'Preflight blocked 2 trip(s). 1042: Missing drop-off time'],
    ['reservation id, no errors', failure({ invalidTrips: [{ reservationId: 'res-9', errors: [] }] }), 'Preflight blocked 1 trip(s). res-9: Incomplete TLC record.'],
    ['no identity', failure({ invalidTrips: [{}] }), 'Preflight blocked 1 trip(s). First trip: Incomplete TLC record.'],
    ['missing with a message', failure({ message: 'The company has no TLC base licence.', missing: ['baseLicenseNumber', 'timeZone'] }),
      'The company has no TLC base licence. Missing: baseLicenseNumber, timeZone.'],
    ['missing without a message', failure({ missing: ['baseLicenseNumber'] }), 'Fallback. Missing: baseLicenseNumber.'],
    ['body message', failure({ message: 'Range too long.' }, 'other'), 'Range too long.'],
    ['error message', new Error('Network down'), 'Network down'],
    ['nothing', {}, 'Fallback.'],
  ])('%s', (_name, error, text) => {
    expect(preflightMessage(error, 'Fallback.')).toBe(text);
  });
});

describe('handoff form', () => {
  it('sends the base licence trimmed and upper-cased, at most six characters', () => {
    expect(baseLicence(' b12345 ')).toBe('B12345');
    expect(prepareBody({ ...emptyForm(), baseLicenseNumber: 'b12345' }, 'trip_records', 1, 2)).toEqual({
      from: 1, to: 2, baseLicenseNumber: 'B12345', affirmationType: 'trip_records', noVehiclesDispatchedAcrossAllSystemsConfirmed: false,
    });
  });

  it.each([
    ['', false, false], ['B12345', false, false], ['', true, false], ['  ', true, false], ['B12345', true, true],
  ])('no-vehicles needs a licence (%j) and the confirmation (%j)', (licence, confirmed, enabled) => {
    expect(canPrepareNoVehicles({ ...emptyForm(), baseLicenseNumber: licence, noVehiclesDispatchedAcrossAllSystemsConfirmed: confirmed })).toBe(enabled);
  });

  it('records only a prepared submission with every member filled, trimmed and cut to the limits', () => {
    const form = { ...emptyForm(), submitterName: ` ${'n'.repeat(250)} `, confirmationReference: ' REF-1 ', uploadedByAuthorizedSubmitter: true, affirmationCompletedInTlcUp: true };
    expect(canRecordHandoff({ id: 's', submissionStatus: 'prepared' }, form)).toBe(true);
    expect(canRecordHandoff({ id: 's', submissionStatus: 'handoff_recorded' }, form)).toBe(false);
    expect(canRecordHandoff({ id: 's', submissionStatus: 'prepared' }, { ...form, affirmationCompletedInTlcUp: false })).toBe(false);
    expect(canRecordHandoff({ id: 's', submissionStatus: 'prepared' }, { ...form, confirmationReference: '  ' })).toBe(false);
    const body = handoffBody(form);
    expect([String(body.submitterName).length, body.confirmationReference, body.submissionMethod]).toEqual([200, 'REF-1', 'tlc_up']);
  });

  it('humanises values and labels submissions', () => {
    expect([humanise('no_vehicles_dispatched'), humanise('handoff_recorded'), humanise(''), humanise(undefined)])
      .toEqual(['No Vehicles Dispatched', 'Handoff Recorded', 'Unknown', 'Unknown']);
    expect(submissionLabel({ id: 'a', baseLicenseNumber: 'B12345', period: { fromDate: '2026-03-01', toDate: '2026-03-31' } }))
      .toBe('B12345 · 2026-03-01 to 2026-03-31');
    expect(submissionLabel({ id: 'a', baseLicenseNumber: 'B12345' })).toBe('B12345 · Unknown period');
    expect(withSubmission([{ id: 'a' }, { id: 'b' }], { id: 'b', submissionStatus: 'prepared' }).map((s) => s.id)).toEqual(['b', 'a']);
  });
});
