// A pie as shapes: sectors clockwise from the top, each spanning its share of the whole.

import type { Shape } from '../svg';
import { chartColor } from './chart-color';

export const PIE_RADIUS = 50;

export interface SectorAngle {
  /** Degrees clockwise from the top. */
  start: number;
  end: number;
}

/** Running sums of the shares (percent) turned into angles; the last sector ends at 360. */
export function sectorAngles(shares: readonly number[]): SectorAngle[] {
  const angles: SectorAngle[] = [];
  let running = 0;
  shares.forEach((share, index) => {
    const start = running * 3.6;
    running += share;
    const end = index === shares.length - 1 ? 360 : running * 3.6;
    angles.push({ start, end });
  });
  return angles;
}

function point(degrees: number): string {
  const radians = (degrees * Math.PI) / 180;
  const x = PIE_RADIUS + PIE_RADIUS * Math.sin(radians);
  const y = PIE_RADIUS - PIE_RADIUS * Math.cos(radians);
  return `${round(x)} ${round(y)}`;
}

function round(value: number): number {
  return Math.round(value * 1000) / 1000;
}

/** One filled shape per share, in the 100 × 100 box; a full share is a whole disc. */
export function pieShapes(shares: readonly number[]): Shape[] {
  return sectorAngles(shares).map(({ start, end }, index) => {
    const fill = chartColor(index);
    if (end - start >= 359.999) return { tag: 'circle', attributes: { cx: PIE_RADIUS, cy: PIE_RADIUS, r: PIE_RADIUS, fill } };
    const large = end - start > 180 ? 1 : 0;
    const d = `M${PIE_RADIUS} ${PIE_RADIUS}L${point(start)}A${PIE_RADIUS} ${PIE_RADIUS} 0 ${large} 1 ${point(end)}Z`;
    return { tag: 'path', attributes: { d, fill } };
  });
}
