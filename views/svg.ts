// Drawings are data: pure functions return shapes (an SVG tag and its attributes), and this one
// place turns shapes into elements.

import { appendChildren, setAttributes, type Attributes, type Child } from './dom';

export const SVG_NS = 'http://www.w3.org/2000/svg';

export interface Shape {
  readonly tag: keyof SVGElementTagNameMap;
  readonly attributes: Attributes;
  /** Nested shapes, for groups. */
  readonly children?: readonly Shape[];
  /** Text content (labels, titles), added as a text node. */
  readonly text?: string;
}

/** An SVG element with attributes and children. */
export function s<K extends keyof SVGElementTagNameMap>(
  tag: K,
  attributes: Attributes = {},
  ...children: Child[]
): SVGElementTagNameMap[K] {
  const element = document.createElementNS(SVG_NS, tag);
  setAttributes(element, attributes);
  appendChildren(element, children);
  return element;
}

export function drawShape(shape: Shape): SVGElement {
  return s(shape.tag, shape.attributes, ...(shape.children ?? []).map(drawShape), shape.text);
}

/** An `<svg>` of the given view box holding the shapes. */
export function drawing(viewBox: string, shapes: readonly Shape[], attributes: Attributes = {}): SVGSVGElement {
  return s('svg', { viewBox, ...attributes }, ...shapes.map(drawShape));
}
