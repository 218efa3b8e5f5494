import { describe, expect, it } from 'vitest';
import { isNavigationItemActive, navigationGroups } from './navigation';

const items = navigationGroups.flatMap((group) => group.items);
const activeLabels = (path: string) => items.filter((item) => isNavigationItemActive(item, path)).map((item) => item.label);

describe('navigation', () => {
  it('lists six groups and twenty-three items', () => {
    expect(navigationGroups.map((group) => group.label)).toEqual([
      'Overview', 'Operations', 'Partners', 'Preferences', 'Rate management', 'Company',
    ]);
    expect(items).toHaveLength(23);
  });

  it.each([
    ['/', ['Dashboard']],
    ['/reservations', ['Reservations']],
    ['/reservations/abc/edit', ['Reservations']],
    ['/resources/overrides', ['Increases & decreases']],
    ['/resources/overrides/x1', ['Increases & decreases']],
    ['/resources/geofences', ['Geofences']],
    ['/partners/audit-center', ['Audit center']],
    ['/partners', ['Partners']],
    ['/partners/driver/u1/a%40b.test', []],
    ['/rates/abc', ['Rate generator']],
    ['/resources/fleet', ['Fleet']],
    ['/resources/fleetX', []],
    ['/notifications', []],
  ])('%s marks %j', (path, expected) => {
    expect(activeLabels(path)).toEqual(expected);
  });
});
