/**
 * The reservation form's state and operations, shared by the view and its
 * section components through provide/inject. The view owns one instance per
 * visit; the pure rules live in the sibling modules.
 */
import { computed, inject, nextTick, reactive, ref, shallowRef, watch, type InjectionKey } from 'vue';
import { platform } from '@/platform';
import type { DocumentData } from '@/platform/types';
import { api } from '@/core/api';
import { failureMessage } from '@/core/failure';
import { sessionStore } from '@/core/session';
import {
  getReservation, isCancelledLabel, listClientPassengers, statusLabel, type StatusRecord,
} from '@/reservations/reservations';
import { calculationSignature, type StopInput } from '@/reservations/pricing/signature';
import { manualTotals, emptyManualRow } from '@/reservations/pricing/manual';
import {
  quoteBlocker, quoteDetails, quoteRequestedStatus, quotedStatus, quoteRows, regenerateQuoteRows, vehicleRequiresQuote,
} from '@/reservations/pricing/quote';
import { fareFromResponse, rateMessages, rateRequestRecord, vehicleRatesBody, vehicleRatesPath } from '@/reservations/pricing/rate-request';
import type { Fare } from '@/reservations/pricing/fare';
import { createFormRouteCalculator, distanceText } from '@/reservations/route/form-route';
import { createFlightLookup } from '@/reservations/flights/flight-lookup';
import { paymentAmounts } from '@/reservations/payments/payment-math';
import type { PlaceRecord } from '@/widgets/place-field';
import {
  byId, clientEmail, defaultForm, emptyNewClient, formCurrency, hourlyMinimum, hourlyOptions, idOf, isAirportService, isEmail, isHourly,
  localKey, mergedJobType, newClientId, profileZone, quoteState, sections, vehicleChoices,
  type ReferenceData, type ReservationForm,
} from './form-model';
import { fillFromRecord, resolveServiceType } from './fill-from-record';
import { dayFromWall } from './pickup-day';
import { routeIssues, saveIssues, sectionIssues, manualRowIssues, type ValidationContext } from './validation';
import { buildSavedRecord } from './saved-record';
import { createRateScheduler } from './rate-scheduler';
import { checkExistencePath, checkNewClientEmail, createPassengerLoader, defaultPassengers, guestIssue, offeredPassengers, peopleMessages } from './people';
import { loadReferenceData } from './reference-data';

export const emptyReferenceData = (): ReferenceData => ({
  profiles: [], clients: [], vehicleTypes: [], serviceTypes: [], addOns: [], geofences: [], jobTypes: [], statuses: [],
  merchants: [], drivers: [], dispatchers: [],
});

type Places = { pickup: DocumentData | null; dropoff: DocumentData | null; stops: Record<string, DocumentData | null> };

export function createFormContext(mode: 'create' | 'edit', reservationId: string) {
  const refs = shallowRef<ReferenceData>(emptyReferenceData());
  const form = reactive<ReservationForm>(defaultForm(refs.value));
  const loaded = shallowRef<DocumentData | null>(null);
  const places = reactive<Places>({ pickup: null, dropoff: null, stops: {} });
  const loading = ref(true);
  const saving = ref(false);
  const errorText = ref('');
  const successText = ref('');
  const active = ref(1);
  const visited = reactive<Record<number, boolean>>({});
  const flags = reactive({ collect: false, quote: false });
  const storedSignature = ref('');
  const rateCalculating = ref(false);
  const routeCalculating = ref(false);
  const flightChecking = ref(false);
  let routeFailure = '';

  const report = (kind: 'success' | 'error', message: string) => {
    if (kind === 'error') {
      errorText.value = message;
      if (message) successText.value = '';
    } else {
      successText.value = message;
      if (message) errorText.value = '';
    }
  };

  // ------------------------------------------------------------ derived values

  const profile = computed(() => byId(refs.value.profiles, form.companyProfileId));
  const zone = computed(() => profileZone(profile.value, loaded.value));
  const serviceType = computed(() => byId(refs.value.serviceTypes, form.serviceTypeId));
  const jobType = computed(() => mergedJobType(serviceType.value, refs.value.jobTypes));
  const vehicle = computed(() => byId(refs.value.vehicleTypes, form.vehicleTypeId));
  const hourly = computed(() => isHourly(jobType.value, serviceType.value));
  const airport = computed(() => isAirportService(serviceType.value, jobType.value));
  const merchant = computed(() => byId(refs.value.merchants, form.merchantId));
  const currency = computed(() => formCurrency(merchant.value, profile.value, loaded.value));
  const distanceUnit = computed(() => String((profile.value?.commerce as DocumentData | undefined)?.distanceUnit ?? 'mi'));
  const vehicles = computed(() => vehicleChoices(serviceType.value, refs.value.vehicleTypes));
  const durations = computed(() => hourlyOptions(serviceType.value));
  const distance = computed(() => distanceText(form.route.distanceMeters, distanceUnit.value));
  const client = computed(() => (form.clientId && form.clientId !== newClientId ? byId(refs.value.clients, form.clientId) : null));
  const email = computed(() => clientEmail(form, client.value, loaded.value));
  const inQuote = computed(() => quoteState(form));
  const statuses = computed(() => refs.value.statuses as StatusRecord[]);
  const storedDay = computed(() => (mode === 'edit' ? loaded.value?.day : undefined));
  const dayResult = computed(() => dayFromWall(form.date, form.time, zone.value, storedDay.value));
  const manual = computed(() => manualTotals(form.manualRates, form.saleTax, form.creditCardFee));
  const total = computed(() => {
    if (!form.autoRate) return manual.value.total;
    const fare = form.rateData;
    const value = fare ? fare.price ?? fare.roundedPrice : loaded.value?.generatedPrice;
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
  });
  const transactions = computed<DocumentData[]>(() => (Array.isArray(loaded.value?.transactions) ? (loaded.value.transactions as DocumentData[]) : []));
  const balance = computed(() => paymentAmounts(transactions.value, total.value, 'form').balance);

  // ------------------------------------------------------------ validation

  const clientCheck = reactive({ running: false, block: null as string | null, note: '' });

  const validation = computed<ValidationContext>(() => ({
    form, mode, zone: zone.value, storedDay: storedDay.value, serviceType: serviceType.value, jobType: jobType.value,
    vehicle: vehicle.value, airport: airport.value, profile: profile.value, clientBlock: clientCheck.block, clientEmail: email.value,
    sendingQuote: flags.quote, collecting: flags.collect,
  }));
  const issues = computed(() => sections.map((s) => (s.activity ? [] : sectionIssues(s.number, validation.value))));
  const shownIssues = (section: number) => (visited[section] ? issues.value[section - 1] ?? [] : []);

  // ------------------------------------------------------------ pricing

  const stopInputs = computed<StopInput[]>(() => {
    const calculated = Array.isArray(form.route.stops) ? form.route.stops : [];
    let next = 0;
    return form.waypoints.map((stop) => ({
      calculated: stop.address.trim() ? calculated[next++] ?? null : null,
      selected: places.stops[stop.key] ?? null,
      typed: stop.address,
      waitingTime: stop.waitingTime,
    }));
  });
  const signature = computed(() => calculationSignature({
    companyProfileId: form.companyProfileId || null,
    jobTypeId: jobType.value ? idOf(jobType.value) : null,
    vehicleTypeId: form.vehicleTypeId || null,
    day: dayResult.value.ok ? dayResult.value.day : null,
    time: loaded.value?.time ?? null,
    hourly: hourly.value,
    duration: form.minutesQty,
    routeMiles: form.route.miles,
    pu: { calculated: form.route.pu, selected: places.pickup, typed: form.pickup },
    do: { calculated: form.route.destination, selected: places.dropoff, typed: form.dropoff },
    passengers: form.passengerQty,
    luggage: form.luggageQty,
    extras: { petFriendly: form.petFriendly, meetAndGreet: form.meetAndGreet, childSeat: form.childSeat, accessible: form.accessible },
    addOns: form.selectedAddons.map((a) => ({ id: idOf(a) || String(a.name ?? ''), qty: a.qty })),
    promoCodes: form.promoCodes,
    stops: stopInputs.value,
  }));
  const inputsComplete = computed(() => !loading.value && form.autoRate && Boolean(sessionStore.user) && Boolean(profile.value)
    && dayResult.value.ok && Boolean(jobType.value) && Boolean(vehicle.value) && form.pickup.trim() !== '' && form.dropoff.trim() !== '');

  const storedChoice = { serviceTypeId: '', vehicleTypeId: '' };

  function buildRecord(quote: boolean): DocumentData {
    return buildSavedRecord({
      form, mode, loaded: loaded.value, day: dayResult.value.ok ? dayResult.value.day : null, zone: zone.value, profile: profile.value,
      serviceType: serviceType.value, jobType: jobType.value, vehicle: vehicle.value, hourly: hourly.value, client: client.value,
      places: { pickup: places.pickup, dropoff: places.dropoff, stops: places.stops }, currency: currency.value, total: total.value,
      quote, quotedStatus: quotedStatus(refs.value.statuses), now: Date.now(),
    });
  }

  const routeCalculator = createFormRouteCalculator({
    maps: platform.maps,
    read: () => ({
      pickupText: form.pickup, pickupPlace: places.pickup as PlaceRecord | null, dropoffText: form.dropoff,
      dropoffPlace: places.dropoff as PlaceRecord | null,
      stops: form.waypoints.map((s) => ({ key: s.key, text: s.address, place: (places.stops[s.key] ?? null) as PlaceRecord | null, waitingTime: Number(s.waitingTime) || 0 })),
    }),
    validate: () => routeIssues(validation.value, false)[0] ?? null,
    distanceUnit: () => distanceUnit.value,
    store: (route) => {
      routeFailure = '';
      form.route = { pu: { ...route.pu }, destination: { ...route.destination }, stops: route.stops.map((s) => ({ ...s })), path: route.path, distanceMeters: route.distanceMeters, miles: route.miles };
    },
    calculating: (value) => { routeCalculating.value = value; },
    report: (kind, message) => {
      if (kind === 'error') routeFailure = message;
      report(kind, message);
    },
  });
  const calculateRoute = () => routeCalculator.calculate();

  const rates = createRateScheduler({
    inputs: () => ({ loaded: !loading.value, manual: !form.autoRate, complete: inputsComplete.value, signature: signature.value }),
    fare: () => form.rateData,
    storedSignature: () => storedSignature.value,
    hasRoute: () => Boolean(form.route.pu),
    calculateRoute,
    routeError: () => routeFailure,
    async request(sig) {
      const uid = sessionStore.user?.uid ?? '';
      const record = rateRequestRecord(buildRecord(false), form.rateData, loaded.value);
      const oldRate = mode === 'edit' && storedChoice.serviceTypeId !== '' && storedChoice.vehicleTypeId !== ''
        && storedChoice.serviceTypeId === form.serviceTypeId && storedChoice.vehicleTypeId === form.vehicleTypeId;
      const response = await api.post(vehicleRatesPath(uid, form.companyProfileId), vehicleRatesBody(record, oldRate, form.vehicleTypeId));
      return fareFromResponse(response, form.vehicleTypeId, sig, vehicle.value?.rates);
    },
    store(fare: Fare, sig: string) {
      form.rateData = fare;
      storedSignature.value = sig;
      if (mode === 'create') setCollectAmount(total.value);
    },
    clear() {
      form.rateData = null;
      storedSignature.value = '';
    },
    calculating: (value) => { rateCalculating.value = value; },
    failed: (message) => report('error', message),
  });

  watch([() => form.autoRate, loading, inputsComplete, signature], () => rates.schedule(), { flush: 'post' });

  async function recalculate(fromUser = true): Promise<void> {
    try {
      const fare = await rates.calculate();
      if (fare) report('success', `Rate calculated: ${total.value.toFixed(2)} ${currency.value}`);
    } catch (failure) {
      report('error', failureMessage(failure, rateMessages.failed));
      if (fromUser) active.value = 5;
    }
  }

  function clearRate(): void {
    form.rateData = null;
    storedSignature.value = '';
  }

  // ------------------------------------------------------------ quotes

  const quoteInputs = computed(() => ({
    jobTypeName: String(jobType.value?.name ?? ''), vehicleName: String(vehicle.value?.name ?? ''),
    distanceMeters: typeof form.route.distanceMeters === 'number' ? form.route.distanceMeters : null, distanceUnit: distanceUnit.value,
    hourly: hourly.value, durationMinutes: hourly.value ? form.minutesQty : null,
    stops: form.waypoints.map((s) => ({ address: s.address, waitingTime: s.waitingTime })),
    addOns: form.selectedAddons.map((a) => ({ id: idOf(a), name: String(a.name ?? ''), qty: a.qty })),
    extras: { childSeat: form.childSeat, accessible: form.accessible, meetAndGreet: form.meetAndGreet, petFriendly: form.petFriendly },
  }));
  const quoteDetailList = computed(() => quoteDetails({
    ...quoteInputs.value, serviceTypeName: String(serviceType.value?.name ?? ''), pickup: form.pickup, dropoff: form.dropoff,
    passengers: form.passengerQty, luggage: form.luggageQty,
  }));
  const quoteBlocking = computed(() => quoteBlocker({
    clientEmail: email.value, autoRate: form.autoRate, fareTotal: form.rateData ? total.value : null, rows: form.manualRates,
  }));

  function regenerateRows(): void {
    form.manualRates = regenerateQuoteRows(form.manualRates, quoteRows(quoteInputs.value)).map((row) => ({ ...row, key: (row as { key?: string }).key ?? localKey('row') }));
  }

  function enterQuote(): void {
    form.requestQuote = true;
    form.quoteRequest = true;
    form.quoteSentAt = null;
    form.autoRate = false;
    clearRate();
    if (!form.reservationStatus) form.reservationStatus = quoteRequestedStatus(refs.value.statuses);
    if (!Number(form.saleTax)) form.saleTax = Number(profile.value?.saleTax) || 0;
    if (!Number(form.creditCardFee)) form.creditCardFee = Number(profile.value?.creditCardFee) || 0;
    regenerateRows();
  }

  function leaveQuote(): void {
    form.requestQuote = false;
    form.quoteRequest = false;
    form.quoteSentAt = null;
    if (form.reservationStatus === quoteRequestedStatus(refs.value.statuses)) form.reservationStatus = '';
    form.autoRate = true;
  }

  // A quote has no automatic fare to route the trip first: route it as soon as the places allow,
  // so the distance row is there to be priced before the quote is sent.
  watch([inQuote, () => form.route.pu, () => form.pickup, () => form.dropoff, () => form.waypoints.map((w) => w.address).join('|')], () => {
    if (loading.value || !inQuote.value || form.route.pu || routeCalculating.value) return;
    if (routeIssues(validation.value, false).length === 0) void calculateRoute();
  }, { flush: 'post' });

  watch(() => JSON.stringify(quoteInputs.value), () => {
    if (!loading.value && inQuote.value && !form.autoRate) regenerateRows();
  });

  // ------------------------------------------------------------ flights

  const flights = createFlightLookup({
    read: () => ({
      pickupMillis: dayResult.value.ok ? dayResult.value.day * 1000 : null,
      flightNumber: form.flightNumber, iata: form.flightIata, icao: form.flightIcao,
      pickupAddress: String(places.pickup?.formatted_address ?? form.pickup), dropoffAddress: String(places.dropoff?.formatted_address ?? form.dropoff),
      jobType: jobType.value,
    }),
    store: (pack) => { form.flightPack = pack; },
    checking: (value) => { flightChecking.value = value; },
    failed: (message) => report('error', message),
  });

  function clearFlight(): void {
    form.flightPack = null;
    flights.invalidate();
  }

  // ------------------------------------------------------------ reactions

  function resetRoute(): void {
    form.route = {};
    clearRate();
    clearFlight();
    flights.trigger();
  }

  function placeTyped(which: 'pickup' | 'dropoff' | string, text: string): void {
    if (which === 'pickup') { form.pickup = text; places.pickup = null; }
    else if (which === 'dropoff') { form.dropoff = text; places.dropoff = null; }
    else {
      const stop = form.waypoints.find((s) => s.key === which);
      if (stop) stop.address = text;
      places.stops[which] = null;
    }
    resetRoute();
  }

  function placeSelected(which: 'pickup' | 'dropoff' | string, place: PlaceRecord): void {
    const copy = { ...place, coordinates: place.coordinates ? { ...place.coordinates } : null };
    if (which === 'pickup') { form.pickup = place.formatted_address; places.pickup = copy; }
    else if (which === 'dropoff') { form.dropoff = place.formatted_address; places.dropoff = copy; }
    else {
      const stop = form.waypoints.find((s) => s.key === which);
      if (stop) stop.address = place.formatted_address;
      places.stops[which] = copy;
    }
    resetRoute();
  }

  function addStop(): void {
    form.waypoints.push({ key: localKey('stop'), address: '', waitingTime: 0 });
  }

  function removeStop(key: string): void {
    form.waypoints = form.waypoints.filter((s) => s.key !== key);
    delete places.stops[key];
    form.route = {};
    clearRate();
  }

  function changePickupTime(): void {
    clearRate();
    clearFlight();
    flights.trigger();
  }

  function changeJobType(id: string): void {
    form.serviceTypeId = id;
    form.vehicleTypeId = '';
    form.selectedAddons = [];
    clearRate();
    if (inQuote.value) leaveQuote();
    if (hourly.value) form.minutesQty = hourlyMinimum(serviceType.value);
    clearFlight();
    flights.trigger();
  }

  function changeVehicle(id: string): void {
    form.vehicleTypeId = id;
    form.selectedAddons = [];
    clearRate();
    if (vehicleRequiresQuote(vehicle.value)) {
      if (!inQuote.value) enterQuote();
    } else if (inQuote.value) leaveQuote();
    if (form.autoRate) {
      void nextTick(() => {
        if (inputsComplete.value) void recalculate(false);
      });
    }
  }

  function changeProfile(id: string): void {
    form.companyProfileId = id;
    clearRate();
    clearFlight();
    flights.trigger();
  }

  const promo = reactive({ entry: '', error: '' });
  function addPromo(): void {
    const code = promo.entry.trim().toUpperCase();
    if (!code) { promo.error = 'Promo code is required.'; return; }
    if (form.promoCodes.includes(code)) { promo.error = 'Promo code is already added.'; return; }
    form.promoCodes.push(code);
    promo.entry = '';
    promo.error = '';
    clearRate();
  }
  function removePromo(code: string): void {
    form.promoCodes = form.promoCodes.filter((c) => c !== code);
    clearRate();
  }
  function promoStatus(code: string): string {
    if (rateCalculating.value) return 'Checking';
    if (!form.rateData) return 'Pending';
    const valid = (form.rateData.validPromoCodes ?? []).map((entry) => String((entry as DocumentData)?.code ?? entry).toUpperCase());
    return valid.includes(code.toUpperCase()) ? 'Applied' : 'Not applied';
  }

  /** The add-ons offered: the vehicle's, else the company's; disabled ones left out. */
  const addOns = computed(() => {
    const own = (vehicle.value?.rates as DocumentData | undefined)?.addons;
    const list = Array.isArray(own) && own.length > 0 ? (own as DocumentData[]) : refs.value.addOns;
    return list.map((a, index): DocumentData & { id: string } => ({ ...a, id: idOf(a) || String(index) })).filter((a) => a.enabled !== false);
  });
  function addonQty(id: string): number {
    return Number(form.selectedAddons.find((a) => idOf(a) === id)?.qty) || 0;
  }
  function setAddonQty(addOn: DocumentData, qty: number): void {
    const next = Math.max(0, qty);
    const rest = form.selectedAddons.filter((a) => idOf(a) !== addOn.id);
    form.selectedAddons = next === 0 ? rest : [...rest, { ...addOn, qty: next }];
    clearRate();
  }

  // ------------------------------------------------------------ client and passengers

  const registered = reactive({ list: [] as DocumentData[], loading: false, error: '' });
  const passengers = createPassengerLoader({ list: listClientPassengers, currentClient: () => form.clientId });
  const guest = reactive({ firstName: '', lastName: '', email: '', phone: '', error: '' });

  async function loadPassengers(replace: boolean): Promise<void> {
    const id = form.clientId;
    if (replace) form.passengers = [];
    if (!id || id === newClientId) {
      passengers.invalidate();
      registered.list = [];
      registered.loading = false;
      return;
    }
    registered.loading = true;
    registered.error = '';
    try {
      const found = await passengers.load(id);
      if (found === null) return;
      const offered = offeredPassengers(client.value, found);
      registered.list = offered;
      if (replace || form.passengers.length === 0) form.passengers = defaultPassengers(offered);
      registered.loading = false;
    } catch (failure) {
      if (form.clientId !== id) return;
      registered.error = failureMessage(failure, peopleMessages.loadFailed);
      registered.loading = false;
    }
  }

  function chooseClient(id: string): void {
    form.clientId = id;
    clientCheck.block = null;
    clientCheck.note = '';
    if (id !== newClientId) void loadPassengers(true);
    else registered.list = [];
  }

  function togglePassenger(passenger: DocumentData): void {
    const id = idOf(passenger);
    if (form.passengers.some((p) => idOf(p) === id)) form.passengers = form.passengers.filter((p) => idOf(p) !== id);
    else form.passengers.push({ ...passenger, key: localKey('passenger') });
  }

  function addGuest(): void {
    const issue = guestIssue(guest);
    if (issue) { guest.error = issue; return; }
    form.passengers.push({
      key: localKey('passenger'), guest: true, firstName: guest.firstName.trim(), lastName: guest.lastName.trim(),
      name: guest.firstName.trim(), lastname: guest.lastName.trim(), email: guest.email.trim(), phone: guest.phone.trim(),
    });
    Object.assign(guest, { firstName: '', lastName: '', email: '', phone: '', error: '' });
  }

  function removePassenger(key: string): void {
    form.passengers = form.passengers.filter((p) => p.key !== key);
  }

  async function checkClientEmail(): Promise<void> {
    const value = form.newClient.email.trim();
    if (!value || !isEmail(value) || clientCheck.running) return;
    clientCheck.running = true;
    try {
      const result = await checkNewClientEmail(value, form.newClient.type, refs.value.clients, (e) => api.get(checkExistencePath(e)));
      if (form.newClient.email.trim() !== value) return;
      clientCheck.block = result.block;
      clientCheck.note = result.note;
      for (const [key, text] of Object.entries(result.fill)) {
        const field = key as 'firstName' | 'lastName' | 'name' | 'phone';
        if (text && !form.newClient[field].trim()) form.newClient[field] = text;
      }
    } finally {
      clientCheck.running = false;
    }
  }

  watch(() => form.newClient.email, () => {
    clientCheck.block = null;
    clientCheck.note = '';
  });

  // ------------------------------------------------------------ payment

  let paymentPanel: {
    preparePayment(): Promise<{ collect: boolean; paymentData: DocumentData; transaction: DocumentData }>;
    collectBalance?(balance: number): void;
  } | null = null;
  let lastPayment: { paymentData: DocumentData; transaction: DocumentData } | null = null;
  let preparedPayment: { paymentData: DocumentData; transaction: DocumentData } | null = null;

  function attachPaymentPanel(panel: typeof paymentPanel): void {
    paymentPanel = panel;
  }

  function paymentChanged(fields: { collect: boolean; paymentData: DocumentData; transaction: DocumentData }): void {
    lastPayment = fields;
    const data = fields.paymentData;
    const method = String(data.paymentMethod ?? '');
    form.paymentMethod = method === 'credit card' ? 'credit-card' : method;
    form.merchantId = String(data.merchantAccount ?? '');
    form.collectAmount = Number((data.cash as DocumentData | undefined)?.paidAmount) || 0;
    form.paymentMethodId = form.paymentMethod === 'credit-card' ? String(data.paymentMethodId ?? '') || 'new' : '';
    Object.assign(form.check, data.check ?? {});
    Object.assign(form.invoice, data.invoice ?? {});
  }

  function setCollectAmount(amount: number): void {
    form.collectAmount = Math.max(0, Math.round(amount * 100) / 100);
    paymentPanel?.collectBalance?.(amount);
  }

  // ------------------------------------------------------------ navigation between sections

  const sectionCount = computed(() => (mode === 'edit' ? 9 : 7));

  function openSection(n: number): void {
    active.value = n;
    if (n === 6) void loadPassengers(false);
  }

  function next(): void {
    const n = active.value;
    visited[n] = true;
    const found = sectionIssues(n, validation.value);
    if (found.length > 0) {
      report('error', found[0] || 'Review this section.');
      return;
    }
    report('error', '');
    const target = Math.min(n + 1, sectionCount.value);
    if (target === 7 && !(form.collectAmount > 0)) setCollectAmount(mode === 'edit' ? Math.max(0, balance.value) : total.value);
    openSection(target);
  }

  function previous(): boolean {
    if (active.value === 1) return false;
    openSection(active.value - 1);
    return true;
  }

  // ------------------------------------------------------------ loading

  async function load(): Promise<void> {
    loading.value = true;
    report('error', '');
    try {
      const user = sessionStore.user;
      const data = await loadReferenceData({ uid: user?.uid ?? '', email: user?.email ?? '' });
      refs.value = data;
      Object.assign(form, defaultForm(data));
      if (mode === 'edit') {
        const record = await getReservation(reservationId);
        applyRecord(record);
      }
    } catch (failure) {
      report('error', failureMessage(failure, 'Unable to load reservation resources.'));
    } finally {
      loading.value = false;
    }
  }

  function applyRecord(record: DocumentData): void {
    loaded.value = record;
    const paid = paymentAmounts(Array.isArray(record.transactions) ? (record.transactions as DocumentData[]) : [], 0, 'form');
    const filled = fillFromRecord(record, refs.value, 0);
    Object.assign(form, filled.form);
    places.pickup = filled.places.pickup;
    places.dropoff = filled.places.dropoff;
    places.stops = filled.places.stops;
    form.collectAmount = Math.max(0, total.value - paid.paid + paid.refunded);
    storedChoice.serviceTypeId = resolveServiceType(record, refs.value.serviceTypes);
    storedChoice.vehicleTypeId = idOf(record.vehicleType) || String(record.vehicleTypeId ?? '');
    const fare = form.rateData;
    storedSignature.value = '';
    if (fare) {
      if (typeof fare.calculationSignature === 'string' && fare.calculationSignature) storedSignature.value = fare.calculationSignature;
      else {
        const sameExtras = ['childSeat', 'accessible', 'meetAndGreet', 'petFriendly']
          .every((key) => Boolean(fare.extras?.[key as keyof typeof fare.extras]) === Boolean(form[key as 'childSeat']));
        if (sameExtras) storedSignature.value = signature.value;
      }
    }
    if (vehicleRequiresQuote(vehicle.value) && !inQuote.value) enterQuote();
  }

  function reapplyRecord(record: DocumentData): void {
    applyRecord(record);
  }

  // ------------------------------------------------------------ saving support

  const manualIssues = computed(() => manualRowIssues(form));

  function validateAll() {
    for (let n = 1; n <= 7; n += 1) visited[n] = true;
    return saveIssues(validation.value);
  }

  function isCancelledStatus(id: unknown): boolean {
    if (id === null || id === undefined || id === '') return false;
    return isCancelledLabel(statusLabel(id, statuses.value));
  }

  return {
    mode, reservationId, refs, form, loaded, places, loading, saving, errorText, successText, active, visited, flags, report,
    profile, zone, serviceType, jobType, vehicle, hourly, airport, merchant, currency, distanceUnit, vehicles, durations, distance,
    client, email, inQuote, statuses, dayResult, manual, total, balance, transactions, issues, shownIssues, validation,
    signature, inputsComplete, rateCalculating, routeCalculating, flightChecking, storedSignature,
    recalculate, calculateRoute, routeError: () => routeFailure, rates, buildRecord, quoteDetailList, quoteBlocking, regenerateRows,
    enterQuote, leaveQuote, flights, clearFlight, placeTyped, placeSelected, addStop, removeStop, changePickupTime, changeJobType,
    changeVehicle, changeProfile, promo, addPromo, removePromo, promoStatus, addOns, addonQty, setAddonQty, clearRate,
    registered, guest, loadPassengers, chooseClient, togglePassenger, addGuest, removePassenger, clientCheck, checkClientEmail,
    attachPaymentPanel, paymentChanged, setCollectAmount, lastPayment: () => lastPayment,
    preparePayment: async () => {
      preparedPayment = paymentPanel ? await paymentPanel.preparePayment() : lastPayment;
    },
    preparedPayment: () => preparedPayment ?? lastPayment ?? { paymentData: {}, transaction: {} },
    sectionCount, openSection, next, previous, load, reapplyRecord, manualIssues, validateAll, isCancelledStatus,
    emptyNewClient, emptyManualRow,
  };
}

export type FormContext = ReturnType<typeof createFormContext>;

export const formContextKey: InjectionKey<FormContext> = Symbol('reservation form');

export function useFormContext(): FormContext {
  const context = inject(formContextKey);
  if (!context) throw new Error('The reservation form context is missing.');
  return context;
}
