// Failures are plain texts. Bridge commands reject with the text itself; local code throws
// Error objects; anything else gets the generic text.

export const UNKNOWN_FAILURE = '发生未知错误，请稍后重试。';

export function errorMessage(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (typeof failure === 'object' && failure !== null && 'message' in failure) {
    const message = (failure as { message: unknown }).message;
    if (typeof message === 'string') return message;
  }
  return UNKNOWN_FAILURE;
}

/** Several failure texts of one flow, shown as one line; empty texts are left out. */
export function joinFailures(texts: readonly string[]): string {
  return texts.filter((text) => text !== '').join(' · ');
}
