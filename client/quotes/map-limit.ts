// Runs an asynchronous worker over a list with at most `limit` workers waiting at once; items
// start in list order and a runner takes the next item as soon as its worker finishes.

export async function mapLimit<T>(
  items: readonly T[],
  limit: number,
  worker: (item: T, index: number) => Promise<void>,
): Promise<void> {
  let cursor = 0;
  const runner = async () => {
    while (cursor < items.length) {
      const index = cursor;
      cursor += 1;
      await worker(items[index]!, index);
    }
  };
  const runners = Math.min(Math.max(1, Math.floor(limit)), items.length);
  await Promise.all(Array.from({ length: runners }, runner));
}
