import { describe, expect, it, vi } from 'vitest';
import { nextTick, shallowReactive } from 'vue';

type Deliver = (records: Array<Record<string, unknown>>) => void;
const feed = vi.hoisted(() => ({ deliver: null as null | ((records: Array<Record<string, unknown>>) => void), stopped: 0 }));

vi.mock('@/reservations/reservations', () => ({
  isNamedByRefund: () => false,
  listReservationsByDay: async () => [],
  watchReservationsByDay: (_from: number, _to: number, deliver: Deliver) => {
    feed.deliver = deliver;
    return () => { feed.stopped += 1; };
  },
}));
vi.mock('@/core/company-resources', async () => {
  const state = shallowReactive({ statuses: [] as unknown[], companyProfiles: [] as unknown[] });
  return { companyResources: state };
});

const { watchIncome } = await import('./income');
const { companyResources } = await import('@/core/company-resources');
// The mock's state is writable; screens only ever see the read-only view.
const setStatuses = (list: unknown[]) => { (companyResources as unknown as { statuses: unknown[] }).statuses = list; };

describe('watchIncome', () => {
  it('counts again when the status names arrive after the reservations, and stops both feeds', async () => {
    const counted: string[][] = [];
    const stop = watchIncome(0, 2_000_000_000, '', (summary) => counted.push(summary.reservations.map((r) => String(r.id))));
    feed.deliver!([
      { id: 'kept', day: 1_700_000_000, rateData: { price: 10 }, reservationStatus: 'st-done' },
      { id: 'gone', day: 1_700_000_000, rateData: { price: 20 }, reservationStatus: 'st-x' },
    ]);
    expect(counted.at(-1)).toEqual(['kept', 'gone']);

    setStatuses([{ id: 'st-done', name: 'Done' }, { id: 'st-x', name: 'Cancelled' }]);
    await nextTick();
    expect(counted.at(-1)).toEqual(['kept']);

    stop();
    expect(feed.stopped).toBe(1);
    setStatuses([]);
    await nextTick();
    expect(counted).toHaveLength(2);
  });
});
