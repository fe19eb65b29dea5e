// The transaction markers as elements: one dot per market day with its native tooltip. Written
// as one piece of markup that the document parses in one go, since a long range has hundreds
// of them and building each through the DOM costs several calls apiece.

import { escapeHtml } from '../../client/i18n/escape';
import type { ChartLabels } from './chart-drawing';
import { transactionMarkerY } from './markers';
import type { TrendModel } from './model';
import { oneDecimalText } from './scales';

const MARKER_RADIUS = 4;

/** Fills the markers' group (an SVG `g`) with the model's markers. */
export function drawMarkers(group: SVGGElement, model: TrendModel, labels: ChartLabels): void {
  if (model.markers.length === 0) {
    group.replaceChildren();
    return;
  }
  const cy = String(transactionMarkerY(model.layout.plotBottom));
  const parts: string[] = [];
  for (const marker of model.markers) {
    const cx = oneDecimalText(model.scales.x(marker.time));
    const title = escapeHtml(labels.markerTitle(marker.time, marker.transactions.length));
    parts.push(`<circle class="trend-marker" cx="${cx}" cy="${cy}" r="${MARKER_RADIUS}" data-day="${escapeHtml(marker.day)}"><title>${title}</title></circle>`);
  }
  // Inside an SVG element the markup is read as SVG; every text in it is escaped.
  group.innerHTML = parts.join('');
}
