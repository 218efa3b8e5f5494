import { describe, expect, it } from 'vitest';
import { createCloudLicences, createLocalLicences } from './index';

function recorder(answers: Array<[number, unknown]>) {
  const calls: Array<{ url: string; auth: string }> = [];
  const fetchImpl = (async (url: string, init?: RequestInit) => {
    calls.push({ url: String(url), auth: String((init?.headers as Record<string, string> | undefined)?.Authorization ?? '') });
    const [status, body] = answers.shift() ?? [200, []];
    return new Response(JSON.stringify(body), { status });
  }) as unknown as typeof fetch;
  return { calls, fetchImpl };
}

describe('licence lookups', () => {
  it('asks the data host with the value as an encoded parameter', async () => {
    const { calls, fetchImpl } = recorder([[200, [{ type: 'FHV' }, 'junk']], [503, { message: 'down' }]]);
    const cloud = createCloudLicences('data.example.test', fetchImpl);
    expect(await cloud.driverLicences('5 8&x')).toEqual({ ok: true, status: 200, rows: [{ type: 'FHV' }] });
    expect(await cloud.vehicles('T1')).toEqual({ ok: false, status: 503, rows: [] });
    expect(calls.map((c) => c.url)).toEqual([
      'https://data.example.test/resource/xjfq-wh2d.json?license_number=5+8%26x',
      'https://data.example.test/resource/8wbx-tsch.json?dmv_license_plate_number=T1',
    ]);
    expect(calls[0].auth).toBe('');
  });

  it('locally sends the token and retries once with a fresh one', async () => {
    const { calls, fetchImpl } = recorder([[401, {}], [200, [{ active: 'YES' }]]]);
    const tokens = ['old', 'new'];
    const local = createLocalLicences('http://127.0.0.1:9/', async () => tokens.shift() ?? null, fetchImpl);
    expect((await local.vehicles('T1')).rows).toEqual([{ active: 'YES' }]);
    expect(calls).toEqual([
      { url: 'http://127.0.0.1:9/api/opendata/resource/8wbx-tsch.json?dmv_license_plate_number=T1', auth: 'Bearer old' },
      { url: 'http://127.0.0.1:9/api/opendata/resource/8wbx-tsch.json?dmv_license_plate_number=T1', auth: 'Bearer new' },
    ]);
  });
});
