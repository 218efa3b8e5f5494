import { beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises } from '@vue/test-utils';
import { createMemoryHistory, createRouter, type Router } from 'vue-router';

const session = vi.hoisted(() => ({
  sessionStore: { ready: true, user: null as null | { activeRole: string } },
  waitForAuthReady: vi.fn(async () => {}),
  companyAdminRole: 'company-admin',
}));
vi.mock('@/core/session', async () => {
  // Reactive, as the real store is, so that the router can follow the session.
  const { reactive } = await import('vue');
  session.sessionStore = reactive(session.sessionStore);
  return session;
});

const { routes, createConsoleRouter } = await import('./router');

function routerAt(): Router {
  return createConsoleRouter(createMemoryHistory());
}

async function land(path: string): Promise<string> {
  const router = routerAt();
  await router.push(path).catch(() => {});
  return router.currentRoute.value.fullPath;
}

describe('route guard', () => {
  beforeEach(() => { session.sessionStore.user = null; });

  it.each([
    ['/reservations/abc', '/login', '/reservations/abc'],
    ['/reports?tab=tlc#top', '/login', '/reports?tab=tlc#top'],
    ['/access-denied', '/access-denied', undefined],
    ['/login', '/login', undefined],
  ])('signed out, %s leads to %s (redirect %s)', async (path, target, redirect) => {
    const router = routerAt();
    await router.push(path).catch(() => {});
    expect(router.currentRoute.value.path).toBe(target);
    expect(router.currentRoute.value.query.redirect).toBe(redirect);
  });

  it('percent-encodes the redirect address in the query text', async () => {
    expect(await land('/reports?tab=tlc')).toBe('/login?redirect=%2Freports%3Ftab%3Dtlc');
  });

  it.each([
    ['/', '/access-denied'],
    ['/reservations', '/access-denied'],
    ['/login', '/access-denied'],
  ])('a driver opening %s lands on %s', async (path, target) => {
    session.sessionStore.user = { activeRole: 'driver' };
    expect(await land(path)).toBe(target);
  });

  it.each([
    ['/login', '/'],
    ['/increases-decreases', '/resources/overrides'],
    ['/geofences', '/resources/geofences'],
  ])('an administrator opening %s lands on %s', async (path, target) => {
    session.sessionStore.user = { activeRole: 'company-admin' };
    expect(await land(path)).toBe(target);
  });

  it('waits for the first authentication state before deciding', async () => {
    // The stored session is restored only after the first navigation started.
    let restore!: () => void;
    session.waitForAuthReady.mockImplementationOnce(() => new Promise<void>((resolve) => {
      restore = () => {
        session.sessionStore.user = { activeRole: 'company-admin' };
        resolve();
      };
    }));
    const router = routerAt();
    const landing = router.push('/reservations');
    await flushPromises();
    restore();
    await landing;
    expect(router.currentRoute.value.fullPath).toBe('/reservations');
  });
});

describe('session ending while a screen is shown', () => {
  beforeEach(() => { session.sessionStore.user = null; });

  it.each([
    ['an administrator on a signed-in screen', '/reports?tab=tlc', '/login?redirect=%2Freports%3Ftab%3Dtlc', 'company-admin'],
    ['an administrator on the dashboard', '/', '/login?redirect=%2F', 'company-admin'],
    ['a driver on the access-denied screen', '/access-denied', '/access-denied', 'driver'],
  ])('%s: %s leads to %s at once', async (_who, shown, target, role) => {
    session.sessionStore.user = { activeRole: role };
    const router = routerAt();
    await router.push(shown);
    expect(router.currentRoute.value.fullPath).toBe(shown);
    session.sessionStore.user = null;
    await flushPromises();
    expect(router.currentRoute.value.fullPath).toBe(target);
  });
});

describe('route table', () => {
  const router = createRouter({ history: createMemoryHistory(), routes });

  it.each([
    ['/reservations/new', 'New reservation', 'Operations'],
    ['/reservations/abc', 'Reservation', 'Operations'],
    ['/reservations/abc/edit', 'Edit reservation', 'Operations'],
    ['/partners/audit-center', 'Audit center', 'Partners'],
    ['/partners/driver/u2/a%40b.test', 'Partner profile', 'Partners'],
    ['/resources/fleet/f1', 'Editor', 'Company'],
    ['/people', 'Drivers and dispatchers', 'Company'],
    ['/', 'Dashboard', 'Overview'],
  ])('%s is "%s" in "%s" and requires sign-in', (path, title, section) => {
    const match = router.resolve(path);
    expect(match.meta).toMatchObject({ title, section, requiresAuth: true, public: false });
  });

  it('names the partner profile and has no catch-all', () => {
    expect(router.resolve({ name: 'partner-profile', params: { role: 'driver', uid: 'u', email: 'e' } }).path).toBe('/partners/driver/u/e');
    expect(router.resolve('/nowhere').matched).toHaveLength(0);
  });
});
