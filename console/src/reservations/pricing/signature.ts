/**
 * The calculation signature: the JSON text of every input a fare depends on,
 * in a fixed order. A fare is current while its signature equals the one of
 * the inputs on screen.
 */
export interface PlaceLike {
  reference?: unknown;
  formatted_address?: unknown;
  description?: unknown;
}

/** A location as the form holds it: the route's calculated place, the picked place, the typed text. */
export interface PlaceInput {
  calculated?: PlaceLike | null;
  selected?: PlaceLike | null;
  typed?: string | null;
}

export interface StopInput extends PlaceInput {
  waitingTime?: unknown;
}

export interface SignatureInputs {
  companyProfileId: string | null;
  jobTypeId: string | null;
  vehicleTypeId: string | null;
  /** Pickup instant (Unix seconds) from date, time and zone, or null. */
  day: number | null;
  /** The stored record's `time`, carried unchanged. */
  time?: unknown;
  hourly: boolean;
  duration?: unknown;
  routeMiles?: unknown;
  pu: PlaceInput;
  do: PlaceInput;
  passengers?: unknown;
  luggage?: unknown;
  extras: { petFriendly?: boolean; meetAndGreet?: boolean; childSeat?: boolean; accessible?: boolean };
  addOns: { id: string; qty: unknown }[];
  promoCodes: string[];
  stops: StopInput[];
}

function numberOrNull(value: unknown): number | null {
  if (value === null || value === undefined || value === '') return null;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
}

function text(value: unknown): string | null {
  return typeof value === 'string' && value.trim() !== '' ? value : null;
}

function placeKey(place: PlaceInput): string | null {
  return (
    text(place.calculated?.reference) ?? text(place.selected?.reference) ?? text(place.calculated?.formatted_address) ??
    text(place.typed) ?? null
  );
}

function stopAddress(stop: StopInput): string | null {
  return text(stop.typed) ?? text(stop.selected?.formatted_address) ?? text(stop.selected?.description);
}

export function calculationSignature(inputs: SignatureInputs): string {
  const calculatedStops = inputs.stops.map((s) => s.calculated).filter((s): s is PlaceLike => Boolean(s));
  let next = 0;
  const waypoints = inputs.stops
    .filter((stop) => stopAddress(stop) !== null)
    .map((stop) => {
      const calculated = calculatedStops[next++];
      const from = calculated ?? stop.selected ?? null;
      return {
        ref: text(from?.reference) ?? null,
        addr: text(from?.formatted_address) ?? text(from?.description) ?? stopAddress(stop),
        waitingTime: numberOrNull(stop.waitingTime),
      };
    });
  const promoCodes = [...new Set(inputs.promoCodes.map((c) => c.trim().toUpperCase()).filter(Boolean))].sort();
  return JSON.stringify({
    companyProfile: inputs.companyProfileId,
    jobType: inputs.jobTypeId,
    vehicleType: inputs.vehicleTypeId,
    day: inputs.day ?? null,
    time: inputs.time ?? null,
    minutesQty: inputs.hourly ? numberOrNull(inputs.duration) : null,
    miles: numberOrNull(inputs.routeMiles),
    pu: placeKey(inputs.pu),
    do: placeKey(inputs.do),
    passengers: numberOrNull(inputs.passengers),
    luggage: numberOrNull(inputs.luggage),
    extras: {
      petFriendly: Boolean(inputs.extras.petFriendly),
      meetAndGreet: Boolean(inputs.extras.meetAndGreet),
      childSeat: Boolean(inputs.extras.childSeat),
      accessible: Boolean(inputs.extras.accessible),
    },
    addOns: inputs.addOns.map((a) => ({ id: a.id, qty: a.qty })),
    promoCodes,
    waypoints,
  });
}
