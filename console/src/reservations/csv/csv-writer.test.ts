import { describe, expect, it } from 'vitest';
import { csvFileName, csvMoney, csvText, guardFormula, reservationsCsv } from './csv-writer';

const statusNames: Record<string, string> = { confirmed: 'Confirmed' };
const statusName = (id: unknown) => statusNames[String(id)] ?? 'Unknown';

const ava = {
  id: 'res-1', readableId: 1042, day: Date.UTC(2024, 5, 5, 13, 0) / 1000, reservationStatus: 'confirmed',
  pu: { formatted_address: 'JFK Terminal 4' }, do: { formatted_address: '350 5th Ave, New York' },
  passengers: [{ name: 'Ava "AJ" Lee' }], rateData: { price: 1234.5 },
};
const legacy = { id: 'res-2', locations: { pu: 'LGA' }, reservationStatus: 'gone', fare: 80, currency: 'CAD' };

describe('reservations CSV', () => {
  const text = reservationsCsv([ava, legacy], statusName);

  it('has a byte-order mark, a header and one line per row, CR LF between and none after', () => {
    expect(text.startsWith('\uFEFF"Reservation","Pickup date","Pickup","Drop-off","Passenger","Status","Total"\r\n')).toBe(true);
    expect(text.split('\r\n')).toHaveLength(3);
    expect(text.endsWith('\r\n')).toBe(false);
    expect(text.replace(/\r\n/g, '')).not.toMatch(/[\r\n]/);
  });

  it('quotes every field and doubles inner quotes', () => {
    const [, first, second] = text.split('\r\n');
    expect(first).toMatch(/^"1042","[^"]+","JFK Terminal 4","350 5th Ave, New York","Ava ""AJ"" Lee","Confirmed","\$1,234\.50"$/);
    expect(second).toBe('"res-2","Date unavailable","LGA","","Passenger not specified","Unknown","CA$80.00"');
  });

  it('writes the pickup in medium date and short time of the machine', () => {
    const expected = new Intl.DateTimeFormat('en-US', { dateStyle: 'medium', timeStyle: 'short' }).format(new Date(ava.day * 1000));
    expect(text.split('\r\n')[1].split('","')[1]).toBe(expected);
  });

  it('writes a total without a valid currency as the code and two decimals, and none as a dash', () => {
    expect(csvMoney(12.5, 'EURO')).toBe('EURO 12.50');
    expect(csvMoney(12.5, 'EUR')).toBe('€12.50');
    const row = reservationsCsv([{ id: 'x', companyProfile: { currency: 'XX1' }, generatedPrice: 3 }, { id: 'y' }], statusName).split('\r\n');
    expect(row[1].endsWith(',"XX1 3.00"')).toBe(true);
    expect(row[2].endsWith(',"—"')).toBe(true);
  });
});

describe('formula guard', () => {
  it.each([
    ['=HYPERLINK("http://x")', '\'=HYPERLINK("http://x")'],
    ['+1 555', "'+1 555"],
    ['-2+3', "'-2+3"],
    ['@SUM(A1)', "'@SUM(A1)"],
    ['\tcmd', "'\tcmd"],
    ['\rcmd', "'\rcmd"],
    ['Ava = Lee', 'Ava = Lee'],
    ['', ''],
  ])('%j becomes %j', (value, guarded) => {
    expect(guardFormula(value)).toBe(guarded);
  });

  it('guards the text columns of data rows, not the number, the date, the total or the header', () => {
    const text = csvText([
      ['=Reservation', 'Pickup date', 'Pickup', 'Drop-off', 'Passenger', 'Status', 'Total'],
      ['-5', '=date', '=pu', '+do', '@who', '-status', '-$5.00'],
    ]);
    expect(text.split('\r\n')[0]).toBe('\uFEFF"=Reservation","Pickup date","Pickup","Drop-off","Passenger","Status","Total"');
    expect(text.split('\r\n')[1]).toBe('"-5","=date","\'=pu","\'+do","\'@who","\'-status","-$5.00"');
  });

  it('guards a passenger name typed as a formula in a real row', () => {
    const text = reservationsCsv([{ id: 'r', passenger: { name: '=cmd|"/c calc"!A1' } }], statusName);
    expect(text.split('\r\n')[1]).toContain('"\'=cmd|""/c calc""!A1"');
  });
});

describe('file name', () => {
  it.each([
    [new Date(2024, 0, 5, 23, 59), 'tessaro-reservations-2024-01-05.csv'],
    [new Date(2024, 11, 31, 0, 0), 'tessaro-reservations-2024-12-31.csv'],
  ])('on %s it is %s', (today, name) => {
    expect(csvFileName(today)).toBe(name);
  });
});
