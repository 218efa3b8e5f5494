import { beforeEach, describe, expect, it, vi } from 'vitest';
import { flushPromises } from '@vue/test-utils';
import type { AuthUser } from '@/platform/types';

const auth = vi.hoisted(() => ({
  onAuthStateChanged: vi.fn(),
  currentUser: vi.fn(),
  signIn: vi.fn(),
  signOut: vi.fn(),
  sendPasswordReset: vi.fn(),
  getIdToken: vi.fn(),
  getIdTokenResult: vi.fn(),
}));
vi.mock('@/platform', () => ({ platform: { mode: 'local', auth } }));

const session = await import('./session');

const verifiedUser: AuthUser = { uid: 'u1', email: 'admin@demo.test', emailVerified: true, displayName: 'Ada', phoneNumber: null };

function claimsResult(claims: Record<string, unknown>) {
  return { token: 't', claims, expirationTime: '' };
}

describe('mapSessionUser', () => {
  it.each([
    ['claims win over the user', { user_id: 'c1', email: 'c@x.test', name: 'Claimed', phone_number: '+1' }, { uid: 'c1', email: 'c@x.test', displayName: 'Claimed', phoneNumber: '+1' }],
    ['the user fills missing claims', {}, { uid: 'u1', email: 'admin@demo.test', displayName: 'Ada', phoneNumber: '' }],
    ['role and subrole fall back', { role: 'driver', subrole: 'lead' }, { activeRole: 'driver', activeSubrole: 'lead' }],
    ['activeRole beats role', { activeRole: 'company-admin', role: 'driver' }, { activeRole: 'company-admin' }],
    ['owner fields default to empty text', {}, { ownerUid: '', ownerEmail: '', activeRole: '' }],
    ['email_verified false overrides a verified user', { email_verified: false }, { emailVerified: false }],
    ['a null email_verified claim defers to the user', { email_verified: null }, { emailVerified: true }],
  ])('%s', (_name, claims, expected) => {
    expect(session.mapSessionUser(verifiedUser, claims)).toMatchObject(expected);
  });

  it('keeps roles and the whole claims record', () => {
    const claims = { roles: ['driver', 'company-admin'], code: 'X1' };
    const user = session.mapSessionUser(verifiedUser, claims);
    expect(user.roles).toEqual(['driver', 'company-admin']);
    expect(user.claims).toBe(claims);
  });
});

describe('session operations', () => {
  beforeEach(() => {
    vi.clearAllMocks();
    auth.signOut.mockResolvedValue(undefined);
  });

  it('waits for the first authentication state, then maps the restored user', async () => {
    let announce: (user: AuthUser | null) => void = () => {};
    auth.onAuthStateChanged.mockImplementation((next) => { announce = next; return () => {}; });
    auth.getIdTokenResult.mockResolvedValue(claimsResult({ activeRole: 'company-admin' }));
    session.startSessionListener();
    let ready = false;
    const waiting = session.waitForAuthReady().then(() => { ready = true; });
    await Promise.resolve();
    expect(ready).toBe(false);
    announce(verifiedUser);
    await waiting;
    expect(session.sessionStore.user?.activeRole).toBe('company-admin');
    expect(auth.getIdTokenResult).toHaveBeenCalledWith(false);
  });

  it('signs in with the trimmed, lower-cased e-mail and the newest claims', async () => {
    auth.signIn.mockResolvedValue(verifiedUser);
    auth.getIdTokenResult.mockResolvedValue(claimsResult({ activeRole: 'company-admin' }));
    const user = await session.signInCompanyAdmin('  Admin@Demo.Test ', ' secret ');
    expect(auth.signIn).toHaveBeenCalledWith('admin@demo.test', ' secret ');
    expect(auth.getIdTokenResult).toHaveBeenCalledWith(true);
    expect(session.sessionStore.user).toEqual(user);
  });

  it('signs an unverified account out again and refuses it', async () => {
    auth.signIn.mockResolvedValue({ ...verifiedUser, emailVerified: false });
    await expect(session.signInCompanyAdmin('a@b.test', 'pw1')).rejects.toThrow('Verify your email before signing in to Tessaro Company.');
    expect(auth.signOut).toHaveBeenCalled();
  });

  it.each([
    [{ activeRole: 'driver' }, 'This account is active as driver. Switch it to company-admin in the management dashboard, then sign in again.'],
    [{ role: 'dispatcher' }, 'This account is active as dispatcher. Switch it to company-admin in the management dashboard, then sign in again.'],
    [{}, 'This account is active as another role. Switch it to company-admin in the management dashboard, then sign in again.'],
  ])('refuses the role of %j and stays signed in', async (claims, message) => {
    auth.signIn.mockResolvedValue(verifiedUser);
    auth.getIdTokenResult.mockResolvedValue(claimsResult(claims));
    await expect(session.signInCompanyAdmin('a@b.test', 'pw1')).rejects.toThrow(message);
    expect(auth.signOut).not.toHaveBeenCalled();
  });

  it('sends the reset to the normalised address', async () => {
    await session.requestPasswordReset('  Someone@Demo.TEST');
    expect(auth.sendPasswordReset).toHaveBeenCalledWith('someone@demo.test');
  });

  it('refuses a token when nobody is signed in', async () => {
    auth.currentUser.mockReturnValue(null);
    await expect(session.getIdToken()).rejects.toThrow('Authentication required.');
    auth.currentUser.mockReturnValue(verifiedUser);
    auth.getIdToken.mockResolvedValue('fresh');
    await expect(session.getIdToken(true)).resolves.toBe('fresh');
    expect(auth.getIdToken).toHaveBeenCalledWith(true);
  });

  it('clears the user on sign-out', async () => {
    const fresh = await freshSession();
    auth.signIn.mockResolvedValue(verifiedUser);
    auth.getIdTokenResult.mockResolvedValue(claimsResult({ activeRole: 'company-admin' }));
    await fresh.signInCompanyAdmin('admin@demo.test', 'pw1');
    expect(fresh.sessionStore.user?.uid).toBe('u1');
    await fresh.signOutSession();
    expect(auth.signOut).toHaveBeenCalled();
    expect(fresh.sessionStore).toMatchObject({ user: null, firebaseUser: null });
  });
});

/** A session module as at start-up, whose authentication listener the test drives. */
async function freshSession() {
  vi.resetModules();
  const fresh = await import('./session');
  let announce: (user: AuthUser | null) => void = () => {};
  auth.onAuthStateChanged.mockImplementation((next) => { announce = next; return () => {}; });
  fresh.startSessionListener();
  return Object.assign(fresh, { announce: (user: AuthUser | null) => announce(user) });
}

describe('authentication states arriving while claims are read', () => {
  beforeEach(() => vi.clearAllMocks());

  const other: AuthUser = { ...verifiedUser, uid: 'u2', email: 'other@demo.test' };
  // The first state's claims arrive last; the session must end in the last state announced.
  it.each([
    ['a sign-out', null, null],
    ['another account', other, 'u2'],
  ])('an account whose claims come late does not overwrite %s announced after it', async (_name, later, expectedUid) => {
    const fresh = await freshSession();
    let lateClaims!: () => void;
    auth.getIdTokenResult
      .mockImplementationOnce(() => new Promise((resolve) => { lateClaims = () => resolve(claimsResult({ user_id: 'u1', activeRole: 'company-admin' })); }))
      .mockResolvedValue(claimsResult({ user_id: 'u2', activeRole: 'company-admin' }));
    fresh.announce(verifiedUser);
    fresh.announce(later);
    await flushPromises();
    lateClaims();
    await flushPromises();
    expect(fresh.sessionStore.user?.uid ?? null).toBe(expectedUid);
  });
});
