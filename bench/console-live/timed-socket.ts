/**
 * Replaces the page's WebSocket before the platform is created: every snapshot
 * message is timed from the start of its event handler (the adapter parses,
 * diffs and hands the result to the store inside it) to the end of the reader
 * that follows it.
 */
const NativeWebSocket = window.WebSocket;

export const sockets: WebSocket[] = [];
export const deliveries: number[] = [];
/** The first snapshot message, kept to time its parsing alone afterwards. */
export const kept: { first: string } = { first: '' };
/** Called after each snapshot message; reads what a screen would read. */
export const afterDelivery: { read: () => void } = { read: () => undefined };

class TimedSocket extends NativeWebSocket {
  constructor(url: string | URL, protocols?: string | string[]) {
    super(url, protocols);
    sockets.push(this);
  }

  override set onmessage(handler: ((event: MessageEvent) => void) | null) {
    super.onmessage = handler
      ? (event: MessageEvent) => {
          const start = performance.now();
          handler.call(this, event);
          if (typeof event.data === 'string' && event.data.endsWith('"type":"snapshot"}')) {
            afterDelivery.read();
            deliveries.push(performance.now() - start);
            if (deliveries.length === 1 && !kept.first) kept.first = event.data;
          }
        }
      : null;
  }

  override get onmessage(): ((event: MessageEvent) => void) | null {
    return super.onmessage as ((event: MessageEvent) => void) | null;
  }
}

window.WebSocket = TimedSocket as unknown as typeof WebSocket;
