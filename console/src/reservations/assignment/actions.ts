/**
 * What each assignment action sends and what it changes on screen at once: the path and body of
 * the company-API call, the reservation fields patched, the offers shown afterwards, the
 * background task's label and failure message. The local backend stores the same fields.
 */
import type { DocumentData } from '@/platform/types';
import type { StatusRecord } from '@/reservations/reservations';
import { normalizeOffer, requestedVehicleOf, type AssignmentMode, type Party } from './parties';
import { statusIdFor } from './pipeline';

export type ActionKind = 'sendOffers' | 'sendCommunities' | 'sendDirect' | 'updateTerms' | 'assign' | 'delete' | 'revoke';

export interface ActionInput {
  reservation: DocumentData;
  statuses: readonly StatusRecord[];
  mode: AssignmentMode;
  tenantUid: string;
  offers: readonly Party[];
  /** Offers ticked in the pipeline. */
  selectedOffers: readonly Party[];
  /** Candidates ticked in the builder. */
  selectedCandidates: readonly Party[];
  selectedCommunities: readonly DocumentData[];
  driverAmount: number;
  offerComment: string;
}

export interface ActionPlan {
  path: string;
  body: DocumentData;
  patch: DocumentData;
  offers: DocumentData[];
  label: string;
  failureMessage: string;
  success: string;
  /** The dialog stays open afterwards. */
  keepOpen: boolean;
}

/** A candidate as it is offered: its requested vehicle resolved to the vehicle itself. */
function offeredParty(party: Party): DocumentData {
  return { ...party, requestedVehicle: requestedVehicleOf(party) ?? null };
}

function idsOf(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.map((entry) => (entry !== null && typeof entry === 'object' ? String((entry as DocumentData).id ?? '') : String(entry)))
    .filter((id) => id !== '');
}

/** Restoring the state a direct assignment replaced; without one nobody stays assigned. */
export function previousStateRestore(reservation: DocumentData, statuses: readonly StatusRecord[]): { patch: DocumentData; offers: DocumentData[] } {
  const previous = reservation.directAssignmentPreviousState;
  if (previous === null || typeof previous !== 'object') {
    return {
      patch: { driverStatus: statusIdFor(statuses, 'Unassigned', reservation.driverStatus), directAssignment: false, assignedDriver: null },
      offers: [],
    };
  }
  const state = previous as DocumentData;
  const orNull = (value: unknown) => (value === undefined ? null : value);
  const patch: DocumentData = {
    driverStatus: state.driverStatus ?? statusIdFor(statuses, 'Unassigned', reservation.driverStatus),
    directAssignment: orNull(state.directAssignment),
    assignedDriver: orNull(state.assignedDriver),
    driverAmount: orNull(state.driverAmount),
    offerComment: orNull(state.offerComment),
    directAssignmentPreviousState: null,
  };
  const offers = (Array.isArray(state.offers) ? state.offers : []).map((entry: DocumentData) => {
    const data = (entry?.reservationOfferData ?? {}) as DocumentData;
    return { ...data, id: entry?.resOfferId, status: entry?.status ?? data.status };
  });
  return { patch, offers };
}

export function planAction(kind: ActionKind, input: ActionInput): ActionPlan {
  const { reservation, statuses, tenantUid } = input;
  const id = reservation.id;
  const terms = { driverAmount: input.driverAmount, offerComment: input.offerComment };
  const base = { userReservationTenantUid: tenantUid, reservationId: id };
  const current = reservation.driverStatus;
  const offers = [...input.offers] as DocumentData[];
  const direct = input.mode === 'direct';
  switch (kind) {
    case 'sendOffers':
      return {
        path: 'reservations/offers/send',
        body: { ...base, usersToOffer: input.selectedCandidates.map(offeredParty), ...terms },
        patch: { driverStatus: statusIdFor(statuses, 'Offered', current), ...terms },
        offers, label: 'Driver offers', failureMessage: 'Could not send the selected offers.', success: 'Offers sent.', keepOpen: false,
      };
    case 'sendCommunities': {
      const chosen = idsOf(input.selectedCommunities);
      const offered = [...new Set([...idsOf(reservation.offeredCommunities), ...chosen])];
      return {
        path: 'reservations/offers/communities/send',
        body: { ...base, communitiesToOffer: [...input.selectedCommunities], ...terms },
        patch: { driverStatus: statusIdFor(statuses, 'Offered', current), offeredCommunities: offered, ...terms },
        offers, label: 'Community offers', failureMessage: 'Could not send the community offers.', success: 'Community offers sent.', keepOpen: false,
      };
    }
    case 'sendDirect':
      return {
        path: 'reservations/direct-assignation/send',
        body: { ...base, usersToOffer: input.selectedCandidates.slice(0, 1).map(offeredParty), ...terms },
        patch: { driverStatus: statusIdFor(statuses, 'Pre assigned', current), directAssignment: true, ...terms },
        offers, label: 'Direct assignment', failureMessage: 'Could not send the direct assignment.', success: 'Direct assignment sent.', keepOpen: false,
      };
    case 'updateTerms':
      return {
        path: 'reservations/offers/update-terms',
        body: { ...base, ...terms },
        patch: { ...terms },
        offers: offers.map((offer) => ({ ...offer, ...terms })),
        label: 'Offer terms', failureMessage: 'Could not update the live offer terms.', success: 'Live offers updated.', keepOpen: true,
      };
    case 'assign': {
      const chosen = input.selectedOffers[0];
      const pre = statusIdFor(statuses, 'Pre assigned');
      const taken = statusIdFor(statuses, 'Taken');
      return {
        path: 'reservations/offers/assign-driver',
        body: { ...base, offerToAssign: chosen },
        patch: { driverStatus: statusIdFor(statuses, 'Pre assigned', current) },
        offers: offers.map((offer) => ({ ...offer, status: offer.id === chosen?.id ? pre : taken })),
        label: 'Driver assignment', failureMessage: 'Could not assign the selected driver.', success: 'Driver assigned.', keepOpen: false,
      };
    }
    case 'delete': {
      const body = { ...base, offers: [...input.selectedOffers], ...(direct ? { directAssignmentOffer: true } : {}) };
      if (direct) {
        const restored = previousStateRestore(reservation, statuses);
        return { path: 'reservations/offers/delete', body, patch: restored.patch, offers: restored.offers,
          label: 'Delete direct assignment', failureMessage: 'Could not delete the direct assignment.', success: 'Direct assignment deleted.', keepOpen: false };
      }
      const removed = new Set(input.selectedOffers.map((offer) => offer.id));
      const remaining = offers.filter((offer) => !removed.has(String(offer.id)));
      const patch: DocumentData = remaining.length === 0
        ? { driverStatus: statusIdFor(statuses, 'Unassigned', current), assignedDriver: null, offeredCommunities: [] }
        : {};
      return { path: 'reservations/offers/delete', body, patch, offers: remaining,
        label: 'Delete offer', failureMessage: 'Could not delete the selected offer.', success: 'Offer deleted.', keepOpen: false };
    }
    case 'revoke': {
      const body = { ...base, driverToRevoke: input.selectedOffers[0], ...(direct ? { directAssignment: true } : {}) };
      if (direct) {
        const restored = previousStateRestore(reservation, statuses);
        return { path: 'reservations/assignation/revoke', body, patch: restored.patch, offers: restored.offers,
          label: 'Revoke direct assignment', failureMessage: 'Could not revoke the direct assignment.', success: 'Direct assignment revoked.', keepOpen: false };
      }
      const offered = statusIdFor(statuses, 'Offered');
      return {
        path: 'reservations/assignation/revoke', body,
        patch: { driverStatus: statusIdFor(statuses, 'Offered', current), directAssignment: null, assignedDriver: null },
        offers: offers.map((offer) => ({ ...offer, status: offered })),
        label: 'Revoke assignment', failureMessage: 'Could not revoke the assignment.', success: 'Assignment revoked.', keepOpen: false,
      };
    }
  }
}

/** The offers of a plan in the dialog's shape. */
export function shownOffers(plan: ActionPlan): Party[] {
  return plan.offers.map((offer, n) => normalizeOffer(offer, n));
}
