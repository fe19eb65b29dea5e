// Comparison of names in the interface locale, ignoring letter case and accents.

const collators = new Map<string, Intl.Collator>();

export function nameCollator(localeTag: string, numeric = false): Intl.Collator {
  const key = `${localeTag}|${numeric}`;
  let collator = collators.get(key);
  if (!collator) {
    collator = new Intl.Collator(localeTag, { sensitivity: 'base', numeric });
    collators.set(key, collator);
  }
  return collator;
}
