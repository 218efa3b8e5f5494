/**
 * Focus handling shared by the modal dialogs: take focus on opening, keep Tab and
 * Shift+Tab inside the dialog, and give focus back to the opener on closing.
 */
import { nextTick, type Ref } from 'vue';

const focusableSelector = 'button:not([disabled]), select:not([disabled]), input:not([disabled])';

export function useDialogFocus(panel: Ref<HTMLElement | null>) {
  let opener: HTMLElement | null = null;

  async function takeFocus(from?: HTMLElement | null): Promise<void> {
    opener = from ?? (document.activeElement instanceof HTMLElement ? document.activeElement : null);
    await nextTick();
    panel.value?.focus();
  }

  function returnFocus(): void {
    const target = opener;
    opener = null;
    if (target?.isConnected) target.focus();
  }

  /** Call from the dialog's keydown handler; keeps Tab cycling among the enabled controls. */
  function keepFocusInside(event: KeyboardEvent): void {
    if (event.key !== 'Tab' || !panel.value) return;
    const controls = [...panel.value.querySelectorAll<HTMLElement>(focusableSelector)];
    if (controls.length === 0) {
      event.preventDefault();
      return;
    }
    const first = controls[0]!;
    const last = controls[controls.length - 1]!;
    const active = document.activeElement;
    const inside = active instanceof HTMLElement && controls.includes(active);
    if (event.shiftKey && (active === first || !inside)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && (active === last || !inside)) {
      event.preventDefault();
      first.focus();
    }
  }

  /** The dialog's keydown handler: Escape closes (and goes no further), Tab stays inside. */
  function handleKeydown(event: KeyboardEvent, close: () => void): void {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      close();
      return;
    }
    keepFocusInside(event);
  }

  return { takeFocus, returnFocus, keepFocusInside, handleKeydown };
}
