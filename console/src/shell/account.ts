/** How the account summary names the signed-in administrator. */

export interface AccountFacts {
  displayName: string;
  activeRole: string;
  activeSubrole: string;
  claims: Record<string, unknown>;
}

function text(value: unknown): string {
  if (typeof value === 'string') return value.trim();
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '';
}

export function accountDisplayName(user: Pick<AccountFacts, 'displayName'> | null, companyProfiles: ReadonlyArray<Record<string, unknown>>): string {
  return text(user?.displayName) || text(companyProfiles[0]?.name) || 'Company administrator';
}

/** First letters of the first two words, upper-cased ("CA" for "Company administrator"). */
export function accountInitials(displayName: string): string {
  return displayName
    .split(/\s+/)
    .filter((word) => word !== '')
    .slice(0, 2)
    .map((word) => Array.from(word)[0].toUpperCase())
    .join('');
}

export function accountRoleLine(user: Pick<AccountFacts, 'activeRole' | 'activeSubrole'> | null): string {
  return [text(user?.activeSubrole), text(user?.activeRole)].filter((part) => part !== '').join(' ') || 'company-admin';
}

export function uniqueUserCode(userDocument: Record<string, unknown>, user: Pick<AccountFacts, 'claims'> | null): string {
  return text(userDocument.code) || text(user?.claims?.code);
}
