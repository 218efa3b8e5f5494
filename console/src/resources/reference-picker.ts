/** Choice, search and highlighting rules of the reference picker. */

export interface PickerOption {
  value: string;
  label: string;
  subtitle?: string;
  searchText?: string;
  icon?: string;
  /** Stands for a stored value whose record no longer exists. */
  missing?: boolean;
}

export interface TextPart {
  text: string;
  marked: boolean;
}

const combiningMarks = /[\u0300-\u036f]/g;

/** Decomposed, marks removed, trimmed, lower-cased, white space collapsed. */
export function normalizeSearch(text: string): string {
  return text.normalize('NFD').replace(combiningMarks, '').trim().toLowerCase().replace(/\s+/g, ' ');
}

function digitsOf(text: string): string {
  return text.replace(/\D+/g, '');
}

function haystack(option: PickerOption): string {
  return [option.label, option.subtitle ?? '', option.searchText ?? '', option.value].join(' ');
}

export function optionMatches(option: PickerOption, term: string): boolean {
  const needle = normalizeSearch(term);
  if (!needle) return true;
  const text = haystack(option);
  if (normalizeSearch(text).includes(needle)) return true;
  // Telephone numbers: "(212) 555" finds "212-555-0100".
  const digits = digitsOf(needle);
  return digits.length >= 3 && digitsOf(text).includes(digits);
}

export function filterOptions(options: readonly PickerOption[], term: string): PickerOption[] {
  return options.filter((option) => optionMatches(option, term));
}

/** The chosen values as texts, in model order. */
export function chosenValues(model: unknown, multiple: boolean, allowEmptyValue = false): string[] {
  if (multiple) {
    if (Array.isArray(model)) return model.filter((value) => value !== null && value !== undefined).map(String);
    if (model === null || model === undefined || model === '') return [];
    return [String(model)];
  }
  if (model === null || model === undefined) return [];
  if (model === '' && !allowEmptyValue) return [];
  return [String(model)];
}

/** The option for each chosen value, or a stand-in marked missing. */
export function chosenOptions(values: readonly string[], options: readonly PickerOption[]): PickerOption[] {
  return values.map(
    (value) => options.find((option) => option.value === value) ?? { value, label: `Unavailable (${value})`, missing: true },
  );
}

/** Chips shown on the trigger and the count of the rest. */
export function triggerChips(chosen: readonly PickerOption[], multiple: boolean): { chips: PickerOption[]; more: number } {
  const limit = multiple ? 3 : 1;
  return { chips: chosen.slice(0, limit), more: Math.max(0, chosen.length - limit) };
}

/** Toggles a value in a multiple choice, appending new ones at the end. */
export function toggleValue(values: readonly string[], value: string): string[] {
  return values.includes(value) ? values.filter((entry) => entry !== value) : [...values, value];
}

interface Comparison {
  text: string;
  starts: number[];
  ends: number[];
}

/** Comparison text built character by character, remembering where each piece came from. */
function comparisonOf(display: string, digitsOnly: boolean): Comparison {
  const comparison: Comparison = { text: '', starts: [], ends: [] };
  let offset = 0;
  for (const character of display) {
    const start = offset;
    offset += character.length;
    const folded = character.normalize('NFD').replace(combiningMarks, '').toLowerCase();
    for (const piece of folded) {
      if (digitsOnly && !/\d/.test(piece)) continue;
      for (let unit = 0; unit < piece.length; unit += 1) {
        comparison.text += piece[unit];
        comparison.starts.push(start);
        comparison.ends.push(offset);
      }
    }
  }
  return comparison;
}

function rangesOf(comparison: Comparison, term: string): Array<[number, number]> {
  const ranges: Array<[number, number]> = [];
  if (!term) return ranges;
  let from = 0;
  for (;;) {
    const index = comparison.text.indexOf(term, from);
    if (index < 0) break;
    const last = index + term.length - 1;
    ranges.push([comparison.starts[index], comparison.ends[last]]);
    from = index + term.length;
  }
  return ranges;
}

/** Splits a displayed text into marked (matching the search) and unmarked parts. */
export function highlightParts(display: string, search: string): TextPart[] {
  const term = search.trim().normalize('NFD').replace(combiningMarks, '').toLowerCase();
  let ranges = rangesOf(comparisonOf(display, false), term);
  if (ranges.length === 0 && digitsOf(search).length >= 3) ranges = rangesOf(comparisonOf(display, true), digitsOf(search));
  if (ranges.length === 0) return [{ text: display, marked: false }];

  const parts: TextPart[] = [];
  let cursor = 0;
  for (const [start, end] of ranges) {
    // Digit matches may overlap at the edges of one displayed character; never go backwards.
    const from = Math.max(start, cursor);
    if (from > cursor) parts.push({ text: display.slice(cursor, from), marked: false });
    if (end > from) parts.push({ text: display.slice(from, end), marked: true });
    cursor = Math.max(cursor, end);
  }
  if (cursor < display.length) parts.push({ text: display.slice(cursor), marked: false });
  return parts;
}
