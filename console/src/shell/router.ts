/**
 * The console's route table and the guard that keeps everybody but a company
 * administrator out. Views load on first use; screens still to come are small
 * placeholder modules that their own work replaces file by file.
 */
import { watch } from 'vue';
import {
  createRouter, createWebHashHistory,
  type LocationQueryRaw, type RouteLocationNormalized, type RouteLocationRaw, type RouteRecordRaw, type Router, type RouterHistory,
} from 'vue-router';
import { companyAdminRole, sessionStore, waitForAuthReady } from '@/core/session';

declare module 'vue-router' {
  interface RouteMeta {
    public?: boolean;
    requiresAuth?: boolean;
    title?: string;
    section?: string;
  }
}

function page(title: string, section: string) {
  return { public: false, requiresAuth: true, title, section };
}

const placeholder = () => import('@/widgets/PlaceholderView.vue');

// Static segments stand before parameters (the router ranks them first anyway).
const shellChildren: RouteRecordRaw[] = [
  { path: '', component: () => import('@/finance/DashboardView.vue'), meta: page('Dashboard', 'Overview') },
  { path: 'reservations', component: () => import('@/reservations/ReservationsView.vue'), meta: page('Reservations', 'Operations') },
  { path: 'reservations/new', component: () => import('@/reservations/ReservationFormView.vue'), meta: page('New reservation', 'Operations') },
  { path: 'reservations/:id/edit', component: () => import('@/reservations/ReservationFormView.vue'), meta: page('Edit reservation', 'Operations') },
  { path: 'reservations/:id', component: () => import('@/reservations/ReservationDetailView.vue'), meta: page('Reservation', 'Operations') },
  { path: 'partners/commercial-program', component: () => import('@/partners/CommercialPartnerView.vue'), meta: page('Commercial Partner Program', 'Partners') },
  { path: 'partners/audit-center', component: () => import('@/partners/PartnerAuditCenterView.vue'), meta: page('Audit center', 'Partners') },
  { path: 'partners/:role/:uid/:email', name: 'partner-profile', component: () => import('@/partners/PartnerProfileView.vue'), meta: page('Partner profile', 'Partners') },
  { path: 'partners', component: () => import('@/partners/PartnersView.vue'), meta: page('Partners', 'Partners') },
  {
    path: 'trips',
    component: placeholder,
    props: { title: 'Trips', copy: 'Dispatch and trip operations will be ported here.' },
    meta: page('Trips', 'Operations'),
  },
  { path: 'rates', component: () => import('@/resources/RateGeneratorListView.vue'), meta: page('Rate generator', 'Rate management') },
  { path: 'rates/:id', component: () => import('@/resources/RateGeneratorDetailView.vue'), meta: page('Rate detail', 'Rate management') },
  { path: 'increases-decreases', redirect: '/resources/overrides' },
  { path: 'geofences', redirect: '/resources/geofences' },
  { path: 'resources/:resourceKey', component: () => import('@/resources/ResourceListView.vue'), meta: page('Management', 'Company') },
  { path: 'resources/:resourceKey/:id', component: () => import('@/resources/ResourceEditorView.vue'), meta: page('Editor', 'Company') },
  {
    path: 'people',
    component: placeholder,
    props: { title: 'Drivers and dispatchers', copy: 'Company team management will be ported here.' },
    meta: page('Drivers and dispatchers', 'Company'),
  },
  { path: 'income', component: () => import('@/finance/IncomeView.vue'), meta: page('Income', 'Company') },
  { path: 'notifications', component: () => import('@/admin/NotificationsView.vue'), meta: page('Notifications', 'Company activity') },
  { path: 'reports', component: () => import('@/finance/ReportsView.vue'), meta: page('Reports', 'Company') },
  { path: 'docs-library', component: () => import('@/admin/DocsLibraryView.vue'), meta: page('Docs library', 'Company') },
];

// No catch-all: an address that matches nothing shows no view.
export const routes: RouteRecordRaw[] = [
  { path: '/login', component: () => import('./LoginView.vue'), meta: { public: true, requiresAuth: false, title: 'Sign in', section: '' } },
  {
    path: '/access-denied',
    component: () => import('./AccessDeniedView.vue'),
    meta: { public: true, requiresAuth: false, title: 'Access denied', section: '' },
  },
  {
    path: '/',
    component: () => import('./DesktopShell.vue'),
    meta: { public: false, requiresAuth: true, title: '', section: '' },
    children: shellChildren,
  },
];

const requiresSignIn = (route: RouteLocationNormalized) => route.matched.some((record) => record.meta.requiresAuth === true);

/** The sign-in screen for a signed-in route, coming back to it afterwards, as the guard sends it. */
function signInFor(route: RouteLocationNormalized): RouteLocationRaw {
  return { path: '/login', query: { redirect: route.fullPath } };
}

/** Decides a navigation once the first authentication state is known. */
export async function sessionGuard(to: RouteLocationNormalized): Promise<true | RouteLocationRaw> {
  await waitForAuthReady();
  const user = sessionStore.user;
  const isAdmin = user !== null && user.activeRole === companyAdminRole;
  const requiresAuth = requiresSignIn(to);
  if (requiresAuth && !user) return signInFor(to);
  if (requiresAuth && !isAdmin) return { path: '/access-denied' };
  if (to.path === '/login' && user) return { path: isAdmin ? '/' : '/access-denied' };
  return true;
}

/** Query text with every value fully percent-encoded, so that a redirect address reads as one value. */
export function stringifyQuery(query: LocationQueryRaw | undefined): string {
  const parts: string[] = [];
  for (const [name, raw] of Object.entries(query ?? {})) {
    for (const value of Array.isArray(raw) ? raw : [raw]) {
      if (value === undefined) continue;
      const key = encodeURIComponent(name);
      parts.push(value === null ? key : `${key}=${encodeURIComponent(String(value))}`);
    }
  }
  return parts.join('&');
}

export function createConsoleRouter(history: RouterHistory = createWebHashHistory()): Router {
  const router = createRouter({ history, routes, stringifyQuery });
  router.beforeEach(sessionGuard);
  // However the session ends while a signed-in screen is shown (a revoked refresh token, a second
  // 401 from the company API, a password reset elsewhere), that screen gives way to the sign-in
  // screen at once, not at the next click.
  watch(
    () => sessionStore.user,
    (user) => {
      const shown = router.currentRoute.value;
      if (!user && requiresSignIn(shown)) void router.replace(signInFor(shown));
    },
  );
  return router;
}
