// The six colours of pies, list dots and other series, repeated from the seventh item on.

export const CHART_COLORS = ['#0b7a45', '#3b82f6', '#8b5cf6', '#e9962b', '#df4b4b', '#49a8b8'] as const;

export function chartColor(index: number): string {
  const count = CHART_COLORS.length;
  return CHART_COLORS[((index % count) + count) % count]!;
}
