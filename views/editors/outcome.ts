// A reading of a form either gives its value or the text of the first rule it broke.

export type Outcome<T> = { ok: true; value: T } | { ok: false; failure: string };

export function success<T>(value: T): Outcome<T> {
  return { ok: true, value };
}

export function failure<T = never>(text: string): Outcome<T> {
  return { ok: false, failure: text };
}

/** The value, or the failure as a thrown Error whose message is the text (for async actions). */
export function orThrow<T>(outcome: Outcome<T>): T {
  if (!outcome.ok) throw new Error(outcome.failure);
  return outcome.value;
}
