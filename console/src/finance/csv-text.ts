/** CSV cells for files people open in spreadsheets. */

const formulaStart = /^[=+\-@\t\r]/;
const plainNumber = /^-?\d+(\.\d+)?$/;

/**
 * A quoted cell. A text that a spreadsheet would run as a formula gets a leading apostrophe; a plain
 * number (-20.00) stays as it is.
 */
export function csvCell(value: string): string {
  const guarded = formulaStart.test(value) && !plainNumber.test(value) ? `'${value}` : value;
  return `"${guarded.replaceAll('"', '""')}"`;
}

export const csvLine = (cells: readonly string[]): string => cells.map(csvCell).join(',');

/** Offers a file to the browser as a download (a Blob goes as it is, its own type kept). */
export function downloadFile(content: string | Uint8Array | Blob, fileName: string, type: string): void {
  const blob = content instanceof Blob ? content : new Blob([typeof content === 'string' ? content : new Uint8Array(content)], { type });
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}
