// Makes a text safe for element content and double-quoted attribute values.

const REPLACEMENTS: Readonly<Record<string, string>> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  '\u00a0': '&nbsp;',
};

export function escapeHtml(value: unknown): string {
  const plain = value === null || value === undefined ? '' : String(value);
  return plain.replace(/[&<>"\u00a0]/g, (character) => REPLACEMENTS[character] ?? character);
}
