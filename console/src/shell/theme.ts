/**
 * Interface preferences of the shell kept in the web view's local storage:
 * the appearance (light or dark) and the collapsed sidebar.
 */

export const themeStorageKey = 'tessaro-company-theme';
export const sidebarStorageKey = 'tessaro-company-sidebar-collapsed';
export const darkThemeClass = 'theme-dark';

function readKey(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeKey(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Storage may be unavailable (private mode, quota); the preference then lasts this session only.
  }
}

/** Anything but "dark" means the light theme. */
export function readDarkTheme(): boolean {
  return readKey(themeStorageKey) === 'dark';
}

/** Anything but "true" means an expanded sidebar. */
export function readSidebarCollapsed(): boolean {
  return readKey(sidebarStorageKey) === 'true';
}

export function applyTheme(dark: boolean): void {
  document.documentElement.classList.toggle(darkThemeClass, dark);
  writeKey(themeStorageKey, dark ? 'dark' : 'light');
}

export function storeSidebarCollapsed(collapsed: boolean): void {
  writeKey(sidebarStorageKey, collapsed ? 'true' : 'false');
}
