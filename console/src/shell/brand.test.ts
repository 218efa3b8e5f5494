import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import App from './App.vue';

describe('boot screen', () => {
  it('shows the brand letter mark and the loading text', () => {
    const wrapper = mount(App);
    expect(wrapper.find('.boot-mark').text()).toBe('T');
    expect(wrapper.text()).toContain('Loading company workspace…');
  });
});
