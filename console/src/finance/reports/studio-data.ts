/** Where the studio reads and writes: reservations, offers and job logs, the operator's endpoints, presets. */
import { api } from '@/core/api';
import { queueWorkspaceSync } from '@/core/workspace-sync';
import { platform } from '@/platform';
import type { Unsubscribe } from '@/platform/types';
import { listCompanyCollection, listReservationsByDay } from '@/reservations/reservations';
import type { CompanySource } from './runs';
import { savedPreset, type PresetConfig, type ReportPreset } from './presets';

type Data = Record<string, unknown>;

export const companySource: CompanySource = {
  listReservations: (from, to) => listReservationsByDay(from, to) as Promise<Data[]>,
  listOffers: (id) => listCompanyCollection(`reservations/${encodeURIComponent(id)}/offers`) as Promise<Data[]>,
  listJobLogs: (id) => listCompanyCollection(`reservations/${encodeURIComponent(id)}/job-logs`) as Promise<Data[]>,
};

export const apiGet = (path: string, query: Record<string, unknown>): Promise<unknown> =>
  api.get(path, query as Record<string, string | number | boolean>);

/** The operator's commercial partner applications. */
export async function loadApplications(): Promise<Data[]> {
  const body = await api.get('admin/commercial-partners');
  const list = body !== null && typeof body === 'object' ? (body as Data).applications : undefined;
  return Array.isArray(list) ? list.filter((item): item is Data => item !== null && typeof item === 'object') : [];
}

const presetsPath = (uid: string) => `users/${uid}/reports`;

export function watchPresets(uid: string, onData: (presets: ReportPreset[]) => void, onError: (failure: Error) => void): Unsubscribe {
  return platform.documents.onQuery({ collection: presetsPath(uid) },
    (snapshot) => onData(snapshot.docs.map((doc) => savedPreset(doc.id, doc.data() ?? {}))), onError);
}

export interface SaveHandlers { onError: (message: string) => void }

/** Queues the new preset's document and returns its id at once. */
export function saveNewPreset(uid: string, name: string, config: PresetConfig, handlers: SaveHandlers): string {
  const id = platform.documents.newId();
  const now = platform.documents.serverTimestamp();
  void queueWorkspaceSync(() => platform.documents.set(`${presetsPath(uid)}/${id}`, { name, config, createdAt: now, updatedAt: now }), {
    label: 'Report preset', failureMessage: 'Unable to save the report preset.', onError: (_failure, message) => handlers.onError(message),
  });
  return id;
}

export function updatePreset(uid: string, id: string, name: string, config: PresetConfig, handlers: SaveHandlers): void {
  void queueWorkspaceSync(() => platform.documents.update(`${presetsPath(uid)}/${id}`, { name, config, updatedAt: platform.documents.serverTimestamp() }), {
    label: 'Report preset', failureMessage: 'Unable to save the report preset.', onError: (_failure, message) => handlers.onError(message),
  });
}

export const deletePreset = (uid: string, id: string): Promise<void> => platform.documents.delete(`${presetsPath(uid)}/${id}`);
