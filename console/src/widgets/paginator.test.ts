import { describe, expect, it } from 'vitest';
import { mount } from '@vue/test-utils';
import ListPaginator from './ListPaginator.vue';
import { pageCount, pageItems, shownRange } from './paginator';

describe('paginator arithmetic', () => {
  it.each([
    [0, 10, 1],
    [45, 10, 5],
    [50, 10, 5],
    [51, 25, 3],
  ])('total %i by %i gives %i pages', (total, size, count) => {
    expect(pageCount(total, size)).toBe(count);
  });

  it.each([
    [5, 10, 45, { first: 41, last: 45 }],
    [1, 10, 0, { first: 0, last: 0 }],
    [2, 25, 60, { first: 26, last: 50 }],
  ])('page %i by %i of %i shows %j', (page, size, total, range) => {
    expect(shownRange(page, size, total)).toEqual(range);
  });

  it.each([
    [7, 20, [1, 'gap', 6, 7, 8, 'gap', 20]],
    [2, 3, [1, 2, 3]],
    [1, 1, [1]],
    [1, 5, [1, 2, 'gap', 5]],
    [3, 5, [1, 2, 3, 4, 5]],
  ])('page %i of %i shows %j', (page, count, items) => {
    expect(pageItems(page, count)).toEqual(items);
  });
});

describe('ListPaginator', () => {
  it('is hidden for an empty list', () => {
    expect(mount(ListPaginator, { props: { page: 1, pageSize: 10, total: 0 } }).html()).not.toContain('Showing');
  });

  it('shows the range and disables next on the last page', () => {
    const wrapper = mount(ListPaginator, { props: { page: 5, pageSize: 10, total: 45 } });
    expect(wrapper.text()).toContain('Showing 41–45 of 45');
    expect(wrapper.get('[aria-label="Next page"]').attributes('disabled')).toBeDefined();
    expect(wrapper.get('[aria-current="page"]').text()).toBe('5');
  });

  it('emits the size and then page 1 when the page size changes', async () => {
    // In this order: a parent that clamps the page to the new page count sees the new size first.
    const events: string[] = [];
    const wrapper = mount(ListPaginator, {
      props: {
        page: 4, pageSize: 10, total: 400,
        'onUpdate:pageSize': (size: number) => events.push(`size ${size}`),
        'onUpdate:page': (page: number) => events.push(`page ${page}`),
      },
    });
    await wrapper.get('select').setValue('50');
    expect(events).toEqual(['size 50', 'page 1']);
  });

  it('moves back to the last page when a filter shrinks the list', async () => {
    const wrapper = mount(ListPaginator, { props: { page: 3, pageSize: 10, total: 30 } });
    await wrapper.setProps({ total: 12 });
    expect(wrapper.emitted('update:page')).toEqual([[2]]);
  });
});
