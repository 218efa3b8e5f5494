import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';

type OnEvent = (message: unknown) => void;
type Handler = (args: Record<string, unknown> | undefined, onEvent?: OnEvent) => Promise<unknown>;

/** A stand-in for the host's command bridge with one handler per command. */
function installHost(handlers: Record<string, Handler>) {
  const invoke = vi.fn((command: string, args?: object, onEvent?: OnEvent) => {
    const handler = handlers[command];
    return handler ? handler(args as Record<string, unknown>, onEvent) : Promise.reject(new Error(`not permitted: ${command}`));
  });
  window.__TESSARO_HOST__ = { invoke };
  return invoke;
}

const offer = { rid: 7, version: '0.2.0', currentVersion: '0.1.12', body: 'Faster reservations list.' };

/** A fresh copy of the store and banner, as after a start of the application. */
async function start() {
  vi.resetModules();
  const updater = await import('@/core/updater');
  const { default: UpdateBanner } = await import('./UpdateBanner.vue');
  const wrapper = mount(UpdateBanner);
  return { updater, wrapper };
}

function buttons(wrapper: ReturnType<typeof mount>) {
  return wrapper.findAll('button').map((b) => b.text());
}

describe('update banner', () => {
  beforeEach(() => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    delete window.__TESSARO_HOST__;
    vi.restoreAllMocks();
  });

  it('checks nothing and shows nothing in an ordinary browser, and the same check inside the host offers the update', async () => {
    const { updater, wrapper } = await start();
    await updater.checkForUpdate();
    await flushPromises();
    expect(updater.updateState).toMatchObject({ checking: false, availableVersion: '' });
    expect(wrapper.find('.update-banner').exists()).toBe(false);

    // The host's bridge with an offer: the same store and banner show it, so the silence above was the browser's.
    const invoke = installHost({ 'plugin:updater|check': async () => offer });
    await updater.checkForUpdate();
    await flushPromises();
    expect(invoke).toHaveBeenCalledWith('plugin:updater|check');
    expect(wrapper.get('.update-banner-title').text()).toBe('Tessaro Company 0.2.0 is ready');
  });

  it('offers the update with its notes as plain text, or the fallback line without notes', async () => {
    installHost({ 'plugin:updater|check': async () => ({ ...offer, body: '<b>Faster</b> list' }) });
    const { updater, wrapper } = await start();
    await updater.checkForUpdate();
    await flushPromises();

    const banner = wrapper.get('.update-banner');
    expect(banner.attributes('role')).toBe('status');
    expect(banner.attributes('aria-live')).toBe('polite');
    expect(wrapper.get('.update-banner-title').text()).toBe('Tessaro Company 0.2.0 is ready');
    expect(wrapper.get('.update-banner-detail').text()).toBe('<b>Faster</b> list');
    expect(wrapper.find('.update-banner-detail b').exists()).toBe(false);
    expect(buttons(wrapper)).toEqual(['Later', 'Update now']);

    installHost({ 'plugin:updater|check': async () => ({ ...offer, body: '' }) });
    await updater.checkForUpdate();
    await flushPromises();
    expect(wrapper.get('.update-banner-detail').text()).toBe('Install the update now. The app will restart when it is ready.');
  });

  it('shows no banner when the host has no newer version, and only a warning when the check fails', async () => {
    installHost({ 'plugin:updater|check': async () => null });
    const { updater, wrapper } = await start();
    await updater.checkForUpdate();
    await flushPromises();
    expect(wrapper.find('.update-banner').exists()).toBe(false);

    installHost({ 'plugin:updater|check': () => Promise.reject('The update feed could not be fetched.') });
    await updater.checkForUpdate();
    await flushPromises();
    expect(wrapper.find('.update-banner').exists()).toBe(false);
    expect(console.warn).toHaveBeenCalledWith('Unable to check for Tessaro Company updates', 'The update feed could not be fetched.');
    expect(updater.updateState.checking).toBe(false);
  });

  it('shows download progress in MB while installing, then restarts into the new version', async () => {
    let emit: OnEvent = () => {};
    let finish: () => void = () => {};
    const invoke = installHost({
      'plugin:updater|check': async () => offer,
      'plugin:updater|download_and_install': (_args, onEvent) => {
        emit = onEvent!;
        return new Promise<unknown>((resolve) => { finish = () => resolve(null); });
      },
      'plugin:process|restart': async () => null,
    });
    const { updater, wrapper } = await start();
    await updater.checkForUpdate();
    await flushPromises();

    await wrapper.get('.update-banner-install').trigger('click');
    await flushPromises();
    expect(invoke).toHaveBeenCalledWith('plugin:updater|download_and_install', { rid: 7, restartAfterInstall: true }, expect.any(Function));
    expect(wrapper.get('.update-banner-detail').text()).toBe('Downloading update… starting');
    expect(buttons(wrapper)).toEqual(['Updating…']);
    expect(wrapper.get('.update-banner-install').attributes('disabled')).toBeDefined();
    await updater.installUpdate();  // one installation at a time
    expect(invoke.mock.calls.filter(([command]) => command === 'plugin:updater|download_and_install')).toHaveLength(1);

    emit({ event: 'Started', data: { contentLength: 6_000_000 } });
    for (let i = 0; i < 5; i += 1) emit({ event: 'Progress', data: { chunkLength: 1_048_576 } });
    await flushPromises();
    expect(updater.updateState.downloadProgress).toBe(5_242_880);
    expect(wrapper.get('.update-banner-detail').text()).toBe('Downloading update… 5.0 MB');

    emit({ event: 'Finished' });
    finish();
    await flushPromises();
    expect(invoke).toHaveBeenLastCalledWith('plugin:process|restart');
  });

  it('shows an installation failure and keeps both buttons', async () => {
    let failure: unknown = 'The update package does not match its signature.';
    installHost({
      'plugin:updater|check': async () => offer,
      'plugin:updater|download_and_install': () => Promise.reject(failure),
    });
    const { updater, wrapper } = await start();
    await updater.checkForUpdate();
    await flushPromises();

    await wrapper.get('.update-banner-install').trigger('click');
    await flushPromises();
    expect(wrapper.get('.update-banner-error').text()).toBe('The update package does not match its signature.');
    expect(buttons(wrapper)).toEqual(['Later', 'Update now']);
    expect(updater.updateState.installing).toBe(false);

    failure = new Error('');
    await wrapper.get('.update-banner-install').trigger('click');
    await flushPromises();
    expect(wrapper.get('.update-banner-error').text()).toBe('The update could not be installed.');
  });

  it('"Later" releases the offer until the next start, which offers it again', async () => {
    const invoke = installHost({
      'plugin:updater|check': async () => offer,
      'plugin:resources|close': async () => null,
    });
    const first = await start();
    await first.updater.checkForUpdate();
    await flushPromises();

    await first.wrapper.get('.update-banner-later').trigger('click');
    await flushPromises();
    expect(first.wrapper.find('.update-banner').exists()).toBe(false);
    expect(invoke).toHaveBeenCalledWith('plugin:resources|close', { rid: 7 });
    await first.updater.installUpdate();
    expect(invoke).not.toHaveBeenCalledWith('plugin:updater|download_and_install', expect.anything(), expect.anything());

    const next = await start();
    await next.updater.checkForUpdate();
    await flushPromises();
    expect(next.wrapper.get('.update-banner-title').text()).toBe('Tessaro Company 0.2.0 is ready');
  });
});
