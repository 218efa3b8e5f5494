import { describe, expect, it } from 'vitest';
import { choiceOption, getResourceDefinition, resourceCatalogue } from './resources';

const definitions = [...resourceCatalogue.values()];
const tenantCollections = new Set(definitions.map((definition) => definition.collection));
// Shared read-only collections every company may read, and the company's own links.
const globalCollections = new Set(['vehicle-types', 'job-types', 'statuses']);
const otherTenantCollections = new Set(['linked-users']);

describe('resource catalogue', () => {
  it('holds the twelve resources in display order, keyed by their own key', () => {
    expect([...resourceCatalogue.keys()]).toEqual([
      'clients', 'communities', 'addons', 'vehicleTypes', 'fleet', 'serviceTypes',
      'companyProfiles', 'merchantAccounts', 'geofences', 'taxes', 'bonuses', 'overrides',
    ]);
    for (const [key, definition] of resourceCatalogue) expect(definition.key).toBe(key);
  });

  it('looks up known keys and yields nothing for unknown ones', () => {
    expect(getResourceDefinition('fleet')?.title).toBe('Fleet');
    expect(getResourceDefinition('overrides')?.title).toBe('Increases and decreases');
    expect(getResourceDefinition('fleets')).toBeUndefined();
    expect(getResourceDefinition('toString')).toBeUndefined();
    expect(getResourceDefinition(undefined)).toBeUndefined();
  });

  it.each(definitions.map((definition) => [definition.key, definition] as const))(
    '%s: fields, labels, conditions and sources are consistent',
    (_key, definition) => {
      const keys = definition.fields.map((field) => field.key);
      expect(new Set(keys).size).toBe(keys.length);
      // Some label candidates are fields written by other tools (a client's displayName);
      // the catalogue's own fields must still provide at least one.
      expect(definition.labelFields.some((path) => keys.includes(path))).toBe(true);
      for (const field of definition.fields) {
        for (const condition of [...(field.visibleWhen ?? []), ...(field.requiredWhen ?? [])]) {
          expect(keys).toContain(condition.field);
        }
        if (field.type === 'choice') expect(field.options?.length).toBeGreaterThan(0);
        if (field.type === 'reference' || field.type === 'multi-reference') {
          const source = field.optionSource!;
          expect(source, `${field.key} names an option source`).toBeDefined();
          const known = source.scope === 'global'
            ? globalCollections.has(source.collection)
            : tenantCollections.has(source.collection) || otherTenantCollections.has(source.collection);
          expect(known, `${definition.key}.${field.key} reads ${source.collection}`).toBe(true);
          expect(source.labelFields.length).toBeGreaterThan(0);
        }
        if (field.mirrorFirstTo) expect(field.type).toBe('multi-reference');
      }
    },
  );

  it('keeps the conditional rules of the geofenced resources', () => {
    for (const key of ['taxes', 'bonuses', 'overrides']) {
      const fence = getResourceDefinition(key)!.fields.find((field) => field.key === 'fence')!;
      expect(fence.requiredWhen).toEqual([{ field: 'geofenced', equals: true }]);
      expect(fence.visibleWhen).toEqual([{ field: 'geofenced', equals: true }, { field: 'geofenceType', notEmpty: true }]);
      expect(fence.optionSource).toMatchObject({ collection: 'geofences', scope: 'tenant', orderBy: 'name' });
    }
    const dispatchers = getResourceDefinition('companyProfiles')!.fields.find((field) => field.key === 'dispatchers')!;
    expect(dispatchers.optionSource).toEqual({
      collection: 'linked-users', scope: 'tenant', labelFields: ['displayName', 'name', 'email', 'uid'],
      valueField: 'uid', filters: [{ field: 'role', equals: 'dispatcher' }],
    });
    const secret = getResourceDefinition('merchantAccounts')!.fields.find((field) => field.key === 'secret')!;
    expect(secret).toMatchObject({ type: 'password', transient: true });
  });

  it('is frozen so that nobody edits the shared defaults in place', () => {
    const defaults = getResourceDefinition('vehicleTypes')!.defaults as { rates: { base: Record<string, unknown> } };
    expect(Object.isFrozen(defaults.rates.base)).toBe(true);
  });

  it('reads both forms of choice options', () => {
    expect(choiceOption('USD')).toEqual({ value: 'USD', label: 'USD' });
    expect(choiceOption({ value: 'mi', label: 'Miles' })).toEqual({ value: 'mi', label: 'Miles' });
  });
});
