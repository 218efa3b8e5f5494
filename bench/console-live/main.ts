/** The bench page: the console's own platform and notifications store, driven by bench/console-live-bench.mjs. */
import { afterDelivery, deliveries, kept, sockets } from './timed-socket';
import { computed } from 'vue';
import { platform } from '@/platform';
import { notificationsStore, startNotifications, stopNotifications } from '@/admin/notifications';
import { filterNotifications } from '@/admin/notifications-filter';

// What the bell and the Notifications screen derive from the store: evaluated once per delivery.
const active = computed(() => filterNotifications(notificationsStore.items, { status: 'active', type: '', search: '' }));
afterDelivery.read = () => void active.value.length;

function until(count: number, what: string): Promise<void> {
  const deadline = performance.now() + 60_000;
  return new Promise((resolve, reject) => {
    const poll = () => {
      if (deliveries.length >= count) resolve();
      else if (performance.now() > deadline) reject(new Error(`timed out waiting for ${what}`));
      else setTimeout(poll, 5);
    };
    poll();
  });
}

/** Waits until the store shows a change, so that no late delivery spills into the next round. */
async function settled(id: string, shown: (item: Record<string, unknown>) => boolean): Promise<void> {
  const deadline = performance.now() + 60_000;
  while (!notificationsStore.items.some((item) => item.id === id && shown(item))) {
    if (performance.now() > deadline) throw new Error(`timed out waiting for ${id}`);
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function run(email: string, password: string, rounds: { first: number; reconnect: number; change: number }) {
  const user = await platform.auth.signIn(email, password);
  const first: number[] = [];
  const parse: number[] = [];
  const reconnect: number[] = [];
  const change: number[] = [];
  let size = 0;
  for (let round = 0; round < rounds.first; round += 1) {
    deliveries.length = 0;
    startNotifications(user.uid);
    await until(1, 'the first snapshot');
    first.push(deliveries[0]);
    size = notificationsStore.items.length;
    if (round < rounds.first - 1) stopNotifications();
  }
  for (let round = 0; round < rounds.reconnect; round += 1) {
    deliveries.length = 0;
    // A dropped connection: the hub reconnects after its first back-off and subscribes again.
    sockets.at(-1)?.close();
    await platform.documents.update(`users/${user.uid}/notifications/n${String(round).padStart(6, '0')}`, { message: `edited ${round}` });
    await until(1, 'the snapshot after a reconnect');
    reconnect.push(deliveries[0]);
    await settled(`n${String(round).padStart(6, '0')}`, (item) => item.message === `edited ${round}`);
  }
  const ids = notificationsStore.items.map((item) => item.id);
  for (let round = 0; round < rounds.change; round += 1) {
    deliveries.length = 0;
    const id = ids[Math.floor(ids.length / 2) + round];
    await platform.documents.update(`users/${user.uid}/notifications/${id}`, { message: `change ${round}` });
    await until(1, 'one change');
    change.push(deliveries[0]);
    await settled(id, (item) => item.message === `change ${round}`);
  }
  stopNotifications();
  await platform.auth.signOut();
  // The share of the first snapshot that is the browser's JSON parsing of the message.
  for (let round = 0; round < 3; round += 1) {
    const start = performance.now();
    JSON.parse(kept.first);
    parse.push(performance.now() - start);
  }
  kept.first = '';
  return { size, first: median(first), reconnect: median(reconnect), change: median(change), parse: median(parse), all: { first, reconnect, change } };
}

(window as unknown as { bench: unknown }).bench = { run };
