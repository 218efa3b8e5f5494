import { describe, expect, it } from 'vitest';
import { emailFolder, ownerFolder, sanitizeFileName } from './storage-paths';

describe('storage names', () => {
  it.each([
    ['  Dispatch@Example.COM ', 'dispatch@example.com'],
    ['a/b\\c@x.test', 'a-b-c@x.test'],
  ])('e-mail folder of %j is %j', (email, folder) => {
    expect(emailFolder(email)).toBe(folder);
  });

  it('falls back to the uid without an e-mail', () => {
    expect(ownerFolder({ email: ' ', uid: 'u1' })).toBe('u1');
    expect(ownerFolder({ email: null, uid: 'u1' })).toBe('u1');
    expect(ownerFolder({ email: 'A@B.test', uid: 'u1' })).toBe('a@b.test');
  });

  it.each([
    ['Coach 2.0 (front).JPG', 'Coach-2.0-front-.JPG'],
    ['../../etc/passwd', '..-..-etc-passwd'],
    ['plain_name-1.pdf', 'plain_name-1.pdf'],
  ])('sanitises %j to %j', (name, safe) => {
    expect(sanitizeFileName(name)).toBe(safe);
  });
});
