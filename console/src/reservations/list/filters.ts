/**
 * The reservations list's filter state: its defaults, the date presets, what a
 * stored copy may contain, the query sent to `reservations/filter` and the one-line
 * summary shown when the toolbar is collapsed. Dates are local calendar dates
 * ("YYYY-MM-DD"); the machine's own calendar decides what "today" is.
 */

export const presetValues = [
  'today', 'yesterday', 'tomorrow', 'upcoming', 'this-week', 'last-week', 'next-week',
  'this-month', 'last-month', 'next-month', 'all-time', 'custom',
] as const;
export type Preset = (typeof presetValues)[number];

export const presetOptions: ReadonlyArray<{ value: Preset; label: string }> = [
  { value: 'today', label: 'Today' },
  { value: 'yesterday', label: 'Yesterday' },
  { value: 'tomorrow', label: 'Tomorrow' },
  { value: 'upcoming', label: 'Upcoming' },
  { value: 'this-week', label: 'This week' },
  { value: 'last-week', label: 'Last week' },
  { value: 'next-week', label: 'Next week' },
  { value: 'this-month', label: 'This month' },
  { value: 'last-month', label: 'Last month' },
  { value: 'next-month', label: 'Next month' },
  { value: 'all-time', label: 'All time' },
  { value: 'custom', label: 'Custom range' },
];

export const sortValues = ['day', 'readableId', 'createdAt', 'generatedPrice'] as const;
export type SortKey = (typeof sortValues)[number];

export const sortOptions: ReadonlyArray<{ value: SortKey; label: string }> = [
  { value: 'day', label: 'Pickup date' },
  { value: 'readableId', label: 'Reservation number' },
  { value: 'createdAt', label: 'Created date' },
  { value: 'generatedPrice', label: 'Total' },
];

export interface ReservationFilters {
  search: string;
  status: string;
  paymentStatus: string;
  preset: string;
  from: string;
  to: string;
  companyProfileId: string;
  sort: string;
  sortOrder: string;
  goToId: string;
}

const filterKeys: ReadonlyArray<keyof ReservationFilters> = [
  'search', 'status', 'paymentStatus', 'preset', 'from', 'to', 'companyProfileId', 'sort', 'sortOrder', 'goToId',
];

export function filterStorageKey(uid: string | null | undefined): string {
  return `company-desktop:reservation-filters-v1:${uid || 'default'}`;
}

// ---------------------------------------------------------------- local dates

const pad = (value: number) => String(value).padStart(2, '0');

/** The local calendar date of an instant, as "YYYY-MM-DD". */
export function localDateText(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

const datePattern = /^\d{4}-\d{2}-\d{2}$/;

export function isDateText(value: unknown): value is string {
  return typeof value === 'string' && datePattern.test(value);
}

/** Local midnight of a "YYYY-MM-DD" date, or null when the text is no such date. */
function dateAt(text: string, hours: number, minutes: number, seconds: number): Date | null {
  if (!isDateText(text)) return null;
  const [year, month, day] = text.split('-').map(Number);
  const date = new Date(year, month - 1, day, hours, minutes, seconds);
  return Number.isFinite(date.getTime()) ? date : null;
}

function addDays(date: Date, days: number): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days);
}

/** The same calendar day a year later; 29 February becomes 28 February. */
function nextYear(date: Date): Date {
  const year = date.getFullYear() + 1;
  const lastDay = new Date(year, date.getMonth() + 1, 0).getDate();
  return new Date(year, date.getMonth(), Math.min(date.getDate(), lastDay));
}

export interface DateRange {
  from: string;
  to: string;
}

/** The range a preset stands for on the given day; null for "all-time", "custom" and unknown values. */
export function presetRange(preset: string, now: Date): DateRange | null {
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const range = (from: Date, to: Date): DateRange => ({ from: localDateText(from), to: localDateText(to) });
  // Weeks run Monday to Sunday; Sunday counts as day 7.
  const weekday = today.getDay() === 0 ? 7 : today.getDay();
  const monday = addDays(today, 1 - weekday);
  const month = (offset: number) => range(
    new Date(today.getFullYear(), today.getMonth() + offset, 1),
    new Date(today.getFullYear(), today.getMonth() + offset + 1, 0),
  );
  switch (preset) {
    case 'today': return range(today, today);
    case 'yesterday': return range(addDays(today, -1), addDays(today, -1));
    case 'tomorrow': return range(addDays(today, 1), addDays(today, 1));
    case 'upcoming': return range(today, nextYear(today));
    case 'this-week': return range(monday, addDays(monday, 6));
    case 'last-week': return range(addDays(monday, -7), addDays(monday, -1));
    case 'next-week': return range(addDays(monday, 7), addDays(monday, 13));
    case 'this-month': return month(0);
    case 'last-month': return month(-1);
    case 'next-month': return month(1);
    default: return null;
  }
}

export function defaultFilters(now: Date): ReservationFilters {
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  return {
    search: '',
    status: '',
    paymentStatus: '',
    preset: 'upcoming',
    from: localDateText(today),
    to: localDateText(nextYear(today)),
    companyProfileId: '',
    sort: 'day',
    sortOrder: 'asc',
    goToId: '',
  };
}

// ---------------------------------------------------------------- stored filters

const storedRules: Partial<Record<keyof ReservationFilters, (value: string) => boolean>> = {
  preset: (value) => (presetValues as readonly string[]).includes(value),
  sort: (value) => (sortValues as readonly string[]).includes(value),
  sortOrder: (value) => value === 'asc' || value === 'desc',
  from: (value) => datePattern.test(value),
  to: (value) => datePattern.test(value),
};

/** The valid part of a stored copy: text values of the known keys that pass their rule. */
export function parseStoredFilters(text: string | null | undefined): Partial<ReservationFilters> {
  if (!text) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return {};
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) return {};
  const stored: Partial<ReservationFilters> = {};
  for (const key of filterKeys) {
    const value = (parsed as Record<string, unknown>)[key];
    if (typeof value !== 'string') continue;
    const rule = storedRules[key];
    if (rule && !rule(value)) continue;
    stored[key] = value;
  }
  return stored;
}

/** Defaults, overlaid by the stored values, by the preset's range, and by the address's search text. */
export function initialFilters(stored: Partial<ReservationFilters>, now: Date, routeSearch?: string): ReservationFilters {
  const filters = { ...defaultFilters(now), ...stored };
  const range = presetRange(filters.preset, now);
  if (range) Object.assign(filters, range);
  if (typeof routeSearch === 'string') filters.search = routeSearch;
  return filters;
}

/** The ten keys, for storage. */
export function storedFiltersText(filters: ReservationFilters): string {
  const copy: Record<string, string> = {};
  for (const key of filterKeys) copy[key] = filters[key];
  return JSON.stringify(copy);
}

// ---------------------------------------------------------------- query

export interface QueryUser {
  uid: string;
  activeRole: string;
  email: string;
}

export type ListQuery = Record<string, string | number>;

/** Local 00:00:00 of `from` and 23:59:59 of `to`, as whole Unix seconds. */
export function dayBounds(from: string, to: string): { fromDate?: number; toDate?: number } {
  const start = dateAt(from, 0, 0, 0);
  const end = dateAt(to, 23, 59, 59);
  const bounds: { fromDate?: number; toDate?: number } = {};
  if (start) bounds.fromDate = Math.floor(start.getTime() / 1000);
  if (end) bounds.toDate = Math.floor(end.getTime() / 1000);
  return bounds;
}

export function buildListQuery(filters: ReservationFilters, user: QueryUser, page: number, pageSize: number): ListQuery {
  const query: ListQuery = {
    user: user.uid,
    resOwnerUid: user.uid,
    requesterRole: user.activeRole,
    requesterEmail: user.email,
    page,
    pageSize,
    sort: filters.sort,
    sortOrder: filters.sortOrder,
  };
  const search = filters.search.trim();
  if (search) query.search = search;
  if (filters.companyProfileId) query.companyProfileId = filters.companyProfileId;
  if (filters.status) query.reservationStatus = filters.status;
  if (filters.paymentStatus) {
    // The backend reads the payment status under both spellings.
    query.paymentStatus = filters.paymentStatus;
    query['.paymentStatus'] = filters.paymentStatus;
  }
  if (filters.preset !== 'all-time') Object.assign(query, dayBounds(filters.from, filters.to));
  return query;
}

// ---------------------------------------------------------------- summary

const summaryPresetLabels: Record<string, string> = {
  today: 'Today', yesterday: 'Yesterday', tomorrow: 'Tomorrow', upcoming: 'Upcoming',
  'this-week': 'This week', 'last-week': 'Last week', 'next-week': 'Next week',
  'this-month': 'This month', 'last-month': 'Last month', 'next-month': 'Next month', 'all-time': 'All-time',
};

/** "Jun 5, 2024", read at local noon so that no zone shift changes the day; "Any date" when empty. */
export function shortDateText(text: string): string {
  const date = dateAt(text, 12, 0, 0);
  if (!date) return 'Any date';
  return new Intl.DateTimeFormat('en-US', { month: 'short', day: 'numeric', year: 'numeric' }).format(date);
}

export interface SummaryLabels {
  status: string;
  paymentStatus: string;
  companyProfile: string;
}

export function querySummary(filters: ReservationFilters, labels: SummaryLabels): string {
  const part = (prefix: string, value: string, suffix = '') => [prefix, value, suffix].filter(Boolean).join(' ');
  let range: string;
  if (filters.preset === 'custom') {
    range = filters.from === filters.to ? shortDateText(filters.from) : `${shortDateText(filters.from)} – ${shortDateText(filters.to)}`;
  } else {
    range = summaryPresetLabels[filters.preset] ?? 'Selected dates';
  }
  const sortLabel = sortOptions.find((option) => option.value === filters.sort)?.label ?? filters.sort;
  const parts = [
    part('', range, 'reservations'),
    part('', labels.status || 'All statuses'),
    part('', labels.paymentStatus || 'All payments'),
  ];
  if (labels.companyProfile) parts.push(part('for', labels.companyProfile));
  const search = filters.search.trim();
  if (search) parts.push(part('matching', `“${search}”`));
  parts.push(part('sorted by', `${sortLabel} ${filters.sortOrder === 'desc' ? '↓' : '↑'}`));
  return `Showing ${parts.join(' · ')}`;
}
