/**
 * Extension points of the resource editor's custom editors (company profile, client passengers,
 * community members, vehicle files, geofence map). A custom editor is rendered by the editor with
 * the form's state and emits `hooks` with the steps it needs and `blocking` while it cannot be saved
 * yet (still loading or failed); every step it leaves out does nothing.
 */
/** A failed check before a save: the banner's message and the keys to mark. */
export interface EditorFailure {
  message: string;
  invalid: string[];
}

/** What the upload step works on: the values the payload is built from, and the record's id to be. */
export interface UploadContext {
  values: Record<string, unknown>;
  documentId: string;
}

export interface EditorHooks {
  /** Runs first in the queued save, on the snapshot of the form values that the save writes. */
  prepareForSave: (values: Record<string, unknown>) => Promise<void>;
  /**
   * Turns the generic checks' result (null when they passed) into the final one: an editor may
   * waive a field, add its own checks, and reveal the failing field.
   */
  validate: (generic: EditorFailure | null) => EditorFailure | null;
  uploadImages: (context: UploadContext) => Promise<void>;
  areasForSave: () => unknown[];
  cleanupAfterSave: () => Promise<void>;
  syncAfterSave: (id: string) => Promise<void>;
  /** Runs before a delete; throwing keeps the record and shows its message. */
  beforeDelete: () => Promise<void>;
}

export function emptyHooks(): EditorHooks {
  return {
    prepareForSave: async () => {},
    validate: (generic) => generic,
    uploadImages: async () => {},
    areasForSave: () => [],
    cleanupAfterSave: async () => {},
    syncAfterSave: async () => {},
    beforeDelete: async () => {},
  };
}
