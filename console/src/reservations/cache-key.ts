/**
 * Key of a reservation list query in the service's cache: the company uid and
 * the query as JSON with sorted keys, leaving out undefined and empty-text
 * values, so that queries meaning the same thing share one entry.
 */
export function queryCacheKey(uid: string, query: Readonly<Record<string, unknown>>): string {
  const kept: Record<string, unknown> = {};
  for (const key of Object.keys(query).sort()) {
    const value = query[key];
    if (value === undefined || value === '') continue;
    kept[key] = value;
  }
  return `${uid}:${JSON.stringify(kept)}`;
}
