import { describe, expect, it } from 'vitest';
import { breadcrumb, pageTitle, sectionLabel, usesEnlargedLayout, type RouteFacts } from './page-title';

function route(path: string, params: Record<string, unknown> = {}, meta: Record<string, unknown> = {}): RouteFacts {
  return { path, params, meta };
}

describe('page title and section', () => {
  it.each([
    [route('/resources/fleet', { resourceKey: 'fleet' }, { title: 'Management', section: 'Company' }), 'Fleet', 'Company management', true],
    [route('/resources/clients', { resourceKey: 'clients' }, { title: 'Management', section: 'Company' }), 'Clients', 'Company management', false],
    [route('/resources/nope', { resourceKey: 'nope' }, { title: 'Management', section: 'Company' }), 'Management', 'Company', false],
    [route('/reservations', {}, { title: 'Reservations', section: 'Operations' }), 'Reservations', 'Operations', false],
    [route('/notifications', {}, { title: 'Notifications', section: 'Company activity' }), 'Notifications', 'Company activity', true],
    [route('/rates/abc', { id: 'abc' }, { title: 'Rate detail', section: 'Rate management' }), 'Rate detail', 'Rate management', true],
    [route('/somewhere'), 'Tessaro Company', 'Company', false],
  ])('%o', (facts, title, section, enlarged) => {
    expect(pageTitle(facts)).toBe(title);
    expect(sectionLabel(facts)).toBe(section);
    expect(usesEnlargedLayout(facts)).toBe(enlarged);
  });
});

describe('breadcrumb', () => {
  it('appears only when the page context belongs to the current path', () => {
    const detail = route('/reservations/r1', { id: 'r1' }, { title: 'Reservation' });
    expect(breadcrumb(detail, { path: '', detailLabel: '' })).toBeNull();
    expect(breadcrumb(detail, { path: '/reservations/r2', detailLabel: 'R2' })).toBeNull();
    expect(breadcrumb(detail, { path: '/reservations/r1', detailLabel: '#1042 · JFK' })).toEqual({
      parentLabel: 'Reservations', parentLink: '/reservations', detailLabel: '#1042 · JFK',
    });
  });

  it.each([
    [route('/resources/fleet/v1', { resourceKey: 'fleet', id: 'v1' }, { title: 'Editor' }), 'Fleet', '/resources/fleet'],
    [route('/rates/vt1', { id: 'vt1' }, { title: 'Rate detail' }), 'Rate detail', '/rates'],
    [route('/partners/driver/u1/a', {}, { title: 'Partner profile' }), 'Partner profile', '/'],
  ])('links %o to its parent', (facts, parentLabel, parentLink) => {
    expect(breadcrumb(facts, { path: facts.path, detailLabel: 'X' })).toEqual({ parentLabel, parentLink, detailLabel: 'X' });
  });
});
