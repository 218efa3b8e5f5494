import { describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { nextTick } from 'vue';
import { createMemoryHistory, createRouter } from 'vue-router';

const session = vi.hoisted(() => ({ sessionStore: { ready: false } }));
vi.mock('@/core/session', async () => {
  const { reactive } = await import('vue');
  session.sessionStore = reactive({ ready: false });
  return session;
});
const updater = vi.hoisted(() => ({ checkForUpdate: vi.fn(async () => {}) }));
// Keep the real update store (the banner reads it); only the check is observed.
vi.mock('@/core/updater', async (importOriginal) => ({ ...(await importOriginal<object>()), ...updater }));

const { default: App } = await import('./App.vue');

describe('root component', () => {
  it('shows the boot screen until the session is known, then the routed view; checks for updates after 4000 ms', async () => {
    vi.useFakeTimers();
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: { template: '<p class="routed">routed</p>' } }] });
    await router.push('/');
    const wrapper = mount(App, { global: { plugins: [router] } });
    expect(wrapper.find('.boot-mark').text()).toBe('T');
    expect(wrapper.text()).toContain('Loading company workspace…');
    expect(wrapper.find('.routed').exists()).toBe(false);

    session.sessionStore.ready = true;
    await nextTick();
    expect(wrapper.find('.boot-screen').exists()).toBe(false);
    expect(wrapper.find('.routed').exists()).toBe(true);

    vi.advanceTimersByTime(3999);
    expect(updater.checkForUpdate).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(updater.checkForUpdate).toHaveBeenCalledOnce();
    vi.useRealTimers();
  });
});
