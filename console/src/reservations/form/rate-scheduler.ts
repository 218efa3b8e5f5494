/**
 * The automatic fare: scheduled 350 ms after the pricing inputs settle, only
 * when no current fare exists and no calculation for the same signature runs.
 * Only the newest calculation may store its fare; manual pricing drops any
 * running one.
 */
import type { Fare } from '@/reservations/pricing/fare';
import { rateMessages } from '@/reservations/pricing/rate-request';

export const rateDebounceMillis = 350;

export interface RateInputs {
  loaded: boolean;
  manual: boolean;
  complete: boolean;
  signature: string;
}

export interface RateHooks {
  inputs(): RateInputs;
  /** The fare on screen and the signature it was calculated for. */
  fare(): Fare | null;
  storedSignature(): string;
  hasRoute(): boolean;
  /** The route calculation; resolves true when a route was stored. */
  calculateRoute(): Promise<boolean>;
  routeError(): string;
  /** POST vehicle-rates for the current inputs; resolves with the usable fare for the signature. */
  request(signature: string): Promise<Fare>;
  store(fare: Fare, signature: string): void;
  clear(): void;
  calculating(active: boolean): void;
  /** A timer-started calculation failed. */
  failed(message: string): void;
}

export interface RateScheduler {
  /** The inputs, mode or loading state changed. */
  schedule(): void;
  /** Calculate now; resolves with the fare, null when the answer was dropped. */
  calculate(): Promise<Fare | null>;
  /** The current fare for the inputs, calculating first when there is none (save). */
  isCurrent(): boolean;
  dispose(): void;
}

export function createRateScheduler(hooks: RateHooks): RateScheduler {
  let sequence = 0;
  let running = '';
  let timer: ReturnType<typeof setTimeout> | null = null;

  const cancelTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  const isCurrent = () => hooks.fare() !== null && hooks.storedSignature() === hooks.inputs().signature;

  async function calculate(): Promise<Fare | null> {
    if (!hooks.inputs().complete) throw new Error(rateMessages.incomplete);
    if (!hooks.hasRoute()) {
      const routed = await hooks.calculateRoute();
      if (!routed || !hooks.hasRoute()) throw new Error(hooks.routeError() || rateMessages.noRoute);
    }
    if (isCurrent()) return hooks.fare();
    const number = ++sequence;
    const signature = hooks.inputs().signature;
    running = signature;
    hooks.calculating(true);
    const stale = () => {
      const now = hooks.inputs();
      return number !== sequence || now.manual || now.signature !== signature;
    };
    try {
      const fare = await hooks.request(signature);
      if (stale()) return null;
      hooks.store(fare, signature);
      return fare;
    } catch (failure) {
      if (stale()) return null;
      throw failure;
    } finally {
      if (number === sequence) {
        running = '';
        hooks.calculating(false);
      }
    }
  }

  return {
    schedule() {
      cancelTimer();
      const inputs = hooks.inputs();
      if (!inputs.loaded) return;
      if (inputs.manual) {
        sequence += 1;
        if (running) hooks.calculating(false);
        running = '';
        hooks.clear();
        return;
      }
      if (!inputs.complete || isCurrent() || running === inputs.signature) return;
      timer = setTimeout(() => {
        timer = null;
        calculate().catch((failure: unknown) => {
          hooks.failed(failure instanceof Error && failure.message ? failure.message : rateMessages.failed);
        });
      }, rateDebounceMillis);
    },
    calculate: () => {
      cancelTimer();
      return calculate();
    },
    isCurrent,
    dispose() {
      cancelTimer();
      sequence += 1;
    },
  };
}
