import { describe, expect, it } from 'vitest';
import { canSubmitSignIn, friendlySignInMessage, redirectAfterSignIn } from './login-rules';

describe('sign-in rules', () => {
  it.each([
    ['a@b.test', 'abc', false, true],
    ['a@b.test', 'ab', false, false],
    ['ab.test', 'abcdef', false, false],
    ['a@b.test', 'abcdef', true, false],
  ])('email %s, password %s, busy %s → enabled %s', (email, password, busy, enabled) => {
    expect(canSubmitSignIn(email, password, busy)).toBe(enabled);
  });

  it.each([
    ['/reservations/abc', '/reservations/abc'],
    ['/reports?tab=tlc', '/reports?tab=tlc'],
    ['https://elsewhere.test/', '/'],
    [undefined, '/'],
    [['/a', '/b'], '/'],
  ])('redirect %j leads to %s', (redirect, target) => {
    expect(redirectAfterSignIn(redirect as string | undefined)).toBe(target);
  });

  it.each([
    [new Error('Firebase: Error (auth/invalid-credential).'), 'The email or password is incorrect.'],
    [new Error('AUTH/WRONG-PASSWORD'), 'The email or password is incorrect.'],
    [Object.assign(new Error('No such account'), { code: 'auth/user-not-found' }), 'The email or password is incorrect.'],
    [new Error('auth/too-many-requests'), 'Too many sign-in attempts. Wait a moment and try again.'],
    [new Error('auth/multi-factor-auth-required'), 'This account requires a second factor. MFA verification is the next authentication step for the desktop app.'],
    [new Error('Verify your email before signing in to Tessaro Company.'), 'Verify your email before signing in to Tessaro Company.'],
    [new Error(''), 'Unable to sign in.'],
    ['plain failure', 'Unable to sign in.'],
  ])('%s → %s', (failure, message) => {
    expect(friendlySignInMessage(failure)).toBe(message);
  });
});
