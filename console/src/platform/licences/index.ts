/**
 * Public TLC records: driver licences and TLC-licensed vehicles. In the cloud build they are NYC
 * Open Data resources on the data host (plain public GETs); locally the backend serves stand-ins
 * under `/api/opendata/` with the same paths, query keys and fields. Values always travel as
 * encoded equality parameters, never inside a query expression.
 */
import type { LicenceLookup, LicencesService } from '../types';

export const driverLicenceResource = 'xjfq-wh2d';
export const vehicleResource = '8wbx-tsch';

/** "resource/{id}.json?{key}={value}" with the value encoded. */
export function resourcePath(resource: string, key: string, value: string): string {
  return `resource/${resource}.json?${new URLSearchParams({ [key]: value }).toString()}`;
}

async function lookup(response: Response): Promise<LicenceLookup> {
  if (!response.ok) return { ok: false, status: response.status, rows: [] };
  const body: unknown = await response.json().catch(() => null);
  const rows = Array.isArray(body) ? body.filter((row) => row !== null && typeof row === 'object') : [];
  return { ok: true, status: response.status, rows };
}

function service(get: (path: string) => Promise<Response>): LicencesService {
  return {
    driverLicences: async (licenseNumber) => lookup(await get(resourcePath(driverLicenceResource, 'license_number', licenseNumber))),
    vehicles: async (plate) => lookup(await get(resourcePath(vehicleResource, 'dmv_license_plate_number', plate))),
  };
}

/** `dataHost` is a host name ("data.cityofnewyork.us") or a full origin. */
export function createCloudLicences(dataHost: string, fetchImpl: typeof fetch = (...args) => fetch(...args)): LicencesService {
  const origin = /^https?:\/\//.test(dataHost) ? dataHost.replace(/\/+$/, '') : `https://${dataHost}`;
  return service((path) => fetchImpl(`${origin}/${path}`, { method: 'GET', headers: { Accept: 'application/json' } }));
}

/** The local backend's stand-ins; they sit behind the signed-in user's token like the rest of the API. */
export function createLocalLicences(
  baseUrl: string, token: (forceRefresh: boolean) => Promise<string | null>, fetchImpl: typeof fetch = (...args) => fetch(...args),
): LicencesService {
  const root = `${baseUrl.replace(/\/+$/, '')}/api/opendata`;
  return service(async (path) => {
    const send = async (force: boolean) => {
      const idToken = await token(force);
      return fetchImpl(`${root}/${path}`, { method: 'GET', headers: idToken ? { Authorization: `Bearer ${idToken}` } : {} });
    };
    const response = await send(false);
    return response.status === 401 ? send(true) : response;
  });
}
