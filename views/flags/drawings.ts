// The flag drawings by region: layers back to front on a 30 × 20 field.

import type { Shape } from '../svg';
import {
  FLAG_HEIGHT,
  FLAG_WIDTH,
  circle,
  field,
  horizontal,
  line,
  path,
  rect,
  southernCross,
  star,
  vertical,
} from './shapes';

function unitedStates(): Shape[] {
  const stripes = [0.77, 3.85, 6.92, 10, 13.08, 16.15, 19.23].map((y) => horizontal(y, '#bf2942', 1.54));
  const starRows = [2, 5, 8].map((y) => ({
    tag: 'line' as const,
    attributes: { x1: 2, y1: y, x2: 12, y2: y, stroke: '#fff', 'stroke-width': 1, 'stroke-dasharray': '1 2' },
  }));
  return [field('#fff'), ...stripes, rect(0, 0, 13, 11, '#34477b'), ...starRows];
}

function unitedKingdom(): Shape[] {
  const diagonals = (stroke: string, width: number): Shape[] => [
    line(0, 0, FLAG_WIDTH, FLAG_HEIGHT, stroke, width),
    line(0, FLAG_HEIGHT, FLAG_WIDTH, 0, stroke, width),
  ];
  const cross = (stroke: string, width: number): Shape[] => [vertical(15, stroke, width), horizontal(10, stroke, width)];
  return [field('#24386d'), ...diagonals('#fff', 4), ...diagonals('#cf233c', 1.5), ...cross('#fff', 7), ...cross('#cf233c', 4)];
}

/** The UK drawing at half size in the top-left quarter, cut to that quarter. */
function blueEnsign(): Shape[] {
  const quarter: Shape = {
    tag: 'svg',
    attributes: { x: 0, y: 0, width: FLAG_WIDTH / 2, height: FLAG_HEIGHT / 2, viewBox: `0 0 ${FLAG_WIDTH} ${FLAG_HEIGHT}` },
    children: unitedKingdom(),
  };
  return [field('#012169'), quarter];
}

function rotated(shape: Shape, degrees: number, cx: number, cy: number): Shape {
  return { tag: shape.tag, attributes: { ...shape.attributes, transform: `rotate(${degrees} ${cx} ${cy})` } };
}

function stroked(d: string, stroke: string, width: number): Shape {
  return { tag: 'path', attributes: { d, fill: 'none', stroke, 'stroke-width': width } };
}

const DRAWINGS: Readonly<Record<string, () => Shape[]>> = {
  US: unitedStates,
  GB: unitedKingdom,
  CN: () => [
    field('#de2910'),
    path('m6 3 1 3 3 0-2.5 2 1 3L6 9l-2.5 2 1-3L2 6h3z', '#ffde00'),
    ...[[12, 3], [14, 6], [14, 9], [12, 12]].map(([x, y]) => circle(x!, y!, 1, '#ffde00')),
  ],
  TW: () => [
    field('#e32636'),
    rect(0, 0, 15, 10, '#153c91'),
    circle(7.5, 5, 3, '#fff'),
    circle(7.5, 5, 2.2, '#153c91'),
    circle(7.5, 5, 1.7, '#fff'),
  ],
  JP: () => [field('#fff'), circle(15, 10, 6, '#bc002d')],
  KR: () => [
    field('#fff'),
    circle(15, 10, 5, '#cd2e3a'),
    path('M10 10a5 5 0 0 0 10 0c-2.5 4-5-4-10 0', '#0047a0'),
    stroked('m4 4 4-2M4 6l4-2M4 8l4-2M22 14l4-2M22 16l4-2M22 18l4-2', '#222', 1),
  ],
  EU: () => [
    field('#003399'),
    ...Array.from({ length: 12 }, (_, i) => {
      const angle = (i * 30 * Math.PI) / 180;
      return circle(15 + 6 * Math.cos(angle), 10 + 6 * Math.sin(angle), 0.85, '#ffcc00');
    }),
  ],
  HK: () => [
    field('#de2910'),
    ...Array.from({ length: 5 }, (_, i) =>
      rotated({ tag: 'ellipse', attributes: { cx: 15, cy: 7, rx: 1.6, ry: 3, fill: '#fff' } }, i * 72, 15, 10),
    ),
  ],
  CA: () => [
    field('#fff'),
    path(
      'M0 0h7v20H0zM23 0h7v20h-7zM15 3l1.5 4 2-1-.5 4 3-1-1 3 2 1-6 3 .5 2h-3l.5-2-6-3 2-1-1-3 3 1-.5-4 2 1z',
      '#d80621',
    ),
  ],
  AU: () => [...blueEnsign(), star(7, 15, 3, '#fff'), ...southernCross('#fff', 1.8), star(25, 12, 0.8, '#fff')],
  NZ: () => [...blueEnsign(), ...southernCross('#fff', 2), ...southernCross('#cc142b', 1.35)],
  CH: () => [field('#d52b1e'), path('M12 3h6v4h4v6h-4v4h-6v-4H8V7h4z', '#fff')],
  SG: () => [
    field('#fff'),
    rect(0, 0, 30, 10, '#ef3340'),
    circle(6, 5, 3.8, '#fff'),
    circle(7.5, 4.5, 3.2, '#ef3340'),
    ...[[11, 2], [13.5, 4], [12.5, 7], [9.5, 7], [8.5, 4]].map(([x, y]) => star(x!, y!, 1, '#fff')),
  ],
  IN: () => [
    field('#fff'),
    rect(0, 0, 30, 6.67, '#ff9933'),
    rect(0, 13.33, 30, 6.67, '#138808'),
    { tag: 'circle', attributes: { cx: 15, cy: 10, r: 2.8, fill: 'none', stroke: '#000080', 'stroke-width': 0.5 } },
    ...Array.from({ length: 24 }, (_, i) => rotated(line(15, 10, 15, 7.2, '#000080', 0.18), i * 15, 15, 10)),
  ],
  SE: () => [field('#006aa7'), vertical(11, '#fecc00', 4), horizontal(10, '#fecc00', 4)],
  NO: () => [
    field('#ba0c2f'),
    vertical(11, '#fff', 6),
    horizontal(10, '#fff', 6),
    vertical(11, '#00205b', 3),
    horizontal(10, '#00205b', 3),
  ],
};

export const DRAWN_REGIONS: readonly string[] = Object.keys(DRAWINGS);

export function globeShapes(): Shape[] {
  const outline = { fill: 'none', stroke: '#6c7480' };
  return [
    field('#eef0f5'),
    { tag: 'circle', attributes: { cx: 15, cy: 10, r: 7, ...outline } },
    { tag: 'ellipse', attributes: { cx: 15, cy: 10, rx: 3, ry: 7, ...outline } },
    { tag: 'line', attributes: { x1: 8, y1: 10, x2: 22, y2: 10, stroke: '#6c7480' } },
  ];
}

/** The layers of a region's flag; the globe for no region or a region without a drawing. */
export function flagShapes(region: string | null): Shape[] {
  const draw = region !== null && Object.hasOwn(DRAWINGS, region) ? DRAWINGS[region] : undefined;
  return draw ? draw() : globeShapes();
}
