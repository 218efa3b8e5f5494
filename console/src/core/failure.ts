/** The one way a failure becomes text for the screen. */

/** The failure's own message (an Error's, or any record's text `message`), trimmed; else `fallback`. */
export function failureMessage(failure: unknown, fallback = ''): string {
  const message = failure !== null && typeof failure === 'object' ? (failure as { message?: unknown }).message : undefined;
  const text = typeof message === 'string' ? message.trim() : '';
  return text || fallback;
}
