/**
 * A geofence created from a flat-rate row: checked, selected in the row at once, written in the
 * background; a failed write takes it out of the options and out of the row again.
 */
import type { LatLng } from '@/platform/types';
import type { ResourceRecord } from '@/resources/resource-repository';
import type { WorkspaceSyncOptions } from '@/core/workspace-sync';
import { isBlank, type FlatRate } from './rate-sheet';

export type FenceSide = 'pu' | 'do';
export const sideLabel = (side: FenceSide) => (side === 'pu' ? 'Pickup' : 'Drop-off');

export const inlineGeofenceMessages = {
  fenceRequired: 'Fence is required and must contain at least three points.',
  authentication: 'Authentication required.',
  rowGone: 'Unable to select the new geofence for this flat rate.',
  writeFailed: 'Unable to create the geofence.',
  queued: (side: FenceSide) => `${sideLabel(side)} geofence queued and selected.`,
} as const;

export interface InlineGeofenceDraft {
  name: string;
  code: string;
  rings: LatLng[][];
  center: LatLng;
  zoom: number;
}

const usable = (ring: readonly LatLng[]) =>
  ring.filter((p) => typeof p?.lat === 'number' && Number.isFinite(p.lat) && typeof p?.lng === 'number' && Number.isFinite(p.lng));

/** Which parts of the dialog are missing: blank name or code, or no ring of three points. */
export function inlineGeofenceProblems(draft: InlineGeofenceDraft): { name: boolean; code: boolean; fence: boolean } {
  return {
    name: isBlank(draft.name) || String(draft.name).trim() === '',
    code: isBlank(draft.code) || String(draft.code).trim() === '',
    fence: !draft.rings.some((ring) => usable(ring).length >= 3),
  };
}

/** The stored geofence: trimmed name and code, the first ring as `path`, every ring as `paths`. */
export function inlineGeofenceRecord(draft: InlineGeofenceDraft): Record<string, unknown> {
  const rings = draft.rings.map((ring) => usable(ring)).filter((ring) => ring.length >= 3);
  return {
    name: draft.name.trim(),
    code: draft.code.trim(),
    path: rings[0] ?? [],
    paths: rings.map((points) => ({ points })),
    center: { ...draft.center },
    zoom: draft.zoom,
  };
}

export interface InlineGeofenceContext {
  rows: FlatRate[];
  row: FlatRate;
  side: FenceSide;
  /** Geofences created here whose write has not shown up in the listener yet; the picker lists them. */
  pending: ResourceRecord[];
  prepared: { record: ResourceRecord; save: () => Promise<void> };
  queue: (task: () => Promise<void>, options: WorkspaceSyncOptions<void>) => unknown;
  showError: (message: string) => void;
}

/** Selects the prepared geofence in its row and queues its write; answers the message to show, or a refusal. */
export function selectInlineGeofence(context: InlineGeofenceContext): { ok: boolean; message: string } {
  const { rows, row, side, pending, prepared } = context;
  if (!rows.includes(row)) return { ok: false, message: inlineGeofenceMessages.rowGone };
  const id = prepared.record.id;
  pending.push(prepared.record);
  row[side] = id;
  context.queue(prepared.save, {
    label: 'Geofence',
    failureMessage: inlineGeofenceMessages.writeFailed,
    onError: (_error, message) => {
      const index = pending.findIndex((entry) => entry.id === id);
      if (index >= 0) pending.splice(index, 1);
      if (row[side] === id) row[side] = null;
      context.showError(message);
    },
  });
  return { ok: true, message: inlineGeofenceMessages.queued(side) };
}
