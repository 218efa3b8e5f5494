import { afterEach, describe, expect, it } from 'vitest';
import { nextTick } from 'vue';
import { accountDisplayName, accountInitials, accountRoleLine, uniqueUserCode } from './account';
import { applyTheme, sidebarStorageKey, themeStorageKey, useShellPreferences } from './theme';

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

  it('starts light and expanded, and remembers dark and collapsed', async () => {
    const first = useShellPreferences();
    expect([first.darkTheme.value, first.sidebarCollapsed.value]).toEqual([false, false]);
    expect(localStorage.length).toBe(0);
    first.darkTheme.value = true;
    first.sidebarCollapsed.value = true;
    await nextTick();
    expect([localStorage.getItem(themeStorageKey), localStorage.getItem(sidebarStorageKey)]).toEqual(['dark', 'true']);
    const again = useShellPreferences();
    expect([again.darkTheme.value, again.sidebarCollapsed.value]).toEqual([true, true]);
    localStorage.setItem(sidebarStorageKey, 'yes');
    expect(useShellPreferences().sidebarCollapsed.value).toBe(false);
  });

  it('marks the page dark or light', () => {
    applyTheme(true);
    expect(document.documentElement.classList.contains('theme-dark')).toBe(true);
    applyTheme(false);
    expect(document.documentElement.classList.contains('theme-dark')).toBe(false);
  });
});
