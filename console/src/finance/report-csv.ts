/** Report CSV: byte-order mark, a header of column labels, one line per reservation, LF line ends. */
import { csvLine, downloadFile } from './csv-text';
import { formatReportValue, resolveFieldValue, type ReportContext } from './report-engine';
import type { Column } from './report-fields';
import type { Data } from './report-values';

export function buildReportCsv(reservations: readonly Data[], columns: readonly Column[], context: ReportContext = {}): string {
  const header = csvLine(columns.map((column) => column.label || column.path));
  const lines = reservations.map((reservation) =>
    csvLine(columns.map((column) => formatReportValue(resolveFieldValue(reservation, column.path, context), 'csv'))));
  return `\uFEFF${[header, ...lines].join('\n')}`;
}

/** Downloads the report as CSV; nothing happens without columns. */
export function exportCsv(reservations: readonly Data[], columns: readonly Column[], context: ReportContext = {}, fileName = 'reservations-report.csv'): void {
  if (columns.length === 0) return;
  downloadFile(buildReportCsv(reservations, columns, context), fileName, 'text/csv;charset=utf-8;');
}
