import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { normalizeFare, readStoredFare } from './fare';
import { manualTotals, storedManualTaxes, type ManualRateRow } from './manual';
import { pricingIssueText, quoteBlocker, quoteDetails, quoteRows, regenerateQuoteRows } from './quote';
import { fareFromResponse, rateRequestRecord } from './rate-request';
import { calculationSignature, type SignatureInputs } from './signature';
import { rateTableRows, type RateRow } from './rate-table';
import ReservationRateTable from './ReservationRateTable.vue';
import ReservationRatesSection from './ReservationRatesSection.vue';

const rows: ManualRateRow[] = [
  { reference: 'Transfer', units: 2, unitPrice: 50, taxable: true },
  { reference: 'Parking', units: 1, unitPrice: 20, taxable: false },
];
const manualTaxes = { saleTax: { enabled: true, value: 10 }, creditCardFee: { enabled: true, value: 3 } };
const shown = (table: RateRow[]) => table.map((r) => [r.kind, r.reference, Math.round((r.taxable + r.nonTaxable) * 100) / 100]);

describe('manual pricing', () => {
  it('totals 133.90 and groups its table with the bases', () => {
    const totals = manualTotals(rows, 10, 3);
    expect(totals.subtotal).toBe(120);
    expect(totals.tax).toBe(10);
    expect(totals.fee).toBeCloseTo(3.9, 10);
    expect(totals.total).toBeCloseTo(133.9, 10);
    expect(shown(rateTableRows({ autoRate: false, manualRates: rows, manualTaxes, paid: 50, balance: 83.9 }))).toEqual([
      ['heading', 'Taxable items', 0],
      ['item', 'Transfer', 100],
      ['subtotal', 'Taxable subtotal (sales tax base)', 100],
      ['item', 'Sale tax', 10],
      ['heading', 'Non-taxable items', 0],
      ['item', 'Parking', 20],
      ['subtotal', 'Subtotal for credit-card fee', 130],
      ['item', 'Credit card fee', 3.9],
      ['total', 'Total', 133.9],
      ['total', 'Net paid', 50],
      ['total', 'Balance', 83.9],
    ]);
  });

  it('stores the profile percentage when the form has 0, disabled only at 0', () => {
    expect(storedManualTaxes({ saleTax: 0, creditCardFee: '2.5' }, { saleTax: 8.875, creditCardFee: 3.5 })).toEqual({
      saleTax: { value: 8.875, enabled: true },
      creditCardFee: { value: 2.5, enabled: true },
    });
    expect(storedManualTaxes({ saleTax: 0, creditCardFee: 0 }, {}).saleTax).toEqual({ value: 0, enabled: false });
  });
});

describe('calculated fare table', () => {
  const spread = [
    { base: true, hourly: false, rate: 95, distanceQty: 10 },
    { base: false, hourly: false, rate: 52.5, distanceQty: 15, ratePerDistanceUnit: 3.5 },
  ];

  it('shows only the flat-rate ride item, not the spread', () => {
    const fare = { price: 155, activeFlatRate: { name: 'JFK to Manhattan', price: 155 }, rateSpread: spread, rates: { base: { includedMiles: 10 } } };
    const refs = rateTableRows({ rateData: fare, companyProfile: { saleTax: 0, creditCardFee: 0 } }).filter((r) => r.kind === 'item').map((r) => r.reference);
    expect(refs).toEqual(['JFK to Manhattan (Flat rate)', 'Sale tax', 'Credit card fee']);
  });

  it('groups platform fees, the fund and the tip; stored bases win over the items\' sums', () => {
    const fare = {
      price: 143.69, distanceUnit: 'Miles', rateSpread: spread, rates: { base: { price: 95, includedMiles: 10 } },
      taxes: [
        { id: 'system:jfk-airport-fee', name: 'JFK Airport Port Authority Fee', type: 'fixed', value: 3.5, taxable: false, systemDefault: true },
        { id: 'system:black-car-fund', name: 'Black Car Fund', type: 'percentage', percentageType: 'total', value: 2.25, taxable: false },
      ],
      tip: 5,
      subtotals: {
        saleTaxBase: 147.5, afterSaleTaxUnit: 13.09, creditCardFeeBase: 164.09, creditCardFeeUnitNoTaxable: 0, creditCardFeeUnitTaxable: 0,
        blackCarFundBase: 147.5, blackCarFundAmount: 3.32, priceTotalNoTaxes: 147.5,
        onTotalTaxList: [{ id: 't-total', name: 'Workers comp', type: 'percentage', percentageType: 'total', value: 2, taxable: false },
          { id: 'system:black-car-fund', displayName: 'Black Car Fund', type: 'percentage', percentageType: 'total', value: 2.25, taxable: false }],
      },
    };
    expect(shown(rateTableRows({ rateData: fare, companyProfile: { saleTax: 8.875, creditCardFee: 0 } }))).toEqual([
      ['heading', 'Taxable items', 0],
      ['item', 'Base rate (first 10)', 95],
      ['item', 'Miles', 52.5],
      ['subtotal', 'Taxable subtotal (sales tax base)', 147.5],
      ['item', 'Sale tax', 13.09],
      ['heading', 'Non-taxable items', 0],
      ['item', 'JFK Airport Port Authority Fee', 3.5],
      ['item', 'Workers comp', 2.95],
      ['subtotal', 'Subtotal for credit-card fee', 164.09],
      ['item', 'Credit card fee', 0],
      ['subtotal', 'Subtotal before Black Car Fund', 147.5],
      ['item', 'Black Car Fund', 3.32],
      ['item', 'Tip', 5],
      ['total', 'Total', 143.69],
    ]);
  });

  it('renders headings, formatted amounts and "—" for empty cells', () => {
    const wrapper = mount(ReservationRateTable, { props: { autoRate: false, manualRates: rows, manualTaxes, currency: 'CAD', total: 1234.5 } });
    expect(wrapper.find('thead').text()).toContain('CAD cost per unit');
    const cells = wrapper.findAll('tbody tr').map((tr) => tr.text());
    expect(cells[0]).toBe('Taxable items');
    expect(cells.at(-1)).toContain('1,234.50');
    expect(cells.find((c) => c.startsWith('Taxable subtotal'))).toContain('—');
  });
});

describe('fare normaliser and stored fare', () => {
  it('fills every default from a bare total and the vehicle sheet', () => {
    const fare = normalizeFare({ fare: { roundedPrice: '88.5' } }, { calculationSignature: 'sig', vehicleRates: { minimumRate: 40, extras: { childSeat: { price: 15 } } } });
    expect(fare).toMatchObject({
      price: 88.5, roundedPrice: 88.5, rateSpread: [], taxes: [], activeFlatRate: null, miniumRate: 0, calculationSignature: 'sig',
      extras: { childSeat: false, accessible: false, meetAndGreet: false, petFriendly: false },
      rates: { miniumRate: 40, base: { price: 0, includedMiles: 0 }, distance: [], hourlyEnabled: false, stop: 0,
        extras: { childSeat: { enabled: false, price: 15 }, petFriendly: { enabled: false, price: 0 } } },
      subtotals: { afterRideDetails: 88.5, lastTaxable: 88.5, lastNoTaxable: 0, appliedOnBase: false, onBaseTaxList: [] },
    });
    expect(normalizeFare('nope')).toBeNull();
    expect(normalizeFare({ price: 'x' })?.price).toBe(0);
  });

  it.each([
    ['manual price has none', { autoRate: false, ratesPack: { price: 10 } }, null],
    ['priced pack entry first', { ratesPack: [{ fare: { price: 0 } }, { fare: { price: 70 } }], rateData: { price: 90 } }, 70],
    ['rate data when the pack has no price', { ratesPack: [{ price: 0 }], rateData: { price: 90 } }, 90],
    ['the pack itself when nothing is priced', { ratesPack: { price: 0 } }, 0],
  ])('%s', (_name, record, price) => {
    expect(readStoredFare(record)?.price ?? null).toBe(price);
  });
});

describe('rate request', () => {
  it('fills missing rule lists from the stored reservation', () => {
    const stored = { ratesPack: [{ fare: { enabledTaxes: [] } }, { fare: { enabledTaxes: [{ id: 't1' }] } }], rateData: { taxes: [] } };
    const record = rateRequestRecord({ id: 'r1' }, { price: 10, validOverrides: [{ id: 'o1' }], enabledTaxes: [] }, stored);
    expect(record.rateData).toMatchObject({ price: 10, validOverrides: [{ id: 'o1' }], enabledTaxes: [{ id: 't1' }], taxes: [] });
    expect(record.ratesPack).toBe(record.rateData);
    expect(rateRequestRecord({ id: 'r1' }, null, null).rateData).toBeNull();
  });

  it('picks the chosen vehicle, and fails with the fixed messages', () => {
    const answer = { data: { ratesPack: [{ vehicle: { id: 'a' }, fare: { price: 1 } }, { vehicleTypeId: 'b', fare: { price: 2 } }] } };
    expect(fareFromResponse(answer, 'b', 's', {}).price).toBe(2);
    expect(fareFromResponse(answer, 'zzz', 's', {}).price).toBe(1);
    expect(() => fareFromResponse({ ratesPack: [{ vehicleTypeId: 'b' }] }, 'b', 's', {})).toThrow('No calculated rate is available for this trip.');
    expect(() => fareFromResponse([{ vehicleTypeId: 'b', fare: 7 }], 'b', 's', {})).toThrow('The calculated rate has an invalid format.');
  });
});

describe('signature', () => {
  const inputs = (): SignatureInputs => ({
    companyProfileId: 'cp', jobTypeId: 'jt', vehicleTypeId: 'vt', day: 1700000000, hourly: false, duration: 180, routeMiles: '12.5',
    pu: { selected: { reference: 'p1' }, typed: 'A' }, do: { typed: 'B' }, passengers: '2', luggage: null, extras: { childSeat: true },
    addOns: [{ id: 'w', qty: 2 }], promoCodes: ['welcome', 'ABC', 'WELCOME'],
    stops: [{ typed: 'Stop 1', waitingTime: 10 }, { typed: '  ' }],
  });

  it('orders its fields and normalises codes and stops', () => {
    expect(JSON.parse(calculationSignature(inputs()))).toEqual({
      companyProfile: 'cp', jobType: 'jt', vehicleType: 'vt', day: 1700000000, time: null, minutesQty: null, miles: 12.5,
      pu: 'p1', do: 'B', passengers: 2, luggage: null,
      extras: { petFriendly: false, meetAndGreet: false, childSeat: true, accessible: false },
      addOns: [{ id: 'w', qty: 2 }], promoCodes: ['ABC', 'WELCOME'], waypoints: [{ ref: null, addr: 'Stop 1', waitingTime: 10 }],
    });
  });

  it('changes with a stop waiting time only', () => {
    const other = inputs();
    other.stops[0].waitingTime = 15;
    expect(calculationSignature(other)).not.toBe(calculationSignature(inputs()));
  });
});

describe('quote rows', () => {
  const base = {
    jobTypeName: 'Transfer', vehicleName: 'Limo', distanceMeters: 16093.44, distanceUnit: 'mi', hourly: false, durationMinutes: null,
    stops: [{ address: 'Stop A', waitingTime: 10 }, { address: '' }, { address: 'Stop B' }],
    addOns: [{ id: 'w', name: 'Water', qty: 2 }, { name: 'Flowers', qty: 0 }], extras: { childSeat: true, petFriendly: true },
  };

  it('generates the requested rows in order', () => {
    expect(quoteRows(base).map((r) => [r.reference, r.units, r.requestedKey])).toEqual([
      ['Transfer - Limo', 1, 'ride'],
      ['Requested miles', 10, 'distance'],
      ['Stop A (10 min wait)', 1, 'stop-0'],
      ['Stop B', 1, 'stop-1'],
      ['Water', 2, 'addon-w'],
      ['Child seat', 1, 'extra-childSeat'],
      ['Pet friendly', 1, 'extra-petFriendly'],
    ]);
  });

  it('keeps a filled price through regeneration, and hand rows after', () => {
    const first = quoteRows(base);
    first[1] = { ...first[1], unitPrice: 4.5, taxable: true };
    const previous = [...first, { reference: 'Tolls', units: 1, unitPrice: 12, taxable: false }];
    const regenerated = regenerateQuoteRows(previous, quoteRows({ ...base, distanceMeters: 32186.88 }));
    expect(regenerated[1]).toMatchObject({ reference: 'Requested miles', units: 20, unitPrice: 4.5, taxable: true, requestedKey: 'distance' });
    expect(regenerated.at(-1)).toMatchObject({ reference: 'Tolls', unitPrice: 12 });
  });

  it.each([
    ['no valid e-mail', { clientEmail: 'nobody', autoRate: false, fareTotal: null, rows }, 'Select a client with a valid email before sending the quote.'],
    ['automatic without a fare', { clientEmail: 'a@b.co', autoRate: true, fareTotal: 0, rows: [] }, 'Complete the calculated rate before sending the quote.'],
    ['a unit price missing', { clientEmail: 'a@b.co', autoRate: false, fareTotal: null, rows: [{ ...rows[0], unitPrice: '' }] }, 'Fill every generated unit price before sending the quote.'],
    ['ready', { clientEmail: 'a@b.co', autoRate: false, fareTotal: null, rows }, null],
  ])('readiness: %s', (_name, input, message) => {
    expect(quoteBlocker(input)).toBe(message);
  });
});

describe('rates section', () => {
  it('lists the quote details without empty values', () => {
    expect(quoteDetails({
      jobTypeName: 'Transfer', vehicleName: 'Limo', serviceTypeName: null, pickup: 'JFK', dropoff: '', passengers: 1, luggage: 2,
      distanceMeters: 1000, distanceUnit: 'km', hourly: false, durationMinutes: 90,
      stops: [{ address: 'A', waitingTime: 5 }, { address: '' }], addOns: [{ name: 'Water', qty: 2 }], extras: { meetAndGreet: true },
    })).toEqual([
      { label: 'Vehicle', value: 'Limo' },
      { label: 'Pickup', value: 'JFK' },
      { label: 'Passengers', value: '1 passenger, 2 bags' },
      { label: 'Kilometers', value: '1.00' },
      { label: 'Stops', value: 'A (5 min wait) | Stop 2' },
      { label: 'Add-ons', value: 'Water x 2' },
      { label: 'Extras', value: 'Meet & greet' },
    ]);
    expect(pricingIssueText(['Choose a vehicle.', 'Pick a date.'])).toBe('Choose a vehicle. · 2 pricing issues total');
    expect(pricingIssueText(['Choose a vehicle.'])).toBe('Choose a vehicle.');
  });

  it('adds an empty row when switching to manual, and shows the manual total', async () => {
    const wrapper = mount(ReservationRatesSection, { props: { autoRate: true, manualRates: [] } });
    expect(wrapper.text()).toContain('Complete the required trip fields to calculate the rate.');
    await wrapper.findAll('button').find((b) => b.text() === 'Manual rate')!.trigger('click');
    expect(wrapper.emitted('update:autoRate')).toEqual([[false]]);
    expect(wrapper.emitted('update:manualRates')![0][0]).toEqual([{ reference: '', units: '', unitPrice: '', taxable: false }]);
    await wrapper.setProps({ autoRate: false, manualRates: rows, saleTax: 10, creditCardFee: 3 });
    expect(wrapper.text()).toContain('Manual total 133.90 USD');
  });
});
