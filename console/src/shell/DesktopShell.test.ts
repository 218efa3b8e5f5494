import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { defineComponent, h } from 'vue';
import { createMemoryHistory, createRouter, RouterView, type Router } from 'vue-router';
import type { QuerySnapshot } from '@/platform/types';

const session = vi.hoisted(() => ({ user: null as Record<string, unknown> | null, signOut: vi.fn() }));
const notificationListeners = vi.hoisted(() => [] as Array<(snap: QuerySnapshot) => void>);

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
      update: async () => {},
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
