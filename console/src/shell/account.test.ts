import { afterEach, describe, expect, it } from 'vitest';
import { accountDisplayName, accountInitials, accountRoleLine, uniqueUserCode } from './account';
import { applyTheme, readDarkTheme, readSidebarCollapsed, sidebarStorageKey, storeSidebarCollapsed, themeStorageKey } from './theme';

describe('account summary', () => {
  it('falls back from the display name to the first company profile, then to the role name', () => {
    expect(accountDisplayName({ displayName: 'Dana Reyes' }, [{ name: 'Blue Line' }])).toBe('Dana Reyes');
    expect(accountDisplayName({ displayName: '' }, [{ name: 'Blue Line Limo' }])).toBe('Blue Line Limo');
    expect(accountDisplayName(null, [])).toBe('Company administrator');
    expect(accountInitials('Company administrator')).toBe('CA');
    expect(accountInitials('blue  line limo')).toBe('BL');
    expect(accountInitials('Dana')).toBe('D');
  });

  it('shows subrole and role, the document code before the claim', () => {
    expect(accountRoleLine({ activeRole: 'company-admin', activeSubrole: 'owner' })).toBe('owner company-admin');
    expect(accountRoleLine({ activeRole: '', activeSubrole: '' })).toBe('company-admin');
    expect(uniqueUserCode({ code: 'TC-1' }, { claims: { code: 'CLAIM' } })).toBe('TC-1');
    expect(uniqueUserCode({}, { claims: { code: 'CLAIM' } })).toBe('CLAIM');
    expect(uniqueUserCode({}, null)).toBe('');
  });
});

describe('shell preferences', () => {
  afterEach(() => localStorage.clear());

  it('starts light and expanded, and remembers dark and collapsed', () => {
    expect([readDarkTheme(), readSidebarCollapsed()]).toEqual([false, false]);
    applyTheme(true);
    storeSidebarCollapsed(true);
    expect(document.documentElement.classList.contains('theme-dark')).toBe(true);
    expect([localStorage.getItem(themeStorageKey), localStorage.getItem(sidebarStorageKey)]).toEqual(['dark', 'true']);
    expect([readDarkTheme(), readSidebarCollapsed()]).toEqual([true, true]);
    applyTheme(false);
    expect(document.documentElement.classList.contains('theme-dark')).toBe(false);
    localStorage.setItem(sidebarStorageKey, 'yes');
    expect(readSidebarCollapsed()).toBe(false);
  });
});
