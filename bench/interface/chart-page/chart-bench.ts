// The trend panel with ten years of daily points and 500 markers, timed in the page.

import '../../../views/theme/theme.css';
import type { PerformancePoint, TransactionRecord } from '../../../client/records';
import { transactionTrendPanel, type TrendPanelView } from '../../../views/chart/trend-panel';
import { setupTrendInteraction, type TrendInteraction } from '../../../views/chart/trend-interaction';

const DAY_MS = 86_400_000;
const START = Date.UTC(2015, 0, 5);

function weekdays(count: number): string[] {
  const dates: string[] = [];
  for (let time = START; dates.length < count; time += DAY_MS) {
    const day = new Date(time).getUTCDay();
    if (day !== 0 && day !== 6) dates.push(new Date(time).toISOString().slice(0, 10));
  }
  return dates;
}

function walk(dates: readonly string[], seed: number): PerformancePoint[] {
  let value = 0;
  let state = seed;
  return dates.map((date) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    value += (state / 2147483648 - 0.48) * 1.2;
    return { date, value_percent: Math.round(value * 100) / 100 };
  });
}

function transactions(dates: readonly string[], count: number): TransactionRecord[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `t${i}`,
    broker: 'Alpha',
    market: 'US',
    code: `T${i % 40}`,
    transaction_type: i % 3 === 0 ? 'SELL' : 'BUY',
    quantity: 10 + i,
    price: 100 + i / 10,
    commission: 0,
    currency: 'USD',
    sector: '',
    sub_sector: '',
    // Spread over the span, about five days apart, so that each makes its own marker.
    traded_at: `${dates[Math.floor((i * dates.length) / count)]}T15:00:00`,
    reason: '',
  }));
}

const dates = weekdays(2600);
let view: TrendPanelView = {
  language: 'en-US',
  languages: [],
  performanceRange: 'all',
  performanceLoading: false,
  availability: 'ready',
  series: { account: walk(dates, 7), spx: walk(dates, 11) },
  transactions: transactions(dates, 500),
  rangeStart: '1970-01-01',
};

const root = document.getElementById('app')!;
let interaction: TrendInteraction | null = null;

function render(): HTMLElement {
  interaction?.stop();
  const panel = transactionTrendPanel(view, { chooseRange: () => undefined, redraw: () => undefined });
  root.replaceChildren(panel);
  interaction = setupTrendInteraction(panel, { redraw: () => undefined });
  return panel;
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)]!;
}

const least = (values: number[]): number => Math.min(...values);

/** Build, insert and lay out the panel; the median of `runs` renders in milliseconds. */
function benchRender(runs: number, transactionCount = 500): { median: number; least: number; most: number; points: number; markers: number } {
  view = { ...view, transactions: transactions(dates, transactionCount) };
  const times: number[] = [];
  let panel = render();
  for (let i = 0; i < runs; i += 1) {
    const start = performance.now();
    panel = render();
    panel.getBoundingClientRect();
    void document.body.offsetHeight;
    times.push(performance.now() - start);
  }
  return {
    median: median(times),
    least: least(times),
    most: Math.max(...times),
    points: panel.querySelector('.trend-line-account')!.getAttribute('d')!.split('L').length,
    markers: panel.querySelectorAll('.trend-marker').length,
  };
}

/** One pointer move across the plot: the handler alone, and with the style and layout it causes. */
function benchPointer(moves: number): { handler: number; withLayout: number; leastWithLayout: number; snapped: number } {
  const panel = render();
  const svg = panel.querySelector<SVGSVGElement>('svg.trend-chart')!;
  const box = svg.getBoundingClientRect();
  const handlerTimes: number[] = [];
  const layoutTimes: number[] = [];
  let snapped = 0;
  svg.dispatchEvent(new PointerEvent('pointerenter', { clientX: box.left + 60, clientY: box.top + 100 }));
  for (let i = 0; i < moves; i += 1) {
    const x = box.left + 53 + ((i * 7.3) % (box.width - 66));
    const event = new PointerEvent('pointermove', { clientX: x, clientY: box.top + 100, bubbles: true });
    const start = performance.now();
    svg.dispatchEvent(event);
    const handled = performance.now();
    void panel.querySelector<HTMLElement>('.trend-readout')!.offsetHeight;
    layoutTimes.push(performance.now() - start);
    handlerTimes.push(handled - start);
    if (panel.querySelector('.trend-crosshair-dot')!.getAttribute('cy') === '196') snapped += 1;
  }
  return { handler: median(handlerTimes), withLayout: median(layoutTimes), leastWithLayout: least(layoutTimes), snapped };
}

Object.assign(window, { benchRender, benchPointer });

