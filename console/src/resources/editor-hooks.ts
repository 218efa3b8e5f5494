/**
 * Extension points of the resource editor's special editors (company profile, client passengers,
 * community members, vehicle files, geofence map). A special editor is rendered by the editor with
 * the form's state and emits `hooks` with the steps it needs and `blocking` while it cannot be saved
 * yet (still loading or failed); every step it leaves out does nothing.
 */
export interface EditorHooks {
  prepareForSave: () => Promise<void>;
  uploadImages: () => Promise<void>;
  areasForSave: () => unknown[];
  cleanupAfterSave: () => Promise<void>;
  syncAfterSave: (id: string) => Promise<void>;
  /** Runs before a delete; throwing keeps the record and shows its message. */
  beforeDelete: () => Promise<void>;
}

export function emptyHooks(): EditorHooks {
  return {
    prepareForSave: async () => {},
    uploadImages: async () => {},
    areasForSave: () => [],
    cleanupAfterSave: async () => {},
    syncAfterSave: async () => {},
    beforeDelete: async () => {},
  };
}
