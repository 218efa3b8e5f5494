import { defineAsyncComponent, type Component } from 'vue';

/**
 * Editors that take over part of a resource's form. `replace` stands in for the generic fields;
 * `after` is rendered below them. Each receives the props `definition`, `values` (the form's values,
 * mutable), `record` (the stored record or null), `optionLists`, `creating` and `invalid`, and may
 * emit `hooks` (a partial EditorHooks) and `blocking` (boolean). Register with defineAsyncComponent
 * so a list of resources never loads an editor it does not show.
 */
export interface SpecialEditor {
  component: Component;
  placement: 'replace' | 'after';
}

export const specialEditors: Record<string, SpecialEditor> = {};
specialEditors.vehicleTypes = { component: defineAsyncComponent(() => import('./vehicles/VehicleTypeEditor.vue')), placement: 'after' };
specialEditors.fleet = { component: defineAsyncComponent(() => import('./vehicles/FleetEditor.vue')), placement: 'replace' };

specialEditors.companyProfiles = { component: defineAsyncComponent(() => import('./profiles/CompanyProfileEditor.vue')), placement: 'replace' };
specialEditors.clients = { component: defineAsyncComponent(() => import('./people/ClientDetailsEditor.vue')), placement: 'after' };
specialEditors.communities = { component: defineAsyncComponent(() => import('./people/CommunityMembersEditor.vue')), placement: 'after' };
