import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import { nextTick } from 'vue';
import ReferencePicker from './ReferencePicker.vue';
import { chosenOptions, chosenValues, filterOptions, highlightParts, toggleValue, triggerChips, type PickerOption } from './reference-picker';

const options: PickerOption[] = [
  { value: 'c1', label: 'José Álvarez', subtitle: '(212) 555-0100' },
  { value: 'c2', label: 'Blue Line Limo', subtitle: 'ops@blueline.test' },
  { value: 'c3', label: 'Corporate Travel', searchText: 'acct 4471' },
  { value: '', label: 'Any status' },
];

const labels = (list: PickerOption[]) => list.map((option) => option.label);

describe('reference picker rules', () => {
  it.each([
    ['', ['José Álvarez', 'Blue Line Limo', 'Corporate Travel', 'Any status']],
    ['jose alvarez', ['José Álvarez']],
    ['  blue   line ', ['Blue Line Limo']],
    ['212 555', ['José Álvarez']],
    ['(212)5550', ['José Álvarez']],
    ['2 5', []],
    ['2 55', ['José Álvarez']],
    ['4471', ['Corporate Travel']],
    ['c2', ['Blue Line Limo']],
  ])('search %j shows %j', (term, expected) => {
    expect(labels(filterOptions(options, term))).toEqual(expected);
  });

  it('reads the model in both modes', () => {
    expect(chosenValues(['a', 2], true)).toEqual(['a', '2']);
    expect(chosenValues('a', true)).toEqual(['a']);
    expect(chosenValues('', true)).toEqual([]);
    expect(chosenValues('', false)).toEqual([]);
    expect(chosenValues('', false, true)).toEqual(['']);
    expect(chosenValues(null, false, true)).toEqual([]);
    expect(chosenValues(0, false)).toEqual(['0']);
  });

  it('keeps a stored value without option as unavailable, and counts chips beyond three', () => {
    const chosen = chosenOptions(['c1', 'gone', 'c2', 'c3', ''], options);
    expect(chosen[1]).toEqual({ value: 'gone', label: 'Unavailable (gone)', missing: true });
    expect(triggerChips(chosen, true)).toMatchObject({ more: 2 });
    expect(triggerChips(chosen, true).chips).toHaveLength(3);
    expect(triggerChips(chosen.slice(0, 1), false)).toMatchObject({ more: 0 });
    expect(toggleValue(['a', 'b'], 'a')).toEqual(['b']);
    expect(toggleValue(['b'], 'a')).toEqual(['b', 'a']);
  });

  it.each([
    ['José Álvarez', 'alv', [['José ', false], ['Álv', true], ['arez', false]]],
    ['Blue blue', 'BLUE', [['Blue', true], [' ', false], ['blue', true]]],
    ['212-555-0100', '(212) 555', [['212-555', true], ['-0100', false]]],
    ['No match', 'zz', [['No match', false]]],
    ['Tel 12', '12', [['Tel ', false], ['12', true]]],
  ])('highlights %j for %j', (display, search, expected) => {
    expect(highlightParts(display, search).map((part) => [part.text, part.marked])).toEqual(expected);
  });
});

describe('ReferencePicker', () => {
  it('chooses with the keyboard in single mode and closes', async () => {
    const wrapper = mount(ReferencePicker, { props: { modelValue: '', options, placeholder: 'Client' }, attachTo: document.body });
    expect(wrapper.find('.picker-trigger').text()).toContain('Client');
    await wrapper.find('.picker-trigger').trigger('click');
    const search = wrapper.find('input');
    expect(search.attributes('placeholder')).toBe('Search client');
    await search.setValue('line');
    await search.trigger('input');
    await search.trigger('keydown', { key: 'Enter' });
    expect(wrapper.emitted('update:modelValue')).toEqual([['c2']]);
    expect(wrapper.find('.picker-popover').exists()).toBe(false);
    wrapper.unmount();
  });

  it('toggles values in multiple mode, stays open, and offers Clear and Done', async () => {
    const wrapper = mount(ReferencePicker, { props: { modelValue: ['c1'], options, multiple: true }, attachTo: document.body });
    await wrapper.find('.picker-trigger').trigger('click');
    expect(wrapper.find('.picker-count').text()).toBe('1 selected');
    await wrapper.findAll('.picker-option')[2].trigger('click');
    expect(wrapper.emitted('update:modelValue')?.at(-1)).toEqual([['c1', 'c3']]);
    expect(wrapper.find('.picker-popover').exists()).toBe(true);
    const [clear, done] = wrapper.findAll('.picker-footer-button');
    await clear.trigger('click');
    expect(wrapper.emitted('update:modelValue')?.at(-1)).toEqual([[]]);
    await done.trigger('click');
    expect(wrapper.find('.picker-popover').exists()).toBe(false);
    wrapper.unmount();
  });

  it('treats the empty value as a real choice when allowed', async () => {
    const wrapper = mount(ReferencePicker, {
      props: { modelValue: '', options, allowEmptyValue: true, searchable: false },
      attachTo: document.body,
    });
    expect(wrapper.find('.picker-chip').text()).toBe('Any status');
    await wrapper.find('.picker-trigger').trigger('click');
    expect(wrapper.find('input').exists()).toBe(false);
    expect(wrapper.find('.picker-option.is-chosen').text()).toContain('Any status');
    wrapper.unmount();
  });
});

describe('ReferencePicker dismissal', () => {
  /** A full press as a pointer makes it: the picker closes on a press outside, not on a click. */
  async function press(target: Element): Promise<void> {
    const at = { bubbles: true, cancelable: true, composed: true, button: 0 };
    const Pointer = typeof PointerEvent === 'function' ? PointerEvent : MouseEvent;
    for (const [Kind, type] of [[Pointer, 'pointerdown'], [MouseEvent, 'mousedown'], [Pointer, 'pointerup'], [MouseEvent, 'mouseup'], [MouseEvent, 'click']] as const) {
      target.dispatchEvent(new Kind(type, at));
    }
    await nextTick();
  }

  it('closes without a choice on a press outside; a press inside keeps it open', async () => {
    const elsewhere = document.body.appendChild(document.createElement('button'));
    const wrapper = mount(ReferencePicker, { props: { options: [{ value: 'a', label: 'Alpha' }] }, attachTo: document.body });
    try {
      await wrapper.get('button').trigger('click');
      const list = () => document.body.querySelector('[role="listbox"]');
      expect(list()).not.toBeNull();
      await press(list()!);
      expect(list()).not.toBeNull();
      await press(elsewhere);
      expect(list()).toBeNull();
      expect(wrapper.emitted('update:modelValue')).toBeUndefined();
    } finally {
      wrapper.unmount();
      elsewhere.remove();
    }
  });
});
