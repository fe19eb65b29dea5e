// The transaction markers as elements: one dot per market day with its native tooltip. Built
// by copying one drawn marker, since a long range has hundreds of them and each copy then
// needs only its position, its day and its tooltip text. The last markers drawn are kept: the
// chart is drawn again on every render of the workspace, mostly with the very same markers,
// and one copy of the whole set is far cheaper than hundreds of single ones.

import { s } from '../svg';
import type { ChartLabels } from './chart-drawing';
import { transactionMarkerY } from './markers';
import type { TrendModel } from './model';
import { oneDecimalText } from './scales';

const MARKER_RADIUS = 4;

let lastDrawn: { key: string; markers: DocumentFragment } | null = null;

function drawnMarkers(cy: number, entries: readonly (readonly [string, string, string])[]): DocumentFragment {
  const markers = document.createDocumentFragment();
  const template = s('circle', { class: 'trend-marker', cx: 0, cy, r: MARKER_RADIUS, 'data-day': '' }, s('title'));
  for (const [cx, day, title] of entries) {
    const circle = template.cloneNode(true) as SVGCircleElement;
    circle.setAttribute('cx', cx);
    circle.setAttribute('data-day', day);
    circle.firstChild!.textContent = title;
    markers.appendChild(circle);
  }
  return markers;
}

/** Fills the markers' group (an SVG `g`) with the model's markers. */
export function drawMarkers(group: SVGGElement, model: TrendModel, labels: ChartLabels): void {
  const cy = transactionMarkerY(model.layout.plotBottom);
  const entries = model.markers.map(
    (marker) => [oneDecimalText(model.scales.x(marker.time)), marker.day, labels.markerTitle(marker.time, marker.transactions.length)] as const,
  );
  // Everything the elements show, so equal keys mean equal elements.
  const key = `${cy}\n${entries.map((entry) => entry.join('\t')).join('\n')}`;
  if (lastDrawn?.key !== key) lastDrawn = { key, markers: drawnMarkers(cy, entries) };
  group.replaceChildren(lastDrawn.markers.cloneNode(true));
}
