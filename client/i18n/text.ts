// Text lookup by key: the selected language's column, then US English, then the key itself.

import { escapeHtml } from './escape';
import { TEXTS, type TextKey } from './texts';

const COLUMNS: Readonly<Record<string, Readonly<Record<string, string>>>> = TEXTS;

function lookup(language: string, key: string): string | undefined {
  if (!Object.hasOwn(COLUMNS, language)) return undefined;
  const column = COLUMNS[language]!;
  return Object.hasOwn(column, key) ? column[key] : undefined;
}

export function text(key: TextKey | string, language: string): string {
  return lookup(language, key) ?? lookup('en-US', key) ?? key;
}

/** The text of `key` in the selected language, escaped for markup. */
export function t(settings: { language: string }, key: TextKey | string): string {
  return escapeHtml(text(key, settings.language));
}
