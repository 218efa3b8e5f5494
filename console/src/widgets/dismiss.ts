/**
 * How a popover (the bell's panel, a reference picker's list) is dismissed: a press
 * outside its root, and optionally Escape anywhere. The listeners come and go with
 * the component (VueUse removes them when its scope ends).
 */
import type { Ref } from 'vue';
import { onKeyStroke, useEventListener } from '@vueuse/core';

export function useDismiss(
  root: Readonly<Ref<HTMLElement | null>>,
  isOpen: () => boolean,
  close: () => void,
  options: { escape?: boolean } = {},
): void {
  // A press, not a click: the popover goes as soon as the pointer lands elsewhere.
  useEventListener(document, 'pointerdown', (event: PointerEvent) => {
    if (isOpen() && root.value && !root.value.contains(event.target as Node)) close();
  }, { capture: true });
  if (options.escape) {
    onKeyStroke('Escape', () => {
      if (isOpen()) close();
    });
  }
}
