// The per-user key-value store behind preferences and the performance cache (the web view's
// local storage in the app). A store that refuses access reads as empty and drops writes
// only where the caller says so; readPreference never throws.

export interface KeyValueStore {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export function readPreference(store: KeyValueStore, key: string): string | null {
  try {
    return store.getItem(key);
  } catch {
    return null;
  }
}
