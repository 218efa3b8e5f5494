import { describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import type { DocumentData } from '@/platform/types';

const service = vi.hoisted(() => ({
  listJobLogs: vi.fn(),
  watchJobLogs: vi.fn(),
  stopped: 0,
  push: null as ((logs: DocumentData[]) => void) | null,
}));
vi.mock('@/reservations/reservations', () => ({
  listJobLogs: service.listJobLogs,
  watchJobLogs: service.watchJobLogs,
}));
vi.mock('@/core/company-resources', () => ({ companyResources: { statuses: [] } }));

const { default: ReservationTripLog } = await import('./ReservationTripLog.vue');

describe('ReservationTripLog', () => {
  it('without logs from its owner it reads and watches them itself, and stops watching when removed', async () => {
    service.listJobLogs.mockResolvedValue([{ id: 'a', tripStatus: 'atIamyJfP8XDbTfNuPNP', createdAt: 1765800000 }]);
    service.watchJobLogs.mockImplementation((_id: string, onData: (logs: DocumentData[]) => void) => {
      service.push = onData;
      return () => { service.stopped += 1; };
    });
    const wrapper = mount(ReservationTripLog, {
      props: { reservationId: 'res-1', reservation: { companyProfile: { timeZone: 'America/Chicago' } }, variant: 'form' },
    });
    await flushPromises();
    expect(service.listJobLogs).toHaveBeenCalledWith('res-1');
    expect(wrapper.text()).toContain('Latest: On the way');
    expect(wrapper.text()).toContain('Timezone: America/Chicago');
    service.push!([
      { id: 'b', tripStatus: 'ppoEFhV1VL98AQhUBInf', createdAt: 1765800600000 },
      { id: 'a', tripStatus: 'atIamyJfP8XDbTfNuPNP', createdAt: 1765800000 },
    ]);
    await flushPromises();
    expect(wrapper.findAll('tr.trip-row').map((row) => row.find('.trip-chip').text())).toEqual(['On the way', 'On location']);
    expect(wrapper.text()).toContain('Events: 2');
    wrapper.unmount();
    expect(service.stopped).toBe(1);
  });

  it('shows the logs its owner watches, with the detail texts', () => {
    const wrapper = mount(ReservationTripLog, { props: { reservationId: 'res-1', variant: 'detail', logs: [] } });
    expect(wrapper.text()).toContain('Live status updates reported by the driver app.');
    expect(wrapper.text()).toContain('Driver trip status changes will appear here in real time.');
    expect(wrapper.text()).toContain('Timezone: UTC');
  });
});
