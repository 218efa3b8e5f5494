import { defineAsyncComponent, type Component } from 'vue';

/**
 * Editors that take over part of a resource's form. `replace` stands in for the generic fields;
 * `after` is rendered below them. Each receives the props `definition`, `values` (the form's values,
 * mutable), `record` (the stored record or null), `optionLists`, `creating` and `invalid`, and may
 * emit `hooks` (a partial EditorHooks) and `blocking` (boolean). Each loads on first use, so a list
 * of resources never loads an editor it does not show.
 */
export interface CustomEditor {
  component: Component;
  placement: 'replace' | 'after';
}

const editor = (load: () => Promise<Component>, placement: CustomEditor['placement']): CustomEditor => ({
  component: defineAsyncComponent(load),
  placement,
});

export const customEditors: Readonly<Record<string, CustomEditor>> = {
  vehicleTypes: editor(() => import('./vehicles/VehicleTypeEditor.vue'), 'after'),
  fleet: editor(() => import('./vehicles/FleetEditor.vue'), 'replace'),
  companyProfiles: editor(() => import('./profiles/CompanyProfileEditor.vue'), 'replace'),
  clients: editor(() => import('./people/ClientDetailsEditor.vue'), 'after'),
  communities: editor(() => import('./people/CommunityMembersEditor.vue'), 'after'),
};
