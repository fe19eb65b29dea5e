// A catalogue's flag text is a pair of regional indicator symbols; the pair spells a region code.

const FIRST_INDICATOR = 0x1f1e6;
const LAST_INDICATOR = 0x1f1ff;
const LETTER_A = 'A'.charCodeAt(0);

/** The two-letter region of a flag text, or null when the text is not exactly two indicators. */
export function flagRegion(flag: string): string | null {
  const points = Array.from(flag, (character) => character.codePointAt(0)!);
  if (points.length !== 2) return null;
  if (!points.every((point) => point >= FIRST_INDICATOR && point <= LAST_INDICATOR)) return null;
  return String.fromCharCode(...points.map((point) => LETTER_A + point - FIRST_INDICATOR));
}
