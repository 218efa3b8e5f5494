import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const bridge = vi.hoisted(() => ({ current: null as null | { invoke: ReturnType<typeof vi.fn> } }));
vi.mock('@/core/app-version', () => ({ hostBridge: () => bridge.current }));

import { saveCsv, type BrowserDownload } from './save-csv';

function browserDouble(): BrowserDownload & { calls: string[] } {
  const calls: string[] = [];
  return {
    calls,
    createObjectURL: (blob) => {
      calls.push(`create ${blob.type} ${blob.size}`);
      return 'blob:csv-1';
    },
    revokeObjectURL: (url) => calls.push(`revoke ${url}`),
    click: (url, name) => calls.push(`click ${url} ${name}`),
  };
}

describe('saving the CSV', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    bridge.current = null;
  });

  it('inside the host asks save_csv and reports the path it wrote', async () => {
    bridge.current = { invoke: vi.fn().mockResolvedValue('/home/ava/Downloads/tessaro-reservations-2024-06-05 (1).csv') };
    const browser = browserDouble();
    await expect(saveCsv('tessaro-reservations-2024-06-05.csv', '\uFEFF"a"', browser))
      .resolves.toBe('CSV saved to /home/ava/Downloads/tessaro-reservations-2024-06-05 (1).csv');
    expect(bridge.current.invoke).toHaveBeenCalledWith('save_csv', { filename: 'tessaro-reservations-2024-06-05.csv', contents: '\uFEFF"a"' });
    expect(browser.calls).toEqual([]);
  });

  it("inside the host passes the host's refusal on", async () => {
    bridge.current = { invoke: vi.fn().mockRejectedValue(new Error('Unable to save CSV: Permission denied')) };
    await expect(saveCsv('a.csv', 'x', browserDouble())).rejects.toThrow('Unable to save CSV: Permission denied');
  });

  it('in a browser downloads a blob and releases its address after a second', async () => {
    const browser = browserDouble();
    await expect(saveCsv('tessaro-reservations-2024-06-05.csv', 'a,b', browser)).resolves.toBe('tessaro-reservations-2024-06-05.csv downloaded.');
    expect(browser.calls).toEqual(['create text/csv;charset=utf-8 3', 'click blob:csv-1 tessaro-reservations-2024-06-05.csv']);
    vi.advanceTimersByTime(999);
    expect(browser.calls).toHaveLength(2);
    vi.advanceTimersByTime(1);
    expect(browser.calls.at(-1)).toBe('revoke blob:csv-1');
  });
});
