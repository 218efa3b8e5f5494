import { describe, expect, it } from 'vitest';
import { hasDispatchAuthority } from './dispatch';
import { chooseInvalid, hasAvailableChoice, profileIssues, type ProfileContext } from './profile-validation';
import { widgetProgress, embedCode, passengerLinks, shareLinkBase, qrDataUrl } from './widget-setup';
import { areasForSave, dealRings, replaceWithBoundary, syncAreas, type CoveredArea } from './covered-areas';
import { prepareProfile, timeZoneOptions } from './prepare-profile';
import { sanitizeRules, wrapLink } from './rules-markup';

const ring = (n: number, lat = 1) => Array.from({ length: n }, (_, i) => ({ lat: lat + i, lng: i }));
const opt = (value: string, missing = false) => ({ value, label: value, missing });

function context(extra: Partial<ProfileContext> = {}): ProfileContext {
  return {
    creating: false,
    logoChosen: false,
    rings: [ring(3)],
    dispatchAuthority: false,
    options: { serviceTypes: [opt('st')], vehicleTypes: [opt('vt')], merchantAccount: [] },
    loading: { serviceTypes: false, vehicleTypes: false, merchantAccount: false },
    ...extra,
  };
}

function complete(): Record<string, unknown> {
  return {
    name: 'Main', address: '1 Main St', phones: ['+1'], timeZone: 'America/New_York', logo: ['https://x/logo.png'],
    saleTax: 8, creditCardFee: 3, mailList: 'ops@x.test', smsPhoneTarget: '+1', licenses: [{ name: 'TLC', number: '1' }],
    serviceTypes: ['st'], vehicleTypes: ['vt'], merchantAccount: null, leadTime: 60, editionLeadTime: 60, cancelationLeadTime: 60,
    'webwidget.termsUrl': 'https://x.test/terms', 'webwidget.websiteDomain': 'https://x.test', 'webwidget.analytics.enabled': false,
  };
}

describe('dispatch authority', () => {
  const approved = { status: 'approved', dispatchEligible: true, dispatchEnabled: true };
  it.each([
    ['the operator e-mail, trimmed and in any case', ' Operator@Korvane.TEST ', null, true],
    ['another e-mail', 'admin@x.test', null, false],
    ['an approved TLC base claim', 'admin@x.test', { tlcBaseClaim: approved }, true],
    ['a TLC claim that is not enabled', 'admin@x.test', { tlcBaseClaim: { ...approved, dispatchEnabled: false } }, false],
    ['a funded commercial partnership', 'admin@x.test', { commercialPartner: { ...approved, paymentStatus: 'funded' } }, true],
    ['an unfunded commercial partnership', 'admin@x.test', { commercialPartner: { ...approved, paymentStatus: 'pending' } }, false],
  ])('%s', (_, email, record, expected) => {
    expect(hasDispatchAuthority(email, 'operator@korvane.test', record)).toBe(expected);
  });
});

describe('profile checks', () => {
  it('a complete profile has no issue', () => {
    expect([...profileIssues(complete(), context())]).toEqual([]);
  });

  it.each([
    ['terms URL with another scheme', { 'webwidget.termsUrl': 'javascript:alert(1)' }, 'webwidget.termsUrl', 'Terms URL must be a valid HTTP or HTTPS URL.'],
    ['relative website domain', { 'webwidget.websiteDomain': 'x.test' }, 'webwidget.websiteDomain', 'Website domain must be a valid HTTP or HTTPS URL.'],
    ['blank terms URL', { 'webwidget.termsUrl': '  ' }, 'webwidget.termsUrl', 'Terms URL is required.'],
    ['e-mail with two at-signs', { mailList: 'a@b@x.test' }, 'mailList', 'Enter a valid notification email.'],
    ['e-mail without a dot in the domain', { mailList: 'a@localhost' }, 'mailList', 'Enter a valid notification email.'],
    ['e-mail with a blank', { mailList: 'a b@x.test' }, 'mailList', 'Enter a valid notification email.'],
    ['missing e-mail', { mailList: '' }, 'mailList', 'Notification email is required.'],
    ['analytics on with a bad ID', { 'webwidget.analytics.enabled': true, 'webwidget.analytics.measurementId': 'UA-1' }, 'webwidget.analytics.measurementId', 'Enter a valid GA4 Measurement ID beginning with G-.'],
    ['no license', { licenses: [] }, 'licenses', 'Add at least one company license.'],
    ['missing sales tax', { saleTax: null }, 'saleTax', 'Sales tax is required.'],
    ['only a missing service type chosen', { serviceTypes: ['gone'] }, 'serviceTypes', 'Choose at least one available service type.'],
  ])('%s', (_, change, key, message) => {
    const issues = profileIssues({ ...complete(), ...change }, context());
    expect([...issues]).toEqual([[key, message]]);
  });

  it('analytics: a lower-case ID passes when on, any ID passes when off', () => {
    expect(profileIssues({ ...complete(), 'webwidget.analytics.enabled': true, 'webwidget.analytics.measurementId': ' g-abc123 ' }, context()).size).toBe(0);
    expect(profileIssues({ ...complete(), 'webwidget.analytics.measurementId': 'nonsense' }, context()).size).toBe(0);
  });

  it('dispatch authority waives the sales tax; merchant only required when options exist; new profiles need a logo', () => {
    expect(profileIssues({ ...complete(), saleTax: null }, context({ dispatchAuthority: true })).size).toBe(0);
    expect([...profileIssues(complete(), context({ options: { ...context().options, merchantAccount: [opt('ma')] } })).keys()]).toEqual(['merchantAccount']);
    expect([...profileIssues({ ...complete(), logo: [] }, context({ creating: true })).keys()]).toEqual(['logo']);
    expect(profileIssues({ ...complete(), logo: [] }, context({ creating: true, logoChosen: true })).size).toBe(0);
  });

  it('covered area needs a polygon, each of three or more points', () => {
    expect([...profileIssues(complete(), context({ rings: [] })).keys()]).toEqual(['coveredArea']);
    expect([...profileIssues(complete(), context({ rings: [ring(3), ring(2)] })).keys()]).toEqual(['coveredArea']);
  });

  it.each([
    ['nothing chosen', [], [opt('a')], false, false],
    ['chosen while options load', ['a'], [], true, true],
    ['chosen and loaded', ['x', 'a'], [opt('a')], false, true],
    ['chosen but marked missing', ['a'], [opt('a', true)], false, false],
    ['chosen but not among options', ['b'], [opt('a')], false, false],
  ])('available choice: %s', (_, chosen, options, loading, expected) => {
    expect(hasAvailableChoice(chosen, options, loading)).toBe(expected);
  });

  it('chooses the given key, else the first invalid field in tab order', () => {
    const issues = profileIssues({ ...complete(), name: '', licenses: [], 'webwidget.termsUrl': '' }, context());
    expect(chooseInvalid(issues)).toEqual({ key: 'name', tab: 'general' });
    expect(chooseInvalid(issues, 'webwidget.termsUrl')).toEqual({ key: 'webwidget.termsUrl', tab: 'webwidget' });
    expect(chooseInvalid(issues, 'unknown')).toEqual({ key: 'name', tab: 'general' });
  });
});

describe('widget setup', () => {
  it('counts 7 checks without merchant options and 8 with them', () => {
    const values = complete();
    expect(widgetProgress(values, false)).toMatchObject({ total: 7, done: 7, percent: 100, missing: [] });
    expect(widgetProgress(values, true)).toMatchObject({ total: 8, done: 7, percent: 88, missing: ['Merchant account'] });
    expect(widgetProgress({ ...values, leadTime: '' }, false)).toMatchObject({ done: 6, percent: 86, missing: ['Lead time'] });
  });

  it('embed code carries uid, profile and key as JSON that cannot close the script', () => {
    const code = embedCode({ uid: 'u1', profileId: 'p</script>', mapsKey: 'k', widgetHost: 'https://w.test/', now: 42 });
    expect(code).toContain('"user":"u1","company":"p\\u003c/script>","googleMapsApiKey":"k"');
    expect(code).toContain('https://w.test/latest/widget.iife.js?ts=42');
    expect(code).toContain("script.id = 'widget-script'");
    expect(code.match(/<\/script>/g)).toHaveLength(1);
  });

  it('passenger links share one encoded query; the share base comes from the setting or an http(s) origin', () => {
    const links = passengerLinks('https://book.test', 'u 1', 'p&1', 'Acme & Co/NY');
    const query = 'ownerId=u%201&userId=u%201&companyId=p%261&name=Acme%20%26%20Co%2FNY';
    expect(links).toEqual({ share: `https://book.test/passenger-app?${query}`, deepLink: `quorvia://company?${query}`, alternate: `korvane-passenger://company?${query}` });
    expect(shareLinkBase('', 'http://127.0.0.1:47800')).toBe('http://127.0.0.1:47800');
    expect(shareLinkBase(' https://share.test/ ', 'tessaro://app')).toBe('https://share.test');
    expect(shareLinkBase('', 'tessaro://app')).toBeNull();
    expect(passengerLinks(null, 'u', 'p', 'n').share).toBeNull();
    expect(qrDataUrl('https://book.test/passenger-app?x=1')).toMatch(/^data:image\/gif;base64,/);
  });
});

describe('covered areas', () => {
  const a: CoveredArea = { id: 'a', data: { name: 'A' }, rings: [ring(3, 1), ring(3, 2)] };
  const b: CoveredArea = { id: 'b', data: { name: 'B' }, rings: [ring(3, 3)] };

  it('deals rings back in order; an emptied area goes, extra rings become new areas', () => {
    const next = [ring(4, 1), ring(3, 2), ring(3, 3), ring(3, 9)];
    const dealt = dealRings([a, b], next);
    expect(dealt.map((x) => [x.id, x.rings.length])).toEqual([['a', 2], ['b', 1], [undefined, 1]]);
    expect(dealt[0].rings[0]).toHaveLength(4);
    expect(dealRings([a, b], [ring(3, 1)]).map((x) => x.id)).toEqual(['a']);
  });

  it('a created boundary replaces the areas holding its rings, or is appended after them', () => {
    const rings = [ring(3, 1), ring(3, 2), ring(3, 3), ring(3, 4), ring(3, 5)];
    const appended = replaceWithBoundary([a, b], rings, 3, 2, { name: 'Queens' });
    expect(appended.map((x) => [x.id, x.data.name, x.rings.length])).toEqual([['a', 'A', 2], ['b', 'B', 1], [undefined, 'Queens', 2]]);
    const replaced = replaceWithBoundary([a, b], rings.slice(0, 3), 1, 2, { name: 'Merged' });
    expect(replaced.map((x) => [x.id, x.data.name, x.rings.length])).toEqual([[undefined, 'Merged', 2]]);
  });

  it('areasForSave falls back for name, address and geometry', () => {
    const saved = areasForSave(
      [
        { data: { formatted_address: 'Queens' }, rings: [ring(3, 7)] },
        { data: { name: 'JFK', geometry: { lat: 1, lng: 2 } }, rings: [ring(3)] },
        { data: {}, rings: [[{ lat: Number.NaN, lng: 5 }, ...ring(2)]] },
      ],
      { lat: 39.5, lng: -98.35 },
    );
    expect(saved.map((s) => [s.name, s.formatted_address, s.geometry])).toEqual([
      ['Queens', 'Queens', { lat: 7, lng: 0 }],
      ['JFK', 'JFK', { lat: 1, lng: 2 }],
      ['Covered area 3', 'Covered area 3', { lat: 39.5, lng: 5 }],
    ]);
    expect(saved[0].paths).toEqual([ring(3, 7)]);
  });

  it('sync writes index-map paths at kept or new ids, then deletes documents no longer listed', async () => {
    const calls: string[] = [];
    const written: Record<string, unknown> = {};
    const ids = await syncAreas([{ id: 'b', data: {}, rings: [ring(3), ring(3, 5)] }, { data: {}, rings: [ring(3)] }], ['a', 'b'], { lat: 0, lng: 0 }, {
      newId: () => 'n1',
      set: async (id, data) => {
        calls.push(`set ${id}`);
        written[id] = data;
      },
      remove: async (id) => {
        calls.push(`delete ${id}`);
      },
    });
    expect(calls).toEqual(['set b', 'set n1', 'delete a']);
    expect(ids).toEqual(['b', 'n1']);
    expect(Object.keys((written.b as { paths: object }).paths)).toEqual(['0', '1']);
  });
});

describe('prepareProfile', () => {
  function ports(answers: Record<string, unknown> = {}) {
    const log: string[] = [];
    return {
      log,
      ports: {
        checkUrl: async (url: string) => {
          log.push(`check ${url}`);
          if (answers[url] instanceof Error) throw answers[url];
          return answers[url] ?? { status: 200, checked: false };
        },
        upload: async (path: string) => {
          log.push(`upload ${path}`);
          return `https://files.test/${path}`;
        },
        now: () => 1700000000000,
        onAddressFailure: () => log.push('show web widget'),
      },
    };
  }
  const base = (): Record<string, unknown> => ({
    ...complete(),
    saleTax: '',
    licenses: [{ name: ' TLC ', number: ' 7 ' }, { name: ' ', number: '' }],
    'webwidget.widgetUrls': [' https://x.test/book ', '  '],
    'webwidget.analytics.measurementId': ' g-ab12 ',
    'webwidget.cancelationRules': '<b>ok</b><script>x()</script>',
  });

  it('normalises in order, checks both addresses, then uploads logos under the sanitised owner path', async () => {
    const values = base();
    const { log, ports: p } = ports();
    const logo = new File(['x'], 'My Logo (1).png');
    await prepareProfile(values, { dispatchAuthority: true, user: { uid: 'u1', email: ' Admin@X.test ' }, logo, passengerLogo: null }, p);
    expect(values.saleTax).toBe(8.875);
    expect(values.licenses).toEqual([{ name: 'TLC', number: '7' }]);
    expect(values['webwidget.widgetUrls']).toEqual(['https://x.test/book']);
    expect(values['webwidget.analytics.measurementId']).toBe('G-AB12');
    expect(values['webwidget.analytics.provider']).toBe('ga4');
    expect(values['webwidget.cancelationRules']).toBe('<b>ok</b>');
    expect(log).toEqual(['check https://x.test/', 'check https://x.test/terms', 'upload users/admin@x.test/logos/1700000000000-My-Logo-1-.png']);
    expect(values.logo).toEqual(['https://files.test/users/admin@x.test/logos/1700000000000-My-Logo-1-.png']);
  });

  it.each([
    ['a refused check', { 'https://x.test/terms': new Error('400') }],
    ['a status outside 2xx', { 'https://x.test/terms': { status: 404 } }],
  ])('%s fails with the reachable-URL message and uploads nothing', async (_, answers) => {
    const { log, ports: p } = ports(answers);
    await expect(prepareProfile(base(), { dispatchAuthority: false, user: { uid: 'u1' }, logo: new File(['x'], 'l.png'), passengerLogo: null }, p)).rejects.toThrow(
      'Terms URL must be a reachable HTTP or HTTPS URL.',
    );
    expect(log.at(-1)).toBe('show web widget');
    expect(log.some((l) => l.startsWith('upload'))).toBe(false);
  });

  it('keeps the sales tax without dispatch authority and refuses a malformed domain before any request', async () => {
    const values = { ...base(), saleTax: 6, 'webwidget.websiteDomain': 'x.test' };
    const { log, ports: p } = ports();
    await expect(prepareProfile(values, { dispatchAuthority: false, user: { uid: 'u1' }, logo: null, passengerLogo: null }, p)).rejects.toThrow('Website domain must be a reachable HTTP or HTTPS URL.');
    expect(values.saleTax).toBe(6);
    expect(log).toEqual(['show web widget']);
  });

  it('time zones: reported ones plus the current one, sorted and labelled', () => {
    expect(timeZoneOptions('Asia/Kolkata', ['America/New_York', 'America/Los_Angeles'])).toEqual([
      { value: 'America/Los_Angeles', label: 'America/Los Angeles', subtitle: 'America/Los_Angeles' },
      { value: 'America/New_York', label: 'America/New York', subtitle: 'America/New_York' },
      { value: 'Asia/Kolkata', label: 'Asia/Kolkata', subtitle: 'Asia/Kolkata' },
    ]);
    expect(timeZoneOptions('', []).map((z) => z.value)).toContain('Europe/London');
  });
});

describe('cancellation rules', () => {
  const link = (href: string, text: string) => `<a href="${href}" target="_blank" rel="noopener noreferrer">${text}</a>`;
  it.each([
    ['bold and a safe link', `<b>Free</b> ${link('https://x.test/p', 'terms')}`, `<b>Free</b> ${link('https://x.test/p', 'terms')}`],
    ['a script element', 'a<script>alert(1)</script>b', 'ab'],
    ['a javascript: link', '<a href="javascript:alert(1)">x</a>', 'x'],
    ['a data: link', '<a href="data:text/html,hi">x</a>', 'x'],
    ['event attributes', '<b onclick="e()">y</b><a href="https://x.test/" onmouseover="e()">z</a>', `<b>y</b>${link('https://x.test/', 'z')}`],
    ['a link forced to the safe form', '<a href="http://x.test/a?b=1&c=2" target="_self" rel="opener">q</a>', link('http://x.test/a?b=1&amp;c=2', 'q')],
    ['nested markup', '<b><i><a href="https://x.test/">in</a></i></b>', `<b>${link('https://x.test/', 'in')}</b>`],
    ['an unclosed tag', 'free <b>until', 'free <b>until</b>'],
    ['text that looks like a tag', '1 < 2 and <img src=x onerror=y>', '1 &lt; 2 and '],
  ])('%s', (_, input, output) => {
    expect(sanitizeRules(input)).toBe(output);
  });

  it('the Link prompt refuses other schemes', () => {
    expect(wrapLink('see', 0, 3, 'javascript:alert(1)')).toBeNull();
    expect(wrapLink('see', 0, 3, 'mailto:a@x.test')).toBeNull();
    expect(wrapLink('see', 0, 3, 'https://x.test/"x')).toEqual({ text: `${link('https://x.test/%22x', 'see')}`, caret: link('https://x.test/%22x', 'see').length });
  });
});
