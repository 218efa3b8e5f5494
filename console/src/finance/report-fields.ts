/**
 * The report field catalogue: the reservation's document fields and the derived report fields, with the
 * derivations behind them. A later definition of a path replaces an earlier one.
 */
import { DateTime } from 'luxon';
import { deriveTlcRow, dispatchingBaseNumber, tlcColumns, tlcDriverLicenseNumber, tlcVehiclePlate } from './tlc-fields';
import { isBlank, isMap, mapOf, numberIn, resolveReservationTimezone, walkPath, type Data, type ReportContext } from './report-values';

export type FieldType = 'string' | 'number' | 'boolean' | 'date';
export type ParseWith = 'timezone-day' | 'iso-datetime' | 'unix-milliseconds' | 'calendar-date'
  | 'reservation-status' | 'driver-status' | 'trip-status' | 'payment-status';

export interface FieldDefinition {
  path: string;
  label: string;
  type: FieldType;
  collection: boolean;
  derived: boolean;
  fillable: boolean;
  parseWith: ParseWith | null;
  category: string;
  derive?: (reservation: Data, context: ReportContext) => unknown;
}

export interface Column { path: string; label: string }

type Derive = NonNullable<FieldDefinition['derive']>;

// ---------------------------------------------------------------- supporting operations

const textOf = (value: unknown): string => (isBlank(value) ? '' : String(value).trim());
const joined = (...parts: unknown[]): string => parts.map(textOf).filter((part) => part !== '').join(' ');
const orNull = (value: string): string | null => (value === '' ? null : value);

/** The first item of a list path, else the path value. */
export function safeGet(reservation: unknown, path: string): unknown {
  const value = walkPath(reservation, path);
  return Array.isArray(value) ? (value[0] ?? null) : value;
}

export function getClientLabel(reservation: Data): string | null {
  const client = reservation.client;
  if (isMap(client)) {
    if (client.type === 'corporate') return orNull(textOf(client.name) || textOf(client.companyName) || textOf(client.email) || textOf(client.id));
    const label = joined(client.name, client.firstName, client.lastName);
    if (label) return label;
  }
  const passengers = Array.isArray(reservation.passengers) ? reservation.passengers.filter(isMap) : [];
  const passenger = passengers.find((item) => item.default) ?? passengers[0];
  if (!passenger) return null;
  return orNull(joined(passenger.name, passenger.firstName, passenger.lastName) || textOf(passenger.email) || textOf(passenger.phone));
}

export function getStatusLabel(id: unknown, type: string, context: ReportContext): string | null {
  if (isBlank(id)) return null;
  const key = String(id);
  return context.statusMaps?.[type]?.[key] ?? context.statusMap?.[key] ?? key;
}

export function getUserLikeLabel(value: unknown): string | null {
  if (isBlank(value)) return null;
  if (!isMap(value)) return String(value);
  return orNull(textOf(value.displayName) || joined(value.name, value.firstName, value.lastName) || textOf(value.email)
    || textOf(value.phone) || textOf(value.id));
}

export function getReservationPrice(reservation: Data): number | null {
  for (const value of [reservation.generatedPrice, reservation.price, mapOf(reservation.ratesPack).roundedPrice, mapOf(reservation.ratesPack).price]) {
    const parsed = isBlank(value) ? Number.NaN : Number(value);
    if (Number.isFinite(parsed)) return parsed;
  }
  return null;
}

export function getTotalPaid(reservation: Data): number | null {
  const transactions = Array.isArray(reservation.transactions) ? reservation.transactions.filter(isMap) : [];
  const sum = transactions
    .filter((t) => String(t.status ?? '').toUpperCase() === 'SUCCESS')
    .reduce((total, t) => total + (Number.isFinite(Number(t.amount)) && !isBlank(t.amount) ? Number(t.amount) : 0), 0);
  return sum > 0 ? sum : null;
}

function transactionsOf(reservation: Data): Data[] {
  const filled = (t: unknown): t is Data => isMap(t) && Object.keys(t).length > 0;
  if (Array.isArray(reservation.transactions)) return reservation.transactions.filter(filled);
  return filled(reservation.transaction) ? [reservation.transaction] : [];
}

const cardWords = ['stripe', 'paypal', 'paypal payflow pro', 'credit-card', 'credit card', 'card'];
export function paymentMethodLabel(transaction: Data): string | null {
  const raw = textOf(transaction.type) || textOf(transaction.paymentMethod);
  if (!raw) return null;
  const key = raw.toLowerCase();
  if (cardWords.includes(key)) return 'Credit card';
  const named: Record<string, string> = { cash: 'Cash', check: 'Check', invoice: 'Invoice' };
  if (named[key]) return named[key];
  return key.split(/[\s_-]+/).filter(Boolean).map((word) => word[0].toUpperCase() + word.slice(1)).join(' ');
}

function transactionId(transaction: Data): string | null {
  const own = textOf(transaction.transactionId) || textOf(transaction.id);
  if (own) return own;
  let callback: unknown = transaction.callback;
  if (typeof callback === 'string') {
    try { callback = JSON.parse(callback); } catch { callback = {}; }
  }
  const c = mapOf(callback);
  return orNull(textOf(c.transactionId) || textOf(c.id) || textOf(c.PNREF) || textOf(c.payment_intent));
}

function transactionTime(transaction: Data): number {
  const value = transaction.datetime;
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && /^\d+$/.test(value)) return Number(value);
  if (isMap(value) && typeof value.toMillis === 'function') return (value.toMillis as () => number)();
  if (isMap(value) && typeof value.seconds === 'number') return value.seconds * 1000;
  return 0;
}

function latestPaymentMethod(reservation: Data): string | null {
  let best: { at: number; label: string } | null = null;
  for (const transaction of transactionsOf(reservation)) {
    const label = paymentMethodLabel(transaction);
    if (!label) continue;
    const at = transactionTime(transaction);
    if (!best || at > best.at) best = { at, label };
  }
  return best?.label ?? null;
}

/** Sum of the fee amounts whose names match; null when none matched. */
export function feeSum(reservation: Data, pattern: RegExp): number | null {
  const pack = mapOf(reservation.ratesPack);
  const subtotals = mapOf(pack.subtotals);
  const lists = [pack.validOverrides, pack.taxes, pack.enabledTaxes, subtotals.onBaseTaxList];
  const seen = new Set<string>();
  let sum: number | null = null;
  lists.forEach((list) => {
    if (!Array.isArray(list)) return;
    list.forEach((item, index) => {
      if (!isMap(item)) return;
      const key = textOf(item.id) ? `id:${textOf(item.id)}` : `name:${textOf(item.name) || 'item'}:${index}`;
      if (seen.has(key)) return;
      seen.add(key);
      if (!pattern.test(textOf(item.name))) return;
      const amount = feeAmount(item, subtotals);
      if (amount !== null) sum = (sum ?? 0) + amount;
    });
  });
  return sum;
}

function feeAmount(item: Data, subtotals: Data): number | null {
  const unit = numberIn(item.unitValue);
  if (unit !== null) return unit;
  const value = numberIn(item.value);
  if (item.type === 'fixed') return value;
  if (item.type === 'percentage') {
    const firstNonZero = (...keys: string[]) => keys.map((key) => numberIn(subtotals[key])).find((n) => n !== null && n !== 0) ?? null;
    const base = item.percentageType === 'base' ? numberIn(subtotals.afterRideDetails)
      : item.percentageType === 'total' ? firstNonZero('afterAddonsTaxable', 'afterFixedTaxesTaxable', 'afterRideDetails')
        : firstNonZero('afterRideDetails', 'afterAddonsTaxable');
    return base === null || value === null ? null : (value / 100) * base;
  }
  return value;
}

function flightText(reservation: Data): string | null {
  const codes = [reservation.flightIcao, reservation.flightIata].map(textOf).filter(Boolean).join(' / ');
  return orNull(`${codes} ${textOf(reservation.flightNumber)}`.trim());
}

function airportText(reservation: Data, side: 'origin' | 'destination'): string | null {
  const pack = mapOf(reservation.flightPack);
  const schedule = mapOf(mapOf(pack.schedule)[side]);
  const airport = mapOf(pack[side === 'origin' ? 'originAirport' : 'destinationAirport']);
  const parts = [
    [schedule.code_icao, schedule.code_iata].map(textOf).filter(Boolean).join(' / '),
    textOf(airport.name),
    [airport.city, airport.country].map(textOf).filter(Boolean).join(' / '),
  ].filter(Boolean);
  return orNull(parts.join(' - '));
}

function offerName(offer: Data): string | null {
  const general = mapOf(offer.general);
  if (textOf(general.name)) return joined(general.name, textOf(general.lastname) || general.lastName);
  return orNull(joined(offer.firstName, offer.lastName) || textOf(offer.name) || textOf(general.displayName) || textOf(offer.email));
}

const offerOf = (reservation: Data): Data => mapOf(reservation.reportAssignedOffer);
const fromOffer = (path: string): Derive => (reservation) => {
  const value = safeGet(offerOf(reservation), path);
  return isBlank(value) ? null : value;
};
const numberAt = (path: string, transform: (n: number) => number = (n) => n): Derive => (reservation) => {
  const value = numberIn(safeGet(reservation, path));
  return value === null ? null : transform(value);
};
const extraPrice = (extra: string): Derive => (reservation) =>
  mapOf(mapOf(reservation.ratesPack).extras)[extra] ? numberIn(safeGet(reservation, `ratesPack.rates.extras.${extra}.price`)) : null;

function scheduled(format: string): Derive {
  return (reservation, context) => {
    const day = Number(reservation.day);
    if (isBlank(reservation.day) || !Number.isFinite(day)) return null;
    return DateTime.fromSeconds(Math.trunc(day), { zone: resolveReservationTimezone(reservation, context) }).toFormat(format);
  };
}

const derivations: Partial<Record<string, Derive>> = {
  'report.flight': flightText,
  'report.originAirport': (r) => airportText(r, 'origin'),
  'report.destinationAirport': (r) => airportText(r, 'destination'),
  'report.assignedOfferName': (r) => (isMap(r.reportAssignedOffer) ? offerName(offerOf(r)) : null),
  'report.assignedOfferEmail': fromOffer('email'),
  'report.assignedOfferRole': (r) => orNull(joined(offerOf(r).subrole, offerOf(r).role)),
  'report.assignedOfferPhone': (r) => {
    const phones = offerOf(r).phones;
    const first = Array.isArray(phones) ? phones.map(textOf).find(Boolean) : textOf(phones);
    return orNull(first || textOf(offerOf(r).phone));
  },
  'report.assignedOfferVehiclePlate': (r) => orNull(tlcVehiclePlate(r)),
  'report.assignedOfferDmvNumber': fromOffer('dmv.number'),
  'report.assignedOfferDmvExpiration': fromOffer('dmv.expiration'),
  'report.assignedOfferTlcNumber': (r) => orNull(tlcDriverLicenseNumber(r)),
  'report.assignedOfferTlcHolder': (r) => (isMap(offerOf(r).tlc) ? orNull(textOf(safeGet(offerOf(r), 'tlc.check.name'))) ?? offerName(offerOf(r)) : null),
  'report.assignedOfferTlcType': fromOffer('tlc.check.type'),
  'report.assignedOfferTlcExpiration': (r) => (isMap(offerOf(r).tlc)
    ? fromOffer('tlc.check.expiration_date')(r, {}) ?? fromOffer('tlc.expiration')(r, {}) : null),
  'report.assignedOfferTlcWheelchairTrained': (r) => {
    const check = mapOf(offerOf(r).tlc).check;
    return isMap(check) ? Boolean(check.wheelchair_accessible_trained) : null;
  },
  'report.rateStopsCount': (r) => {
    const stops = mapOf(r.ratesPack).stops;
    return Array.isArray(stops) && stops.length > 0 ? stops.length : null;
  },
  'report.rateStopUnitPrice': numberAt('ratesPack.rates.stop'),
  'report.rateStopsAmount': numberAt('ratesPack.subtotals.stops'),
  'report.rateWaitingTimeMinutes': numberAt('ratesPack.subtotals.waitingTimeMinutesTotal'),
  'report.rateWaitingTimeAmount': numberAt('ratesPack.subtotals.waitingTimePriceTotal'),
  'report.rateWaitingTimeUnitPrice': numberAt('ratesPack.rates.waitingTime', (n) => n / 60),
  'report.accessibleExtraPrice': extraPrice('accessible'),
  'report.childSeatExtraPrice': extraPrice('childSeat'),
  'report.meetAndGreetExtraPrice': extraPrice('meetAndGreet'),
  'report.petFriendlyExtraPrice': extraPrice('petFriendly'),
  'report.saleTaxPercent': numberAt('companyProfile.saleTax'),
  'report.creditCardFeePercent': numberAt('companyProfile.creditCardFee'),
  'report.saleTaxAmount': numberAt('ratesPack.subtotals.afterSaleTaxUnit'),
  'report.creditCardFeeNoTaxableAmount': numberAt('ratesPack.subtotals.creditCardFeeUnitNoTaxable'),
  'report.creditCardFeeTaxableAmount': numberAt('ratesPack.subtotals.creditCardFeeUnitTaxable'),
  'report.latestPaymentMethod': latestPaymentMethod,
  'report.tlcTripType': () => 'No compartido',
  'report.sharedRideFlag': () => 'N',
  'report.dispatchingBaseNumber': (r) => orNull(dispatchingBaseNumber(r)),
  'report.airportFare': (r) => feeSum(r, /airport|jfk|lga|ewr|port authority/i),
  'report.congestionFee': (r) => feeSum(r, /congest/i),
  'transactions[].paymentMethod': (r) => transactionsOf(r).map(paymentMethodLabel),
  'report.transactionIds': (r) => transactionsOf(r).map(transactionId),
};

// ---------------------------------------------------------------- the document field catalogue

/** "path|label|flags": flags are a type, `list`, and a formatting, in any order. */
const documentFieldRows: Record<string, string[]> = {
  schedule: ['date|Created at|date iso-datetime', 'readableId|Reservation #|number', 'id|Reservation UID', 'day|Scheduled day|date timezone-day', 'time|Scheduled time'],
  client: ['client.email|Client email', 'client.lastName|Client last name', 'client.name|Client name', 'client.phone|Client phone', 'client.type|Client type'],
  company: ['companyProfile.name|Company profile', 'companyProfile.timeZone|Company timezone', 'report.dispatchingBaseNumber|Dispatching base number'],
  dispatchment: [
    'report.assignedOfferDmvExpiration|Assigned offer DMV expiration|date calendar-date', 'report.assignedOfferDmvNumber|Assigned offer DMV number',
    'report.assignedOfferEmail|Assigned offer email', 'report.assignedOfferName|Assigned offer name', 'report.assignedOfferPhone|Assigned offer phone',
    'report.assignedOfferRole|Assigned offer role', 'report.assignedOfferTlcExpiration|Assigned offer TLC expiration|date calendar-date',
    'report.assignedOfferTlcHolder|Assigned offer TLC holder', 'report.assignedOfferTlcNumber|Assigned offer TLC number',
    'report.assignedOfferTlcType|Assigned offer TLC type', 'report.assignedOfferTlcWheelchairTrained|Assigned offer TLC wheelchair trained|boolean',
    'report.assignedOfferVehiclePlate|Assigned offer vehicle plate',
  ],
  flight: ['report.flight|Flight', 'flightAirline|Flight airline', 'flightIata|Flight IATA', 'flightIcao|Flight ICAO', 'flightNumber|Flight number|number'],
  route: ['do.formatted_address|Dropoff address', 'pu.formatted_address|Pickup address'],
  service: ['jobType.name|Job type', 'jobType.jobTypeConstName|Job type const', 'report.sharedRideFlag|Shared ride flag', 'report.tlcTripType|Trip type',
    'vehicleType.description|Vehicle description', 'vehicleType.type|Vehicle type'],
  status: ['driverStatus|Driver status ID', 'paymentStatus|Payment status ID', 'reservationStatus|Reservation status ID', 'tripStatus|Trip status ID'],
  pricing: ['miles|Miles|number', 'ratesPack.price|Raw price|number', 'ratesPack.roundedPrice|Rounded price|number', 'transactions[].amount|Transaction amounts|number list'],
  rates: [
    'report.accessibleExtraPrice|Accessible extra price|number', 'ratesPack.addons[].name|Add-ons: name|list', 'ratesPack.addons[].qty|Add-ons: quantity|number list',
    'ratesPack.addons[].price|Add-ons: unit price|number list', 'report.airportFare|Airport fare|number',
    'ratesPack.subtotals.onBaseTaxList[].name|Applied on base taxes: name|list', 'ratesPack.subtotals.onBaseTaxList[].percentageType|Applied on base taxes: percentage type|list',
    'ratesPack.subtotals.onBaseTaxList[].taxable|Applied on base taxes: taxable|boolean list', 'ratesPack.subtotals.onBaseTaxList[].type|Applied on base taxes: type|list',
    'ratesPack.subtotals.onBaseTaxList[].value|Applied on base taxes: value|number list', 'report.childSeatExtraPrice|Child seat extra price|number',
    'report.congestionFee|Congestion fee|number', 'report.creditCardFeeNoTaxableAmount|Credit card fee no taxable amount|number',
    'report.creditCardFeePercent|Credit card fee percent|number', 'report.creditCardFeeTaxableAmount|Credit card fee taxable amount|number',
    'ratesPack.activeFlatRate.name|Flat rate name', 'ratesPack.activeFlatRate.price|Flat rate price|number', 'report.meetAndGreetExtraPrice|Meet and greet extra price|number',
    'ratesPack.rates.miniumRate|Minimum rate amount|number', 'ratesPack.validOverrides[].unitValue|Overrides: line amount|number list',
    'ratesPack.validOverrides[].name|Overrides: name|list', 'ratesPack.validOverrides[].type|Overrides: type|list', 'ratesPack.validOverrides[].value|Overrides: value|number list',
    'report.petFriendlyExtraPrice|Pet friendly extra price|number', 'ratesPack.validPromoCodes[].code|Promo codes: code|list',
    'ratesPack.validPromoCodes[].unitValue|Promo codes: line amount|number list', 'ratesPack.validPromoCodes[].name|Promo codes: name|list',
    'ratesPack.validPromoCodes[].type|Promo codes: type|list', 'ratesPack.validPromoCodes[].value|Promo codes: value|number list',
    'ratesPack.rateSpread[].base|Rate rows: base segment|boolean list', 'ratesPack.rateSpread[].rate|Rate rows: line total|number list',
    'ratesPack.rateSpread[].milesQty|Rate rows: quantity|number list', 'ratesPack.rateSpread[].ratePerMile|Rate rows: unit price|number list',
    'report.saleTaxAmount|Sale tax amount|number', 'report.saleTaxPercent|Sale tax percent|number', 'report.rateStopsAmount|Stops row: amount|number',
    'report.rateStopsCount|Stops row: count|number', 'report.rateStopUnitPrice|Stops row: unit price|number', 'ratesPack.taxes[].name|Taxes and fees: name|list',
    'ratesPack.taxes[].taxable|Taxes and fees: taxable|boolean list', 'ratesPack.taxes[].type|Taxes and fees: type|list',
    'ratesPack.taxes[].value|Taxes and fees: value|number list', 'ratesPack.tip|Tip|number', 'report.rateWaitingTimeAmount|Waiting time row: amount|number',
    'report.rateWaitingTimeMinutes|Waiting time row: minutes|number', 'report.rateWaitingTimeUnitPrice|Waiting time row: unit price|number',
  ],
  passengers: ['passenger.luggage|Luggage qty|number', 'passenger.qty|Passenger qty|number', 'passengers[].email|Passengers: email|list',
    'passengers[].firstName|Passengers: first name|list', 'passengers[].lastName|Passengers: last name|list', 'passengers[].phone|Passengers: phone|list'],
  transactions: ['report.latestPaymentMethod|Latest payment method', 'transactions[].datetime|Transaction datetimes|number list unix-milliseconds',
    'report.transactionIds|Transaction IDs|list', 'transactions[].paymentMethod|Transaction payment methods|list', 'transactions[].status|Transaction statuses|list'],
  computed: ['report.destinationAirport|Destination airport', 'report.originAirport|Origin airport'],
  other: ['accessible|Accessible|boolean', 'childSeat|Child seat|boolean', 'driverAmount|Driver amount|number', 'meetAndGreet|Meet and greet|boolean',
    'offerComment|Offer comment', 'petFriendly|Pet friendly|boolean', 'roundTrip|Round trip|boolean'],
};

const types: FieldType[] = ['string', 'number', 'boolean', 'date'];

function documentField(row: string, category: string): FieldDefinition {
  const [path, label, flags = ''] = row.split('|');
  const words = flags.split(' ').filter(Boolean);
  const derive = derivations[path];
  return {
    path, label, category,
    type: (words.find((word) => types.includes(word as FieldType)) as FieldType | undefined) ?? 'string',
    collection: words.includes('list'),
    derived: derive !== undefined,
    fillable: true,
    parseWith: (words.find((word) => word.includes('-')) as ParseWith | undefined) ?? null,
    ...(derive ? { derive } : {}),
  };
}

export const documentFields: readonly FieldDefinition[] = Object.entries(documentFieldRows)
  .flatMap(([category, rows]) => rows.map((row) => documentField(row, category)));

// ---------------------------------------------------------------- derived report fields

function reportField(path: string, label: string, type: FieldType, derive: Derive, category = 'report'): FieldDefinition {
  return { path, label, type, collection: false, derived: true, fillable: true, parseWith: null, category, derive };
}

const statusField = (path: string, label: string, member: string, type: string) =>
  reportField(path, label, 'string', (r, c) => getStatusLabel(r[member], type, c));

/** The derived report fields: reachable through default columns, presets and sorting. */
export function derivedReportFields(): FieldDefinition[] {
  const tlcCache = new WeakMap<object, Record<string, string>>();
  const tlcRow = (reservation: Data) => {
    let row = tlcCache.get(reservation);
    if (!row) tlcCache.set(reservation, (row = deriveTlcRow(reservation)));
    return row;
  };
  return [
    reportField('report.readableId', 'Reservation #', 'number', (r) => (isBlank(r.readableId) ? null : r.readableId)),
    reportField('report.scheduledAt', 'Scheduled at', 'date', scheduled('yyyy-MM-dd HH:mm')),
    reportField('report.scheduledDate', 'Scheduled date', 'date', scheduled('yyyy-MM-dd')),
    reportField('report.scheduledTime', 'Scheduled time', 'string', scheduled('HH:mm')),
    ...tlcColumns.map(({ path, label }) => reportField(path, label, 'string', (r) => tlcRow(r)[label], 'tlc')),
    reportField('report.clientName', 'Client', 'string', getClientLabel),
    reportField('report.companyProfileName', 'Company profile', 'string', (r) => orNull(textOf(mapOf(r.companyProfile).name))),
    reportField('report.vehicleTypeName', 'Vehicle type', 'string', (r) => {
      const v = mapOf(r.vehicleType);
      return orNull(textOf(v.type) || textOf(v.description) || textOf(v.name));
    }),
    reportField('report.jobTypeName', 'Job type', 'string', (r) => {
      const j = mapOf(r.jobType);
      return orNull(textOf(j.name) || textOf(j.type) || textOf(j.jobTypeConstName));
    }),
    statusField('report.reservationStatus', 'Reservation status', 'reservationStatus', 'reservation'),
    statusField('report.driverStatus', 'Driver status', 'driverStatus', 'driver'),
    statusField('report.tripStatus', 'Trip status', 'tripStatus', 'trip'),
    statusField('report.paymentStatus', 'Payment status', 'paymentStatus', 'payment'),
    reportField('report.pickupAddress', 'Pickup address', 'string', (r) => orNull(textOf(mapOf(r.pu).formatted_address) || textOf(mapOf(r.pu).description))),
    reportField('report.dropoffAddress', 'Dropoff address', 'string', (r) => orNull(textOf(mapOf(r.do).formatted_address) || textOf(mapOf(r.do).description))),
    reportField('report.flight', 'Flight', 'string', flightText),
    reportField('report.originAirport', 'Origin airport', 'string', (r) => airportText(r, 'origin')),
    reportField('report.destinationAirport', 'Destination airport', 'string', (r) => airportText(r, 'destination')),
    reportField('report.assignedDriver', 'Assigned driver', 'string', (r) => getUserLikeLabel(r.assignedDriver)),
    reportField('report.dispatcher', 'Dispatcher', 'string', (r) => getUserLikeLabel(r.dispatcher)),
    reportField('report.price', 'Price', 'number', getReservationPrice),
    reportField('report.totalPaid', 'Total paid', 'number', getTotalPaid),
    reportField('report.passengerQty', 'Passenger qty', 'number', (r) => {
      const qty = mapOf(r.passenger).qty;
      if (!isBlank(qty)) return qty;
      return Array.isArray(r.passengers) ? r.passengers.length : null;
    }),
    reportField('report.luggageQty', 'Luggage qty', 'number', (r) => (isBlank(mapOf(r.passenger).luggage) ? null : mapOf(r.passenger).luggage)),
    reportField('report.timezone', 'Company timezone', 'string', (r) => orNull(textOf(mapOf(r.companyProfile).timeZone))),
  ];
}

/** Every field by path: the derived report fields, then the document fields (later wins). */
export const fieldCatalogue: ReadonlyMap<string, FieldDefinition> = new Map(
  [...derivedReportFields(), ...documentFields].map((definition) => [definition.path, definition]),
);

export const findField = (path: string): FieldDefinition | undefined => fieldCatalogue.get(path);

export const tlcPaths: ReadonlySet<string> = new Set(tlcColumns.map((column) => column.path));

export const defaultColumns: readonly Column[] = Object.freeze([
  { path: 'report.readableId', label: 'Reservation #' },
  { path: 'day', label: 'Scheduled day' },
  { path: 'jobType.name', label: 'Job type' },
  { path: 'report.reservationStatus', label: 'Reservation status' },
  { path: 'report.driverStatus', label: 'Driver status' },
  { path: 'report.paymentStatus', label: 'Payment status' },
  { path: 'report.clientName', label: 'Client' },
  { path: 'report.companyProfileName', label: 'Company' },
  { path: 'report.pickupAddress', label: 'Pickup' },
  { path: 'report.dropoffAddress', label: 'Dropoff' },
  { path: 'report.vehicleTypeName', label: 'Vehicle type' },
  { path: 'report.price', label: 'Price' },
]);
