// Reading editor fields by name. The source gives a field's raw text (undefined when the form
// has no such field), so the rules run the same on a form and on a table of test values.

import { text } from '../../client/i18n/text';
import { failure, success, type Outcome } from './outcome';

export type FieldSource = (name: string) => string | undefined;

/** A field's text trimmed; empty when the field is absent. */
export function value(source: FieldSource, name: string): string {
  return (source(name) ?? '').trim();
}

// What a number field may hold: a plain decimal, optionally with an exponent (the number
// control's own notation). Hex, "Infinity" and other forms Number() would take are refused.
const DECIMAL = /^[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;

/** A field's number: empty, not a finite decimal, or negative fails with `validNumber`. */
export function numeric(source: FieldSource, name: string, language: string): Outcome<number> {
  const raw = value(source, name);
  const parsed = DECIMAL.test(raw) ? Number(raw) : Number.NaN;
  if (!Number.isFinite(parsed) || parsed < 0) return failure(text('validNumber', language));
  // "-0" reads as zero, not as a negative zero that would be written as "-0".
  return success(parsed === 0 ? 0 : parsed);
}

/** Reads the named fields of a form element (inputs, selects, text areas). */
export function formSource(form: HTMLFormElement): FieldSource {
  return (name) => {
    const control = form.elements.namedItem(name);
    if (control instanceof HTMLInputElement || control instanceof HTMLSelectElement || control instanceof HTMLTextAreaElement) {
      return control.value;
    }
    return undefined;
  };
}
