// Searches that run on every pointer move: binary search through a series, a scan of the markers.

import type { TimedPoint } from './series';
import type { TrendMarker } from './markers';

/** The point nearest to `time`: the predecessor on a tie; the first or last outside the series. */
export function nearestTrendPoint<P extends { readonly time: number }>(points: readonly P[], time: number): P | undefined {
  if (points.length === 0) return undefined;
  let low = 0;
  let high = points.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (points[middle]!.time < time) low = middle + 1;
    else high = middle;
  }
  if (low === 0) return points[0];
  if (low === points.length) return points[points.length - 1];
  const after = points[low]!;
  const before = points[low - 1]!;
  return after.time - time < time - before.time ? after : before;
}

/** The marker nearest to `time` not farther than `maxDistance`; the earlier-listed one on a tie. */
export function nearestMarkerWithin(
  markers: readonly TrendMarker[],
  time: number,
  maxDistance: number,
): TrendMarker | undefined {
  let best: TrendMarker | undefined;
  let bestDistance = Number.POSITIVE_INFINITY;
  for (const marker of markers) {
    const distance = Math.abs(marker.time - time);
    if (distance <= maxDistance && distance < bestDistance) {
      best = marker;
      bestDistance = distance;
    }
  }
  return best;
}

export type { TimedPoint };
