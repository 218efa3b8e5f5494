/**
 * Interface preferences of the shell kept in the web view's local storage:
 * the appearance (light or dark) and the collapsed sidebar.
 */
import { useLocalStorage, type Serializer } from '@vueuse/core';
import type { Ref } from 'vue';

export const themeStorageKey = 'tessaro-company-theme';
export const sidebarStorageKey = 'tessaro-company-sidebar-collapsed';
export const darkThemeClass = 'theme-dark';

/** A stored flag: only `onText` reads as true; anything else (or nothing) is false. */
function flag(onText: string, offText: string): Serializer<boolean> {
  return { read: (text) => text === onText, write: (on) => (on ? onText : offText) };
}

function storedFlag(key: string, serializer: Serializer<boolean>): Ref<boolean> {
  return useLocalStorage(key, false, {
    serializer,
    writeDefaults: false,
    // Storage may be unavailable (private mode, quota); the preference then lasts this session only.
    onError: () => {},
  });
}

/** The shell's preferences as refs; writing one stores it. */
export function useShellPreferences(): { darkTheme: Ref<boolean>; sidebarCollapsed: Ref<boolean> } {
  return {
    darkTheme: storedFlag(themeStorageKey, flag('dark', 'light')),
    sidebarCollapsed: storedFlag(sidebarStorageKey, flag('true', 'false')),
  };
}

export function applyTheme(dark: boolean): void {
  document.documentElement.classList.toggle(darkThemeClass, dark);
}
