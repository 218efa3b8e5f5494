/**
 * Cancellation rules are shown by the booking widget on customers' sites. The text keeps bold and
 * plain outbound links only, in the one form the backend also keeps:
 * `<a href="http(s)://…" target="_blank" rel="noopener noreferrer">`.
 */
import DOMPurify from 'dompurify';

export function isLinkUrl(value: string): boolean {
  try {
    const url = new URL(value.trim());
    return (url.protocol === 'http:' || url.protocol === 'https:') && /^https?:\/\//i.test(value.trim());
  } catch {
    return false;
  }
}

function rebuild(node: Node, doc: Document): Node[] {
  if (node.nodeType === Node.TEXT_NODE) return [doc.createTextNode(node.textContent ?? '')];
  if (node.nodeType !== Node.ELEMENT_NODE) return [];
  const element = node as Element;
  const children = [...element.childNodes].flatMap((child) => rebuild(child, doc));
  const tag = element.tagName.toLowerCase();
  if (tag === 'b') {
    const b = doc.createElement('b');
    b.append(...children);
    return [b];
  }
  const href = element.getAttribute('href') ?? '';
  if (tag === 'a' && isLinkUrl(href)) {
    const a = doc.createElement('a');
    a.setAttribute('href', new URL(href.trim()).href);
    a.setAttribute('target', '_blank');
    a.setAttribute('rel', 'noopener noreferrer');
    a.append(...children);
    return [a];
  }
  return children;
}

/** The rules reduced to text, `<b>` and safe links; everything else is dropped or escaped. */
export function sanitizeRules(markup: string): string {
  if (!markup) return '';
  const cleaned = DOMPurify.sanitize(markup, { ALLOWED_TAGS: ['b', 'a'], ALLOWED_ATTR: ['href'], RETURN_DOM_FRAGMENT: true });
  const doc = document.implementation.createHTMLDocument('');
  const holder = doc.createElement('div');
  for (const child of [...(cleaned?.childNodes ?? [])]) holder.append(...rebuild(child, doc));
  return holder.innerHTML;
}

export interface Edit {
  text: string;
  /** Caret position after the inserted text. */
  caret: number;
}

export function wrapBold(text: string, start: number, end: number): Edit {
  const inner = start < end ? text.slice(start, end) : 'bold text';
  const inserted = `<b>${inner}</b>`;
  return { text: text.slice(0, start) + inserted + text.slice(end), caret: start + inserted.length };
}

/** Null when the address is not an absolute http(s) one: the link is refused. */
export function wrapLink(text: string, start: number, end: number, url: string): Edit | null {
  if (!isLinkUrl(url)) return null;
  const inner = start < end ? text.slice(start, end) : 'link text';
  const href = new URL(url.trim()).href.replace(/"/g, '%22');
  const inserted = `<a href="${href}" target="_blank" rel="noopener noreferrer">${inner}</a>`;
  return { text: text.slice(0, start) + inserted + text.slice(end), caret: start + inserted.length };
}
