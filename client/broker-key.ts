// Broker names are compared by their key: trimmed and lower-cased with US English case rules,
// so "Alpha ", "alpha" and "ALPHA" are the same brokerage.

export function brokerKey(name: string | null | undefined): string {
  return (name ?? '').trim().toLocaleLowerCase('en-US');
}
