import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { defineComponent, h } from 'vue';
import { createMemoryHistory, createRouter, RouterView, type Router } from 'vue-router';
import type { QuerySnapshot } from '@/platform/types';

const session = vi.hoisted(() => ({ user: null as Record<string, unknown> | null, signOut: vi.fn() }));
const notificationListeners = vi.hoisted(() => [] as Array<(snap: QuerySnapshot) => void>);
const documentUpdates = vi.hoisted(() => [] as Array<[string, Record<string, unknown>]>);

vi.mock('@/core/session', async () => {
  const { reactive: makeReactive } = await import('vue');
  const store = makeReactive({ ready: true, user: null as Record<string, unknown> | null });
  Object.defineProperty(session, 'user', { get: () => store.user, set: (value) => { store.user = value; } });
  return {
    companyAdminRole: 'company-admin',
    sessionStore: store,
    waitForAuthReady: () => Promise.resolve(),
    signOutSession: session.signOut,
  };
});
vi.mock('@/core/company-resources', async () => {
  const { reactive: makeReactive } = await import('vue');
  return { companyResources: makeReactive({ loading: false, companyProfiles: [] }), loadCompanyResources: vi.fn(async () => {}) };
});
vi.mock('@/core/app-version', () => ({ getAppVersion: async () => 'Development' }));
vi.mock('@/platform', () => ({
  platform: {
    documents: {
      get: async () => ({ id: 'u1', path: 'users/u1', exists: true, data: () => ({ code: 'TC-4821' }) }),
      onQuery: (_spec: unknown, next: (snap: QuerySnapshot) => void) => {
        notificationListeners.push(next);
        return () => {};
      },
      batch: () => ({ update() { return this; }, commit: async () => {} }),
      update: async (path: string, fields: Record<string, unknown>) => { documentUpdates.push([path, fields]); },
    },
  },
}));

import DesktopShell from './DesktopShell.vue';
import { dismissWorkspaceSync, queueWorkspaceSync } from '@/core/workspace-sync';

const Blank = defineComponent({ render: () => h('div', { class: 'blank-view' }) });

function makeRouter(): Router {
  return createRouter({
    history: createMemoryHistory(),
    routes: [
      { path: '/login', component: Blank },
      {
        path: '/',
        component: DesktopShell,
        children: [
          { path: '', component: Blank, meta: { title: 'Dashboard', section: 'Overview' } },
          { path: 'notifications', component: Blank, meta: { title: 'Notifications', section: 'Company activity' } },
          { path: 'resources/:resourceKey', component: Blank, meta: { title: 'Management', section: 'Company' } },
          // Every other navigation target of the sidebar.
          { path: ':rest(.*)*', component: Blank },
        ],
      },
    ],
  });
}

let wrapper: VueWrapper | null = null;

async function mountShell(path = '/'): Promise<{ wrapper: VueWrapper; router: Router }> {
  const router = makeRouter();
  await router.push(path);
  await router.isReady();
  const Root = defineComponent({ render: () => h(RouterView) });
  wrapper = mount(Root, { global: { plugins: [router] }, attachTo: document.body });
  await flushPromises();
  return { wrapper, router };
}

beforeEach(() => {
  localStorage.clear();
  session.user = { uid: 'u1', email: 'admin@demo.test', displayName: '', activeRole: 'company-admin', activeSubrole: '', claims: {} };
  notificationListeners.length = 0;
  documentUpdates.length = 0;
});

afterEach(() => {
  wrapper?.unmount();
  wrapper = null;
  dismissWorkspaceSync();
});

describe('DesktopShell', () => {
  it('names an administrator without display name or profiles and shows the stored user code', async () => {
    const { wrapper } = await mountShell();
    expect(wrapper.find('.account-name').text()).toBe('Company administrator');
    expect(wrapper.find('.avatar').text()).toBe('CA');
    await wrapper.find('.account-summary').trigger('keydown', { key: 'Enter' });
    expect(wrapper.find('.code-text').text()).toBe('TC-4821');
    expect(wrapper.find('.menu-version').text()).toBe('Version Development');
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await flushPromises();
    expect(wrapper.find('.account-menu').exists()).toBe(false);
  });

  it('shows "Syncing 2" for two saves and "Sync failed" after a failure, cleared by a click', async () => {
    const { wrapper } = await mountShell();
    expect(wrapper.find('.sync-indicator').exists()).toBe(false);
    let failFirst!: (error: Error) => void;
    let finishSecond!: () => void;
    void queueWorkspaceSync(() => new Promise((_resolve, reject) => { failFirst = reject; }));
    void queueWorkspaceSync(() => new Promise<void>((resolve) => { finishSecond = resolve; }));
    await flushPromises();
    const indicator = () => wrapper.find('.sync-indicator');
    expect(indicator().text()).toBe('Syncing 2');
    expect(indicator().attributes('disabled')).toBeDefined();

    failFirst(new Error('Vehicle could not be saved.'));
    finishSecond();
    await flushPromises();
    expect(indicator().text()).toContain('Sync failed');
    expect(indicator().attributes('title')).toBe('Vehicle could not be saved. Click to dismiss.');
    await indicator().trigger('click');
    expect(indicator().exists()).toBe(false);
  });

  it('shows the bell badge as "99+" and at most five recent notifications', async () => {
    const { wrapper } = await mountShell('/resources/fleet');
    expect(wrapper.find('.topbar-title').text()).toBe('Fleet');
    expect(wrapper.find('.topbar-section').text()).toBe('Company management');
    const docs = Array.from({ length: 150 }, (_, index) => ({
      id: `n${index}`, path: '', exists: true, data: () => ({ message: `Event ${index}`, readed: false }),
    }));
    notificationListeners.at(-1)!({ docs, docChanges: [], size: docs.length, empty: false });
    await flushPromises();
    expect(wrapper.find('[data-testid="notification-badge"]').text()).toBe('99+');
    await wrapper.find('.bell-trigger').trigger('click');
    expect(wrapper.findAll('.panel-item')).toHaveLength(5);
    expect(wrapper.find('.panel-action').text()).toBe('Mark all read');
  });
});

describe('DesktopShell bell', () => {
  it.each([
    ['an unread notification is marked read and opens its target', false, '/reservations/R1', [['users/u1/notifications/n1', { readed: true }]]],
    ['a read notification opens its target and writes nothing', true, '/reservations/R1', []],
  ])('%s', async (_name, readed, target, updates) => {
    const { wrapper, router } = await mountShell();
    const docs = [{ id: 'n1', path: '', exists: true, data: () => ({ message: 'Booked', type: 'reservation', reservationId: 'R1', readed }) }];
    notificationListeners.at(-1)!({ docs, docChanges: [], size: 1, empty: false });
    await flushPromises();
    await wrapper.find('.bell-trigger').trigger('click');
    await wrapper.find('.panel-item').trigger('click');
    await flushPromises();
    expect(router.currentRoute.value.fullPath).toBe(target);
    expect(documentUpdates).toEqual(updates.map(([path, fields]) => [path, expect.objectContaining(fields)]));
  });
});

/** Counts the listeners added to the given targets and not removed since. */
function trackListeners(targets: Record<string, EventTarget>): Set<string> {
  const live = new Set<string>();
  const ids = new Map<unknown, number>();
  const keyOf = (name: string, type: string, listener: unknown, options: unknown) => {
    if (!ids.has(listener)) ids.set(listener, ids.size);
    const capture = typeof options === 'boolean' ? options : Boolean((options as { capture?: boolean } | undefined)?.capture);
    return `${name} ${type}${capture ? ' (capture)' : ''} #${ids.get(listener)}`;
  };
  for (const [name, target] of Object.entries(targets)) {
    const add = target.addEventListener.bind(target);
    const remove = target.removeEventListener.bind(target);
    vi.spyOn(target, 'addEventListener').mockImplementation((type, listener, options) => {
      live.add(keyOf(name, type, listener, options));
      add(type, listener, options);
    });
    vi.spyOn(target, 'removeEventListener').mockImplementation((type, listener, options) => {
      live.delete(keyOf(name, type, listener, options));
      remove(type, listener, options);
    });
  }
  return live;
}

describe('DesktopShell teardown', () => {
  it('removes every window, document and media-query listener it added', async () => {
    const motion = Object.assign(new EventTarget(), { matches: false, media: '(prefers-reduced-motion: reduce)' });
    const originalMatchMedia = window.matchMedia;
    window.matchMedia = (() => motion) as unknown as typeof window.matchMedia;
    const live = trackListeners({ window, document, 'media query': motion });
    try {
      const { wrapper: shell } = await mountShell();
      await shell.find('.bell-trigger').trigger('click');
      await shell.find('.account-summary').trigger('click');
      await flushPromises();
      expect(live.size).toBeGreaterThan(0);
      shell.unmount();
      wrapper = null;
      expect([...live]).toEqual([]);
    } finally {
      vi.restoreAllMocks();
      window.matchMedia = originalMatchMedia;
    }
  });
});
