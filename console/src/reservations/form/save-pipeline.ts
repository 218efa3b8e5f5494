/**
 * Saving the form: route, quote rows, rate, card, record, then the write as a
 * background task while the screen navigates on at once.
 */
import type { DocumentData } from '@/platform/types';
import type { SaveIssues } from './validation';

export const saveMessages = {
  failed: 'Unable to save the reservation.',
  noRoute: 'The route could not be calculated.',
} as const;

export interface SaveRequest {
  collect: boolean;
  quote: boolean;
  notify: boolean;
}

export interface SaveHooks {
  mode: 'create' | 'edit';
  validate(): SaveIssues | null;
  hasRoute(): boolean;
  calculateRoute(): Promise<boolean>;
  routeError(): string;
  /** In quote state with manual pricing: regenerate the quote rows; returns the rates section's first issue. */
  regenerateQuoteRows(): string | null;
  quoteState(): boolean;
  autoRate(): boolean;
  /** Makes sure the fare matches the inputs; rejects with the rating error. */
  ensureRate(): Promise<void>;
  /** Collecting with a new card: creates the card payment method. */
  needsCard(collect: boolean): boolean;
  createCard(): Promise<void>;
  build(quote: boolean): DocumentData;
  /** Create mode: `paymentData` and `transaction`, empty unless collecting. */
  paymentFields(collect: boolean): { paymentData: DocumentData; transaction: DocumentData };
  storedRecord(): DocumentData | null;
  isCancelledStatus(id: unknown): boolean;
  reservationId(): string;
  number(): string;
  applyLocal(record: DocumentData): void;
  queue(task: () => Promise<unknown>, label: string): void;
  create(body: DocumentData): Promise<unknown>;
  update(record: DocumentData, options: { sendNotifications: boolean; sendQuote?: boolean }): Promise<unknown>;
  cancel(record: DocumentData): Promise<unknown>;
  navigate(path: string, replace: boolean): void;
  openSection(section: number): void;
  report(message: string): void;
}

function messageOf(failure: unknown, fallback: string): string {
  return failure instanceof Error && failure.message.trim() ? failure.message : fallback;
}

/** Thrown once a step has opened its section and reported: nothing more to say. */
const halted = Symbol('halted');

export function createSaver(hooks: SaveHooks): { save(request: SaveRequest): Promise<boolean>; saving(): boolean } {
  let running = false;

  function halt(section: number, message: string): never {
    hooks.openSection(section);
    hooks.report(message);
    throw halted;
  }

  async function prepare(request: SaveRequest): Promise<DocumentData> {
    const issues = hooks.validate();
    if (issues) halt(issues.section, issues.message);
    if (!hooks.hasRoute()) {
      const routed = await hooks.calculateRoute();
      if (!routed || !hooks.hasRoute()) halt(1, hooks.routeError() || saveMessages.noRoute);
    }
    if (request.quote && hooks.quoteState() && !hooks.autoRate()) {
      const issue = hooks.regenerateQuoteRows();
      if (issue) halt(5, issue);
    }
    if (hooks.autoRate()) {
      try {
        await hooks.ensureRate();
      } catch (failure) {
        halt(5, messageOf(failure, 'Unable to calculate rate.'));
      }
    }
    if (hooks.needsCard(request.collect)) {
      try {
        await hooks.createCard();
      } catch (failure) {
        halt(7, messageOf(failure, 'Stripe did not return a payment method.'));
      }
    }
    return hooks.build(request.quote);
  }

  function startEdit(record: DocumentData, request: SaveRequest): void {
    const id = hooks.reservationId();
    const stored = hooks.storedRecord();
    hooks.applyLocal({ ...record, id });
    const cancelling = hooks.isCancelledStatus(record.reservationStatus) && !hooks.isCancelledStatus(stored?.reservationStatus);
    hooks.queue(async () => {
      if (cancelling) {
        await hooks.cancel({ ...(stored ?? {}), id });
        return hooks.update({ ...record, id }, { sendNotifications: false });
      }
      const options: { sendNotifications: boolean; sendQuote?: boolean } = { sendNotifications: request.quote || request.notify };
      if (request.quote) options.sendQuote = true;
      return hooks.update({ ...record, id }, options);
    }, `Reservation ${hooks.number() || id}`);
    hooks.navigate(`/reservations/${id}`, false);
  }

  function startCreate(record: DocumentData, request: SaveRequest): void {
    const collect = request.collect && !request.quote;
    const payment = collect ? hooks.paymentFields(true) : { paymentData: {}, transaction: {} };
    const body = { reservation: record, paymentData: payment.paymentData, transaction: payment.transaction, collect, sendQuote: request.quote };
    hooks.queue(() => hooks.create(body), 'New reservation');
    hooks.navigate('/reservations', true);
  }

  return {
    saving: () => running,
    async save(request: SaveRequest): Promise<boolean> {
      if (running) return false;
      running = true;
      try {
        const record = await prepare(request);
        if (hooks.mode === 'edit') startEdit(record, request);
        else startCreate(record, request);
        return true;
      } catch (failure) {
        if (failure !== halted) hooks.report(messageOf(failure, saveMessages.failed));
        return false;
      } finally {
        running = false;
      }
    },
  };
}
