/** Which record a detail screen shows, for the breadcrumb of the shell's top bar. */
import { reactive, readonly } from 'vue';

const state = reactive({ path: '', detailLabel: '' });

export const pageContext = readonly(state);

export function setPageContext(path: string, detailLabel: string): void {
  state.path = path;
  state.detailLabel = detailLabel;
}

/** Clears the context; with a path, only when the context belongs to that path. */
export function clearPageContext(path?: string): void {
  if (path !== undefined && state.path !== path) return;
  state.path = '';
  state.detailLabel = '';
}
