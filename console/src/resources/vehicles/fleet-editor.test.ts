import { describe, expect, it, vi } from 'vitest';
import { flushPromises, mount } from '@vue/test-utils';
import { reactive } from 'vue';
import type { EditorHooks } from '@/resources/editor-hooks';

const uploads = vi.hoisted(() => [] as { path: string; type: string }[]);

vi.mock('@/platform', () => ({
  platform: {
    files: {
      upload(path: string, data: Blob) {
        uploads.push({ path, type: data.type });
        return { done: Promise.resolve({ path }), cancel() {} };
      },
      downloadUrl: async (path: string) => `http://127.0.0.1:1/storage/v1/o/${encodeURIComponent(path)}?alt=media&token=t`,
      delete: async () => {},
      list: async () => [],
    },
  },
}));
vi.mock('@/core/session', () => ({ sessionStore: { user: { uid: 'u1', email: 'Me@X.com' } } }));

const { default: FleetEditor } = await import('./FleetEditor.vue');
const { getResourceDefinition } = await import('@/resources/resources');

globalThis.URL.createObjectURL ??= () => 'blob:preview';
globalThis.URL.revokeObjectURL ??= () => {};

function mountEditor(values: Record<string, unknown>, creating = true) {
  let hooks: Partial<EditorHooks> = {};
  const wrapper = mount(FleetEditor, {
    props: {
      definition: getResourceDefinition('fleet')!,
      values: reactive(values),
      record: null,
      optionLists: { base: [{ id: 'vt-sedan', type: 'Executive Sedan', passengers: 3, luggage: 3 }] },
      creating,
      invalid: new Set<string>(),
      onHooks: (h: Partial<EditorHooks>) => (hooks = { ...hooks, ...h }),
    },
    global: { stubs: { MaterialDateTimePicker: true } },
  });
  return { wrapper, hooks: () => hooks };
}

const filled = { name: 'Coach', base: 'vt-sedan', passengers: '3', luggage: '2', 'mainInfo.plate': 'P', 'mainInfo.brand': 'B', 'mainInfo.carModel': 'M', 'mainInfo.year': '2024', 'mainInfo.color': 'C' };

describe('FleetEditor', () => {
  it('refuses 4 passengers on a 3-passenger type on the General step', async () => {
    const { wrapper, hooks } = mountEditor({ ...filled, passengers: '4' });
    await wrapper.findAll('.stepper button')[2].trigger('click');
    const failure = hooks().validate!(null);
    expect(failure?.message).toBe('Passengers must be between 1 and 3.');
    expect(failure?.invalid).toContain('passengers');
    await flushPromises();
    expect(wrapper.find('.step-head h2').text()).toBe('General');
  });

  it('uploads a chosen document under the vehicle id and saves it without local entries', async () => {
    uploads.length = 0;
    const { wrapper, hooks } = mountEditor({ ...filled });
    await wrapper.findAll('.stepper button')[2].trigger('click');
    const input = wrapper.find('input[data-document="registration"]');
    const file = new File(['%PDF'], 'reg (1).pdf', { type: 'application/pdf' });
    Object.defineProperty(input.element, 'files', { value: [file] });
    await input.trigger('change');
    expect(wrapper.text()).toContain('reg (1).pdf');

    await wrapper.findAll('.stepper button')[4].trigger('click');
    await wrapper.findAll('button').find((b) => b.text() === 'Add special license')!.trigger('click');
    const snapshot = JSON.parse(JSON.stringify(wrapper.props('values'))) as Record<string, unknown>;
    await hooks().uploadImages!({ values: snapshot, documentId: 'Coach-2-0-abcdefgh' });
    expect(uploads).toHaveLength(1);
    expect(uploads[0].path).toMatch(/^users\/me@x\.com\/fleet\/Coach-2-0-abcdefgh\/documents\/registration\/\d+-reg-1-\.pdf$/);
    expect(uploads[0].type).toBe('application/pdf');
    const registration = (snapshot.documents as Record<string, Record<string, unknown>>).registration;
    expect(registration).toMatchObject({ fileName: 'reg (1).pdf', pdf: true, image: false });
    expect(String(registration.storage)).toContain('documents%2Fregistration');
    expect(snapshot.otherLicenses).toEqual([{ name: '', expiration: null, attachment: { fileName: null, pdf: false, image: false, storage: null } }]);
  });

  it('keeps the first of two files dropped on a card, with the one-file message', async () => {
    const { wrapper } = mountEditor({ ...filled });
    await wrapper.findAll('.stepper button')[2].trigger('click');
    const card = wrapper.findAll('article.card')[1];
    const files = [new File(['1'], 'one.pdf', { type: 'application/pdf' }), new File(['2'], 'two.pdf', { type: 'application/pdf' })];
    await card.trigger('drop', { dataTransfer: { files, types: ['Files'] } });
    expect(card.text()).toContain('one.pdf');
    expect(card.text()).toContain('Each vehicle document accepts one file. The first dropped file was selected.');
  });
});
