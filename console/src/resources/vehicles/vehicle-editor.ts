/** Steps both vehicle editors share: the pictures rule of the checks, uploads' owner, deletion. */
import { ownerFolder } from '@/core/storage-paths';
import { sessionStore } from '@/core/session';
import type { EditorFailure } from '@/resources/editor-hooks';
import type { FieldDefinition } from '@/resources/resources';

export const picturesMessage = 'Add at least one vehicle image.';

/** The signed-in user's owner folder, or the failure an upload step reports without one. */
export function uploadOwner(failure: string): string {
  const user = sessionStore.user;
  if (!user) throw new Error(failure);
  return ownerFolder(user);
}

export function currentOwner(): string {
  return uploadOwner('Authentication is required to remove vehicle files.');
}

/**
 * The generic checks judge `pictures` by the saved pictures only; the gallery also counts the
 * images added since. Answers the remaining missing keys (without `pictures` when the gallery
 * has images, or when pictures are never missing).
 */
export function missingWithGallery(generic: EditorFailure | null, fields: readonly FieldDefinition[], picturesMissing: boolean): EditorFailure | null {
  if (!generic) return picturesMissing ? { message: `Complete: ${label(fields, 'pictures')}.`, invalid: ['pictures'] } : null;
  if (!generic.message.startsWith('Complete: ')) return generic;
  const invalid = generic.invalid.filter((k) => k !== 'pictures' || picturesMissing);
  if (invalid.length === 0) return null;
  return { message: `Complete: ${invalid.map((k) => label(fields, k)).join(', ')}.`, invalid };
}

function label(fields: readonly FieldDefinition[], key: string): string {
  return fields.find((f) => f.key === key)?.label ?? key;
}
