import { describe, expect, it } from 'vitest';
import { failureMessage } from './failure';

describe('failureMessage', () => {
  it.each([
    ['an error', new Error('Permission denied'), 'Permission denied'],
    ['a platform error record', { code: 'not-found', message: 'No such document' }, 'No such document'],
    ['surrounding space', new Error('  Offline \n'), 'Offline'],
    ['an empty message', new Error(''), 'fallback'],
    ['a blank message', { message: '   ' }, 'fallback'],
    ['a message that is not text', { message: 42 }, 'fallback'],
    ['a bare string', 'nope', 'fallback'],
    ['null', null, 'fallback'],
    ['undefined', undefined, 'fallback'],
  ])('%s', (_name, failure, expected) => {
    expect(failureMessage(failure, 'fallback')).toBe(expected);
  });

  it('falls back to empty text when no fallback is given', () => {
    expect(failureMessage(new Error(''))).toBe('');
  });
});
