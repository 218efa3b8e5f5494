import { describe, expect, it } from 'vitest';
import { chooserGeometry, columnKeys, columnLayoutText, defaultColumnLayout, gridTemplate, moveColumn, readColumnLayout, shownColumns, toggleColumn } from './columns';

const current = (entries: unknown) => JSON.stringify(entries);

describe('stored column arrangement', () => {
  it('reads the current form: its order first, the unmentioned columns after, hidden ones kept in place', () => {
    const layout = readColumnLayout(current([
      { key: 'passenger', visible: true }, { key: 'id' }, { key: 'total', visible: false }, { key: 'nope', visible: true }, 'route',
    ]), null);
    expect(layout.order.slice(0, 3)).toEqual(['passenger', 'id', 'total']);
    expect(layout.order).toHaveLength(columnKeys.length);
    expect(shownColumns(layout)).toEqual(['passenger', 'id']);
  });

  it('puts a missing ID just before the pickup and shows it', () => {
    const layout = readColumnLayout(current([{ key: 'total', visible: true }, { key: 'reservation', visible: true }, { key: 'route', visible: false }]), null);
    expect(layout.order.slice(0, 3)).toEqual(['total', 'id', 'reservation']);
    expect(shownColumns(layout)).toEqual(['total', 'id', 'reservation']);
  });

  it('shows the first column when every kept one is hidden', () => {
    const layout = readColumnLayout(current([{ key: 'route', visible: false }, { key: 'id', visible: false }]), null);
    expect(shownColumns(layout)).toEqual(['route']);
  });

  it('falls back to the older list of keys, with ID in front', () => {
    const layout = readColumnLayout(null, JSON.stringify(['passenger', 'total']));
    expect(shownColumns(layout)).toEqual(['id', 'passenger', 'total']);
    expect(layout.order.slice(0, 4)).toEqual(['id', 'passenger', 'total', 'reservation']);
    expect(shownColumns(readColumnLayout(null, '[]'))).toEqual(['id']);
  });

  it('prefers the current form over the older one', () => {
    expect(shownColumns(readColumnLayout(current([{ key: 'driver' }]), '["passenger"]'))).toEqual(['driver', 'id']);
  });

  it.each([
    ['nothing stored', null, null],
    ['a broken current form', '[{', '["passenger"]'],
    ['a current form that is no list, no older one', '{"id":true}', null],
    ['an older form that is no list', null, '"passenger"'],
  ])('%s gives the defaults', (_name, currentText, legacyText) => {
    expect(readColumnLayout(currentText, legacyText)).toEqual(defaultColumnLayout());
  });

  it('round-trips through its stored text', () => {
    const layout = moveColumn(toggleColumn(defaultColumnLayout(), 'driver'), 'driver', 0);
    const read = readColumnLayout(columnLayoutText(layout), null);
    expect(read.order).toEqual(layout.order);
    expect(shownColumns(read)).toEqual(shownColumns(layout));
  });
});

describe('arranging columns', () => {
  it('refuses to hide the last visible column', () => {
    const only = { order: [...columnKeys], visible: ['route' as const] };
    expect(toggleColumn(only, 'route')).toBe(only);
    expect(shownColumns(toggleColumn(only, 'id'))).toEqual(['id', 'route']);
  });

  it('moves a column to a position, clamped to the ends', () => {
    expect(moveColumn(defaultColumnLayout(), 'payment', 1).order.slice(0, 3)).toEqual(['id', 'payment', 'reservation']);
    expect(moveColumn(defaultColumnLayout(), 'id', 99).order.at(-1)).toBe('id');
  });

  it('builds the grid template from the visible columns', () => {
    expect(gridTemplate(['id', 'route'])).toBe('fit-content(44px) fit-content(96px) fit-content(380px) fit-content(180px) minmax(0,1fr)');
  });

  it.each([
    [{ right: 1400, bottom: 100 }, 1440, 900, { width: 920, left: 480, top: 108, maxHeight: 780 }],
    [{ right: 300, bottom: 100 }, 1440, 900, { width: 920, left: 12, top: 108, maxHeight: 780 }],
    [{ right: 2000, bottom: 100 }, 1440, 900, { width: 920, left: 508, top: 108, maxHeight: 780 }],
    [{ right: 500, bottom: 700 }, 600, 800, { width: 576, left: 12, top: 708, maxHeight: 220 }],
  ])('places the chooser under %o in a %i × %i window', (button, width, height, expected) => {
    expect(chooserGeometry(button, width, height)).toEqual(expected);
  });
});
