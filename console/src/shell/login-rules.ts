/** The sign-in screen's rules, kept apart from the view so they can be read and tested alone. */
import type { LocationQueryValue } from 'vue-router';
import { failureMessage } from '@/core/failure';

/** Submit is allowed only when not busy, the e-mail has "@" and the password at least 3 characters. */
export function canSubmitSignIn(email: string, password: string, busy: boolean): boolean {
  return !busy && email.includes('@') && password.length >= 3;
}

/** Where to go after signing in: a console path from `redirect`, else the dashboard. */
export function redirectAfterSignIn(redirect: LocationQueryValue | LocationQueryValue[] | undefined): string {
  return typeof redirect === 'string' && redirect.startsWith('/') ? redirect : '/';
}

function failureText(failure: unknown): string {
  if (failure && typeof failure === 'object') {
    const { message, code } = failure as { message?: unknown; code?: unknown };
    const parts = [typeof message === 'string' ? message : '', typeof code === 'string' ? code : ''];
    return parts.filter(Boolean).join(' ');
  }
  return typeof failure === 'string' ? failure : '';
}

/** The message shown for a failed sign-in or reset request. */
export function friendlySignInMessage(failure: unknown): string {
  // The error code is considered along with the message: adapters word their messages differently.
  const text = failureText(failure);
  if (/auth\/invalid-credential|auth\/wrong-password|auth\/user-not-found/i.test(text)) return 'The email or password is incorrect.';
  if (/auth\/too-many-requests/i.test(text)) return 'Too many sign-in attempts. Wait a moment and try again.';
  if (/multi-factor-auth-required/i.test(text)) {
    return 'This account requires a second factor. MFA verification is the next authentication step for the desktop app.';
  }
  return failureMessage(failure, 'Unable to sign in.');
}
