/**
 * jsdom has <dialog> without its modal methods. This stand-in does what the
 * console relies on, as the browser does it: showModal() opens and focuses (its
 * autofocus control, else its first control, else itself),
 * close() closes, gives focus back to the opener and fires `close`, and Escape in
 * an open modal dialog fires a cancelable `cancel` that closes unless refused.
 * Keeping Tab inside and the page behind inert are the browser's alone.
 */
function installDialogStandIn(): void {
  if (typeof HTMLDialogElement === 'undefined' || typeof HTMLDialogElement.prototype.showModal === 'function') return;
  const openers = new WeakMap<HTMLDialogElement, Element | null>();
  const modal = new Set<HTMLDialogElement>();

  HTMLDialogElement.prototype.showModal = function showModal(this: HTMLDialogElement) {
    if (this.open) return;
    openers.set(this, document.activeElement);
    modal.add(this);
    this.open = true;
    const target = this.querySelector<HTMLElement>('[autofocus], button:not([disabled]), input:not([disabled]), select:not([disabled])') ?? this;
    target.focus();
  };

  HTMLDialogElement.prototype.close = function close(this: HTMLDialogElement) {
    if (!this.open) return;
    this.open = false;
    modal.delete(this);
    const opener = openers.get(this);
    openers.delete(this);
    if (opener instanceof HTMLElement && opener.isConnected) opener.focus();
    this.dispatchEvent(new Event('close'));
  };

  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || event.defaultPrevented) return;
    const top = [...modal].at(-1);
    if (!top || !top.isConnected) return;
    if (top.dispatchEvent(new Event('cancel', { cancelable: true }))) top.close();
  });
}

installDialogStandIn();
