import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import DeleteConfirmationModal from './DeleteConfirmationModal.vue';
import WeekdayMultiSelect from './WeekdayMultiSelect.vue';

// jsdom has no modal dialogs; the panel renders while `open` is set.
HTMLDialogElement.prototype.showModal ??= function showModal(this: HTMLDialogElement) {
  this.setAttribute('open', '');
};
HTMLDialogElement.prototype.close ??= function close(this: HTMLDialogElement) {
  this.removeAttribute('open');
};

const base = { open: true, title: 'Delete vehicle?', description: 'Gone for good.' };

describe('DeleteConfirmationModal', () => {
  it('confirms only with the exact text (trimmed), and Enter confirms', async () => {
    const wrapper = mount(DeleteConfirmationModal, { props: { ...base, requiredText: 'Black Car' }, attachTo: document.body });
    const input = document.querySelector('input') as HTMLInputElement;
    const confirm = () => [...document.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Delete') as HTMLButtonElement;
    expect(document.body.textContent).toContain('Type Black Car to confirm');
    for (const [typed, enabled] of [['black car', false], ['Black Ca', false], ['  Black Car ', true]] as const) {
      input.value = typed;
      input.dispatchEvent(new Event('input'));
      await wrapper.vm.$nextTick();
      expect(confirm().disabled).toBe(!enabled);
      expect(input.getAttribute('aria-invalid')).toBe(String(!enabled));
    }
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));
    expect(wrapper.emitted('confirm')).toEqual([['Black Car']]);
    wrapper.unmount();
  });

  it.each([
    [{ busy: true }, 'Deleting…'],
    [{ loading: true }, 'Delete'],
    [{ disabled: true }, 'Delete'],
  ] as const)('confirm stays disabled with %j', (extra, label) => {
    const wrapper = mount(DeleteConfirmationModal, { props: { ...base, ...extra }, attachTo: document.body });
    const button = [...document.querySelectorAll('.delete-danger')][0] as HTMLButtonElement;
    expect(button.textContent?.trim()).toBe(label);
    expect(button.disabled).toBe(true);
    wrapper.unmount();
  });
});

describe('WeekdayMultiSelect', () => {
  it('reads text or lists, toggles a day and keeps the list ascending', async () => {
    const wrapper = mount(WeekdayMultiSelect, { props: { modelValue: '6,1,9' } });
    expect(wrapper.find('button').text()).toContain('Monday, Saturday');
    await wrapper.find('button').trigger('click');
    await wrapper.findAll('li')[3].trigger('click');
    expect(wrapper.emitted('update:modelValue')).toEqual([[[1, 3, 6]]]);
    expect(wrapper.find('ul').exists()).toBe(true);
    await wrapper.setProps({ modelValue: [] });
    expect(wrapper.find('button').text()).toContain('Every day');
  });
});
