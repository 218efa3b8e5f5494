/**
 * Hands a CSV text to the user: inside the desktop host through its `save_csv`
 * command, which writes into Downloads and answers the path; in a browser as a
 * download of a temporary object address. Answers the success message.
 */
import { hostBridge } from '@/core/app-version';

export const objectUrlLifetimeMs = 1000;

export interface BrowserDownload {
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
  click(url: string, fileName: string): void;
}

const pageDownload: BrowserDownload = {
  createObjectURL: (blob) => URL.createObjectURL(blob),
  revokeObjectURL: (url) => URL.revokeObjectURL(url),
  click(url, fileName) {
    const anchor = document.createElement('a');
    anchor.href = url;
    anchor.download = fileName;
    anchor.style.display = 'none';
    document.body.append(anchor);
    anchor.click();
    anchor.remove();
  },
};

export async function saveCsv(filename: string, contents: string, browser: BrowserDownload = pageDownload): Promise<string> {
  const bridge = hostBridge();
  if (bridge) {
    // The host answers the written path; a refusal arrives as an Error carrying the host's text.
    const path = await bridge.invoke('save_csv', { filename, contents });
    return `CSV saved to ${String(path)}`;
  }
  const url = browser.createObjectURL(new Blob([contents], { type: 'text/csv;charset=utf-8' }));
  try {
    browser.click(url, filename);
  } finally {
    setTimeout(() => browser.revokeObjectURL(url), objectUrlLifetimeMs);
  }
  return `${filename} downloaded.`;
}
