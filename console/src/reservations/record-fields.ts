/** Tolerant field access for reservation records, whose nested parts may be missing or of any type. */
export function fieldOf(record: unknown, key: string): unknown {
  return record !== null && typeof record === 'object' ? (record as Record<string, unknown>)[key] : undefined;
}

/** Present means neither null nor absent. */
export function isPresent(value: unknown): boolean {
  return value !== null && value !== undefined;
}
