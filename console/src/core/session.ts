/**
 * The sign-in session: who is signed in, what their role claims say, and the
 * operations to sign in, sign out, reset a password and obtain an ID token.
 * The authentication client itself is the platform's; this module only keeps
 * the mapped user that every screen reads.
 */
import { reactive, readonly } from 'vue';
import { platform } from '@/platform';
import { failureMessage } from './failure';
import type { AuthUser } from '@/platform/types';

export const companyAdminRole = 'company-admin';

export interface SessionUser {
  uid: string;
  email: string;
  displayName: string;
  phoneNumber: string;
  emailVerified: boolean;
  activeRole: string;
  activeSubrole: string;
  ownerUid: string;
  ownerEmail: string;
  roles: unknown;
  claims: Record<string, unknown>;
}

interface SessionState {
  ready: boolean;
  user: SessionUser | null;
  firebaseUser: AuthUser | null;
  error: string;
}

const state = reactive<SessionState>({ ready: false, user: null, firebaseUser: null, error: '' });

/** Read-only view of the session for every other module. */
export const sessionStore = readonly(state);

let resolveFirstState: () => void = () => {};
const firstState = new Promise<void>((resolve) => { resolveFirstState = resolve; });
let listening = false;

function firstText(...values: unknown[]): string {
  for (const value of values) {
    if (value === null || value === undefined) continue;
    const text = String(value);
    if (text !== '') return text;
  }
  return '';
}

function asFlag(value: unknown): boolean {
  return value === true || value === 'true';
}

/** Maps an authentication user and its token claims to the session user. */
export function mapSessionUser(authUser: AuthUser, claims: Record<string, unknown>): SessionUser {
  const verifiedClaim = claims.email_verified;
  return {
    uid: firstText(claims.user_id, authUser.uid),
    email: firstText(claims.email, authUser.email),
    displayName: firstText(claims.name, authUser.displayName),
    phoneNumber: firstText(claims.phone_number, authUser.phoneNumber),
    emailVerified: verifiedClaim !== null && verifiedClaim !== undefined ? asFlag(verifiedClaim) : authUser.emailVerified === true,
    activeRole: firstText(claims.activeRole, claims.role),
    activeSubrole: firstText(claims.activeSubrole, claims.subrole),
    ownerUid: firstText(claims.ownerUid),
    ownerEmail: firstText(claims.ownerEmail),
    roles: claims.roles,
    claims,
  };
}

/** Reads the ID-token claims of the signed-in user (refreshing the token first when asked). */
export async function readSessionUser(authUser: AuthUser, forceRefresh = false): Promise<SessionUser> {
  const result = await platform.auth.getIdTokenResult(forceRefresh);
  if (!result) throw new Error('Unable to read the account session.');
  return mapSessionUser(authUser, result.claims ?? {});
}

let stateSequence = 0;

async function applyAuthState(authUser: AuthUser | null): Promise<void> {
  const sequence = ++stateSequence;
  state.error = '';
  state.firebaseUser = authUser;
  // The same account re-announced (the sign-in's own event, a token refresh) keeps its mapped
  // user while the claims are read again, so that a navigation in between is not sent to /login.
  if (!authUser || state.user?.uid !== authUser.uid) state.user = null;
  if (authUser) {
    try {
      const user = await readSessionUser(authUser);
      if (sequence === stateSequence) state.user = user;
    } catch (failure) {
      if (sequence === stateSequence) {
        state.user = null;
        state.error = failureMessage(failure, 'Unable to read the account session.');
      }
    }
  }
  state.ready = true;
  resolveFirstState();
}

/** Registers the authentication state listener once, at start-up. */
export function startSessionListener(): void {
  if (listening) return;
  listening = true;
  platform.auth.onAuthStateChanged(
    (authUser) => { void applyAuthState(authUser); },
    (failure) => {
      state.error = failureMessage(failure);
      state.ready = true;
      resolveFirstState();
    },
  );
}

/** Resolves once the first authentication state is known. */
export function waitForAuthReady(): Promise<void> {
  return state.ready ? Promise.resolve() : firstState;
}

export function roleRefusal(activeRole: string): string {
  return `This account is active as ${activeRole || 'another role'}. Switch it to company-admin in the management dashboard, then sign in again.`;
}

export const unverifiedRefusal = 'Verify your email before signing in to Tessaro Company.';

function normaliseEmail(email: string): string {
  return email.trim().toLowerCase();
}

export async function signInCompanyAdmin(email: string, password: string): Promise<SessionUser> {
  const authUser = await platform.auth.signIn(normaliseEmail(email), password);
  if (!authUser.emailVerified) {
    await signOutSession();
    throw new Error(unverifiedRefusal);
  }
  const user = await readSessionUser(authUser, true);
  // A non-admin account stays signed in; the guard sends it to the access-denied screen.
  if (user.activeRole !== companyAdminRole) throw new Error(roleRefusal(user.activeRole));
  state.firebaseUser = authUser;
  state.user = user;
  state.error = '';
  return user;
}

export async function signOutSession(): Promise<void> {
  await platform.auth.signOut();
  // Clear at once so that the navigation that follows a sign-out never sees the old user,
  // whichever comes first: this line or the listener.
  state.firebaseUser = null;
  state.user = null;
}

export async function requestPasswordReset(email: string): Promise<void> {
  await platform.auth.sendPasswordReset(normaliseEmail(email));
}

export async function getIdToken(forceRefresh = false): Promise<string> {
  await waitForAuthReady();
  if (!platform.auth.currentUser()) throw new Error('Authentication required.');
  const token = await platform.auth.getIdToken(forceRefresh);
  if (!token) throw new Error('Authentication required.');
  return token;
}
