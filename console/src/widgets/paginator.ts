/** Arithmetic of the list paginator. */

export type PageItem = number | 'gap';

export function pageCount(total: number, pageSize: number): number {
  return Math.max(1, Math.ceil(total / Math.max(1, pageSize)));
}

export function shownRange(page: number, pageSize: number, total: number): { first: number; last: number } {
  return {
    first: total === 0 ? 0 : (page - 1) * pageSize + 1,
    last: Math.min(page * pageSize, total),
  };
}

/** Page 1, the last page and the neighbours of the current page, with gaps where numbers are skipped. */
export function pageItems(page: number, count: number): PageItem[] {
  const pages = [...new Set([1, page - 1, page, page + 1, count])]
    .filter((value) => value >= 1 && value <= count)
    .sort((a, b) => a - b);
  const items: PageItem[] = [];
  pages.forEach((value, index) => {
    if (index > 0 && value - pages[index - 1]! > 1) items.push('gap');
    items.push(value);
  });
  return items;
}

export function clampPage(page: number, count: number): number {
  return Math.min(Math.max(1, Math.trunc(page)), count);
}
