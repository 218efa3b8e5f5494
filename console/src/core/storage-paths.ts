/**
 * Names inside the file storage. Files the console uploads live under the signed-in account's
 * e-mail folder (the backend grants it to the account that verified that e-mail), or under its uid
 * when the account has no e-mail.
 */

/** The e-mail as a folder name: trimmed, lower-cased, every `/` and `\` made `-`. */
export function emailFolder(email: string): string {
  return email.trim().toLowerCase().replace(/[/\\]/g, '-');
}

/** The owner folder of the signed-in user: its e-mail folder, or its uid without an e-mail. */
export function ownerFolder(user: { email?: string | null; uid: string }): string {
  const email = user.email?.trim() ?? '';
  return email ? emailFolder(email) : user.uid;
}

/** A file name safe inside a path: every run of characters other than letters, digits, `.`, `_`, `-` becomes `-`. */
export function sanitizeFileName(name: string): string {
  return name.replace(/[^A-Za-z0-9._-]+/g, '-');
}
