/**
 * Reference options of the profile's pickers, built as the generic editor builds them: stored ids
 * that are no longer loaded first (marked missing), then one option per loaded document.
 */
import type { FieldDefinition } from '@/resources/resources';
import type { PickerOption } from '@/resources/reference-picker';
import { getByPath, resourceLabel, type ResourceRecord } from '@/resources/resource-repository';
import { asList } from './profile-validation';

export function pickerOptions(field: FieldDefinition | undefined, loaded: readonly ResourceRecord[] | undefined, stored: unknown): PickerOption[] {
  if (!field) return [];
  const source = field.optionSource;
  const valueOf = (doc: ResourceRecord) => String(source?.valueField ? getByPath(doc, source.valueField, '') : doc.id);
  const known = new Set((loaded ?? []).map(valueOf));
  const out: PickerOption[] = [];
  if (loaded) {
    for (const id of asList(stored).map(String)) {
      if (id && !known.has(id)) out.push({ value: id, label: `Unavailable ${field.label.toLowerCase()} (${id})`, subtitle: 'Stored reference', missing: true });
    }
  }
  for (const doc of loaded ?? []) {
    const value = valueOf(doc);
    out.push({ value, label: resourceLabel(doc, source?.labelFields?.length ? source.labelFields : ['name', 'type']), subtitle: value });
  }
  return out;
}
