// The transaction markers as elements: one dot per market day with its native tooltip. Built
// by copying one drawn marker, since a long range has hundreds of them and each copy then
// needs only its position, its day and its tooltip text.

import { s } from '../svg';
import type { ChartLabels } from './chart-drawing';
import { transactionMarkerY } from './markers';
import type { TrendModel } from './model';
import { oneDecimalText } from './scales';

const MARKER_RADIUS = 4;

export function markerElements(model: TrendModel, labels: ChartLabels): DocumentFragment {
  const markers = document.createDocumentFragment();
  if (model.markers.length === 0) return markers;
  const template = s(
    'circle',
    { class: 'trend-marker', cx: 0, cy: transactionMarkerY(model.layout.plotBottom), r: MARKER_RADIUS, 'data-day': '' },
    s('title'),
  );
  for (const marker of model.markers) {
    const circle = template.cloneNode(true) as SVGCircleElement;
    circle.setAttribute('cx', oneDecimalText(model.scales.x(marker.time)));
    circle.setAttribute('data-day', marker.day);
    circle.firstChild!.textContent = labels.markerTitle(marker.time, marker.transactions.length);
    markers.appendChild(circle);
  }
  return markers;
}
