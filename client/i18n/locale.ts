// The formatting locale of the selected language: the catalogue's locale for it, the language
// code itself, then US English; the first that is a well-formed tag with locale data wins.

import type { LanguageOption } from '../records';

export interface LocaleSettings {
  language: string;
  languages: readonly LanguageOption[];
}

const FALLBACK_LOCALE = 'en-US';
const resolved = new Map<string, string | null>();

/** The canonical form of a candidate tag, or null when it is blank, malformed or without data. */
export function usableLocale(candidate: string | null | undefined): string | null {
  if (typeof candidate !== 'string') return null;
  // Asked for every formatted value: a tag seen before is answered before any text work.
  const seen = resolved.get(candidate);
  if (seen !== undefined) return seen;
  if (candidate.trim() === '') return null;
  let tag = candidate.trim().replace(/_/g, '-');
  if (tag === 'en-EU') tag = 'en-GB';
  const known = resolved.get(tag);
  if (known !== undefined) return known;
  let result: string | null = null;
  try {
    const canonical = Intl.getCanonicalLocales(tag)[0];
    if (canonical && Intl.NumberFormat.supportedLocalesOf([canonical]).length > 0) result = canonical;
  } catch {
    // Malformed tag: the next candidate is tried.
  }
  resolved.set(tag, result);
  resolved.set(candidate, result);
  return result;
}

export function locale(settings: LocaleSettings): string {
  const option = settings.languages.find((language) => language.code === settings.language);
  return usableLocale(option?.locale) ?? usableLocale(settings.language) ?? usableLocale(FALLBACK_LOCALE) ?? FALLBACK_LOCALE;
}
