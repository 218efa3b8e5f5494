/**
 * Reverse geocoding of driver positions: one request at a time, one per position key (four
 * decimals), the first address kept for the life of the panel. Failures are ignored: the panel
 * then shows the coordinates.
 */
import type { LatLng, MapsService } from '@/platform/types';
import { positionKey } from './driver-view';

export interface GeocodeQueue {
  request(point: LatLng): void;
  stop(): void;
}

export function createGeocodeQueue(maps: Pick<MapsService, 'reverseGeocode'>, onAddress: (key: string, address: string) => void): GeocodeQueue {
  const asked = new Set<string>();
  const waiting: Array<{ key: string; point: LatLng }> = [];
  let running = false;
  let stopped = false;

  async function drain(): Promise<void> {
    if (running) return;
    running = true;
    while (!stopped && waiting.length > 0) {
      const { key, point } = waiting.shift()!;
      try {
        const answer = await maps.reverseGeocode!(point);
        const address = answer.results[0]?.formattedAddress ?? '';
        if (!stopped && address) onAddress(key, address);
      } catch {
        // The coordinates stay the label.
      }
    }
    running = false;
  }

  return {
    request(point) {
      if (stopped || !maps.reverseGeocode) return;
      const key = positionKey(point);
      if (asked.has(key)) return;
      asked.add(key);
      waiting.push({ key, point });
      void drain();
    },
    stop() {
      stopped = true;
      waiting.length = 0;
    },
  };
}
