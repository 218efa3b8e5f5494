/**
 * What the top bar shows for a route: section, page title or breadcrumb, and
 * whether the content uses the enlarged management layout.
 */
import { getResourceDefinition } from '@/resources/resources';

/** The parts of a route this derivation looks at. */
export interface RouteFacts {
  path: string;
  params: Record<string, unknown>;
  meta: Record<string, unknown>;
}

export interface PageContextFacts {
  path: string;
  detailLabel: string;
}

export interface Breadcrumb {
  parentLabel: string;
  parentLink: string;
  detailLabel: string;
}

const defaultTitle = 'Tessaro Company';

/** Resources whose screens are management tables and editors with larger type and images. */
const enlargedResources = new Set([
  'addons',
  'vehicleTypes',
  'fleet',
  'serviceTypes',
  'companyProfiles',
  'merchantAccounts',
  'overrides',
  'geofences',
  'taxes',
  'bonuses',
]);

function metaText(meta: Record<string, unknown>, key: string): string {
  const value = meta[key];
  return typeof value === 'string' ? value : '';
}

export function resourceKeyOf(route: RouteFacts): string {
  const key = route.params.resourceKey;
  if (typeof key === 'string') return key;
  return Array.isArray(key) && typeof key[0] === 'string' ? key[0] : '';
}

export function pageTitle(route: RouteFacts): string {
  return getResourceDefinition(resourceKeyOf(route))?.title || metaText(route.meta, 'title') || defaultTitle;
}

export function sectionLabel(route: RouteFacts): string {
  if (getResourceDefinition(resourceKeyOf(route))) return 'Company management';
  return metaText(route.meta, 'section') || 'Company';
}

export function usesEnlargedLayout(route: RouteFacts): boolean {
  const { path } = route;
  if (path === '/notifications' || path.startsWith('/rates')) return true;
  return enlargedResources.has(resourceKeyOf(route));
}

/** The breadcrumb of a detail screen, once that screen has named its record for this path. */
export function breadcrumb(route: RouteFacts, context: PageContextFacts): Breadcrumb | null {
  if (!context.path || context.path !== route.path) return null;
  const inReservations = route.path.startsWith('/reservations/');
  const resourceKey = resourceKeyOf(route);
  let parentLink = '/';
  if (resourceKey) parentLink = `/resources/${encodeURIComponent(resourceKey)}`;
  else if (inReservations) parentLink = '/reservations';
  else if (route.path.startsWith('/rates/')) parentLink = '/rates';
  return {
    parentLabel: inReservations ? 'Reservations' : pageTitle(route),
    parentLink,
    detailLabel: context.detailLabel,
  };
}
