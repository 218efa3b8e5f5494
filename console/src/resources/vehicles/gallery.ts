/**
 * The picture gallery of a vehicle type or fleet vehicle while it is edited: the saved pictures
 * (the form's `pictures`), the images added since the record was opened, the saved pictures removed
 * (deleted from storage only after the save) and the selected position.
 */
import { computed, ref } from 'vue';
import { acceptsGalleryImage, savedPictures } from './vehicle-files';
import { uploadFile } from './vehicle-storage';

export interface PendingImage {
  id: number;
  file: File;
  url: string;
}

export interface GalleryItem {
  url: string;
  pending: boolean;
}

export const galleryRefusal = 'Only image files up to 15 MB can be added to the vehicle gallery.';

let nextId = 1;

export function useGallery(values: Record<string, unknown>) {
  const pending = ref<PendingImage[]>([]);
  const removed = ref<string[]>([]);
  const selected = ref(0);
  const message = ref('');

  const saved = computed(() => savedPictures(values.pictures));
  const items = computed<GalleryItem[]>(() => [
    ...saved.value.map((url) => ({ url, pending: false })),
    ...pending.value.map((p) => ({ url: p.url, pending: true })),
  ]);
  const current = computed(() => (items.value.length === 0 ? -1 : Math.min(Math.max(selected.value, 0), items.value.length - 1)));

  function add(files: readonly File[]): void {
    const accepted = files.filter(acceptsGalleryImage);
    message.value = accepted.length < files.length ? galleryRefusal : '';
    if (accepted.length === 0) return;
    const onlyNew = items.value.length === 0;
    pending.value = [...pending.value, ...accepted.map((file) => ({ id: nextId++, file, url: URL.createObjectURL(file) }))];
    if (onlyNew) selected.value = 0;
  }

  function remove(index: number): void {
    const count = saved.value.length;
    if (index < count) {
      const url = saved.value[index];
      removed.value = [...removed.value, url];
      values.pictures = saved.value.filter((_, i) => i !== index);
    } else {
      const gone = pending.value[index - count];
      if (!gone) return;
      URL.revokeObjectURL(gone.url);
      pending.value = pending.value.filter((p) => p !== gone);
    }
    selected.value = Math.max(0, Math.min(selected.value, items.value.length - 1));
  }

  function select(index: number): void {
    selected.value = index;
  }

  function release(): void {
    for (const p of pending.value) URL.revokeObjectURL(p.url);
    pending.value = [];
  }

  /** Uploads the added images in order; the target's `pictures` gains their addresses. */
  async function upload(target: Record<string, unknown>, pathFor: (index: number, fileName: string) => string): Promise<void> {
    const files = pending.value.map((p) => p.file);
    const urls: string[] = [];
    for (const [index, file] of files.entries()) urls.push(await uploadFile(pathFor(index, file.name), file));
    target.pictures = [...savedPictures(target.pictures), ...urls];
    release();
  }

  return { pending, removed, selected, message, saved, items, current, add, remove, select, release, upload };
}

export type Gallery = ReturnType<typeof useGallery>;

/** Drag state of a drop target: entering a child element counts as another enter, so count them. */
export function useDragCounter() {
  const depth = ref(0);
  const active = computed(() => depth.value > 0);
  const carriesFiles = (e: DragEvent) => !!e.dataTransfer && Array.from(e.dataTransfer.types).includes('Files');
  return {
    active,
    enter(e: DragEvent) {
      if (carriesFiles(e)) depth.value += 1;
    },
    leave(e: DragEvent) {
      if (carriesFiles(e)) depth.value = Math.max(0, depth.value - 1);
    },
    /** The dropped files; the highlight ends. */
    drop(e: DragEvent): File[] {
      depth.value = 0;
      return Array.from(e.dataTransfer?.files ?? []);
    },
  };
}
