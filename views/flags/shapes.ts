// Shape helpers for the 30 × 20 flag drawings.

import type { Shape } from '../svg';

export const FLAG_WIDTH = 30;
export const FLAG_HEIGHT = 20;

const round = (value: number): number => Math.round(value * 1000) / 1000;

export function field(fill: string): Shape {
  return { tag: 'rect', attributes: { x: 0, y: 0, width: FLAG_WIDTH, height: FLAG_HEIGHT, fill } };
}

export function rect(x: number, y: number, width: number, height: number, fill: string): Shape {
  return { tag: 'rect', attributes: { x, y, width, height, fill } };
}

export function line(x1: number, y1: number, x2: number, y2: number, stroke: string, width: number): Shape {
  return { tag: 'line', attributes: { x1, y1, x2, y2, stroke, 'stroke-width': width } };
}

/** A line across the full width at `y`. */
export function horizontal(y: number, stroke: string, width: number): Shape {
  return line(0, y, FLAG_WIDTH, y, stroke, width);
}

/** A line across the full height at `x`. */
export function vertical(x: number, stroke: string, width: number): Shape {
  return line(x, 0, x, FLAG_HEIGHT, stroke, width);
}

export function circle(cx: number, cy: number, r: number, fill: string): Shape {
  return { tag: 'circle', attributes: { cx: round(cx), cy: round(cy), r, fill } };
}

export function path(d: string, fill: string): Shape {
  return { tag: 'path', attributes: { d, fill } };
}

/** Ten points alternating between the radius and 0.4 of it, the first straight up. */
export function star(x: number, y: number, radius: number, fill: string): Shape {
  const points: string[] = [];
  for (let i = 0; i < 10; i += 1) {
    const angle = ((-90 + i * 36) * Math.PI) / 180;
    const distance = i % 2 === 0 ? radius : 0.4 * radius;
    points.push(`${round(x + distance * Math.cos(angle))},${round(y + distance * Math.sin(angle))}`);
  }
  return { tag: 'polygon', attributes: { points: points.join(' '), fill } };
}

export function southernCross(fill: string, radius: number): Shape[] {
  return [star(23, 4, radius, fill), star(19, 10, radius, fill), star(26, 9, radius, fill), star(23, 16, radius, fill)];
}
