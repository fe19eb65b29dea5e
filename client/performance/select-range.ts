// A range button of the trend panel: show the range at once, then compute it.

import { renderWorkspace } from '../app';
import type { App } from '../state';
import type { PerformanceRange } from '../records';
import { calculatePerformanceRange } from './performance';

export function selectRange(app: App, range: PerformanceRange): Promise<void> {
  app.state.performanceRange = range;
  renderWorkspace(app);
  // A failed computation leaves the range without an entry; the panel shows its empty box.
  return calculatePerformanceRange(app, range).catch(() => undefined);
}
