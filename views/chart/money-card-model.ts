// What the "your money in the index" card says, as plain texts: the state it is in, the
// sentence with the money gap, the table's rows and the notes. Pure, so every wording and
// every missing figure can be checked without a document.

import { MISSING_VALUE, money, percent, type FormatSettings } from '../../client/i18n/format';
import { text } from '../../client/i18n/text';
import type { MoneyComparison, MoneyComparisonEntry } from '../../client/performance/money-comparison-types';
import type { PerformanceResponse, PerformanceStatus } from '../../client/records';
import { alignedTrendSeries, timedSeries } from './series';

export interface MoneyCardView extends FormatSettings {
  readonly availability: PerformanceStatus;
  readonly performanceLoading: boolean;
  /** The selected range's comparison, when asked for. */
  readonly entry: MoneyComparisonEntry | undefined;
  /** The selected range's return series: the time-weighted figures the chart shows. */
  readonly series: PerformanceResponse | undefined;
}

export type MoneyCardState = 'loading' | 'empty' | 'no_transactions' | 'insufficient_history' | 'failed' | 'ready';

/** The card follows the trend panel's states; a range being computed shows "loading". */
export function moneyCardState(view: Pick<MoneyCardView, 'availability' | 'performanceLoading' | 'entry'>): MoneyCardState {
  if (view.availability === 'no_transactions' || view.availability === 'insufficient_history') return view.availability;
  const idle = view.performanceLoading ? 'loading' : 'empty';
  if (view.availability !== 'ready') return idle;
  const { entry } = view;
  if (!entry) return idle;
  if (entry.status === 'pending') return 'loading';
  if (entry.status === 'failed') return 'failed';
  const result = entry.result;
  return result.account_value === null && result.twin_value === null && result.series.length === 0 ? 'empty' : 'ready';
}

export type GapTone = 'more' | 'less' | 'tie' | 'unknown';

export interface SentencePart {
  readonly text: string;
  /** The amount, shown in bold. */
  readonly strong?: boolean;
}

export interface MoneyCardRow {
  readonly key: string;
  readonly label: string;
  readonly account: string;
  readonly twin: string;
}

/** A figure of the comparison as a whole (PME, direct alpha), shown across both columns. */
export interface MoneyCardSharedRow {
  readonly key: string;
  readonly label: string;
  readonly value: string;
}

export interface MoneyCardModel {
  readonly state: MoneyCardState;
  readonly title: string;
  /** The state's text, outside the ready state. */
  readonly message?: string;
  /** The host's failure text, in the failed state. */
  readonly failure?: string;
  readonly tone?: GapTone;
  readonly sentence?: readonly SentencePart[];
  readonly columns?: readonly [string, string];
  readonly rows?: readonly MoneyCardRow[];
  readonly shared?: readonly MoneyCardSharedRow[];
  /** Warnings about the figures (a twin below zero). */
  readonly notes?: readonly string[];
  readonly footnote?: string;
}

function finite(value: number | null | undefined): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/** A money-weighted rate (a fraction) as a signed percentage; "—" when there is none. */
export function rateText(rate: number | null | undefined): string {
  return finite(rate) ? percent(rate * 100, true) : MISSING_VALUE;
}

/** The public-market-equivalent ratio to two decimals; "—" when there is none. */
export function pmeText(pme: number | null | undefined): string {
  return finite(pme) ? pme.toFixed(2) : MISSING_VALUE;
}

/** Account minus twin: the host's gap, else computed from the two values when both exist. */
export function moneyGap(result: MoneyComparison): number | null {
  if (finite(result.money_gap)) return result.money_gap;
  return finite(result.account_value) && finite(result.twin_value) ? result.account_value - result.twin_value : null;
}

/** A gap that shows as zero in the reporting currency is a tie. */
export function gapTone(settings: FormatSettings, gap: number | null): GapTone {
  if (gap === null) return 'unknown';
  if (money(settings, Math.abs(gap)) === money(settings, 0)) return 'tie';
  return gap > 0 ? 'more' : 'less';
}

const SENTENCE_KEYS: Readonly<Record<GapTone, string>> = {
  more: 'moneyGapMore',
  less: 'moneyGapLess',
  tie: 'moneyGapTie',
  unknown: 'moneyGapUnknown',
};

const AMOUNT = '{amount}';

/** The sentence of a tone, with the size of the gap in the reporting currency in place of its placeholder. */
export function gapSentence(settings: FormatSettings, tone: GapTone, gap: number | null): SentencePart[] {
  const template = text(SENTENCE_KEYS[tone], settings.language);
  const at = template.indexOf(AMOUNT);
  if (at < 0 || gap === null) return [{ text: template }];
  const parts: SentencePart[] = [];
  if (at > 0) parts.push({ text: template.slice(0, at) });
  parts.push({ text: money(settings, Math.abs(gap)), strong: true });
  const rest = template.slice(at + AMOUNT.length);
  if (rest) parts.push({ text: rest });
  return parts;
}

/** The last value of each aligned return series, as the chart's legend shows them. */
export function timeWeightedReturns(series: PerformanceResponse | undefined): { account: number | null; spx: number | null } {
  if (!series) return { account: null, spx: null };
  const aligned = alignedTrendSeries(timedSeries(series.account), timedSeries(series.spx));
  return { account: aligned.account.at(-1)?.value ?? null, spx: aligned.spx.at(-1)?.value ?? null };
}

const STATE_KEYS: Readonly<Record<Exclude<MoneyCardState, 'ready'>, string>> = {
  loading: 'loading',
  empty: 'empty',
  no_transactions: 'performanceNeedsTransactions',
  insufficient_history: 'performanceNeedsHistory',
  failed: 'moneyComparisonFailed',
};

export function moneyCardModel(view: MoneyCardView): MoneyCardModel {
  const language = view.language;
  const title = text('moneyInIndex', language);
  const state = moneyCardState(view);
  if (state !== 'ready' || view.entry?.status !== 'ready') {
    const shown = state === 'ready' ? 'empty' : state;
    const failure = view.entry?.status === 'failed' ? view.entry.failure : undefined;
    return { state: shown, title, message: text(STATE_KEYS[shown], language), ...(failure ? { failure } : {}) };
  }
  const result = view.entry.result;
  const gap = moneyGap(result);
  const tone = gapTone(view, gap);
  const twr = timeWeightedReturns(view.series);
  const signedPercent = (value: number | null): string => percent(value, true);
  const perYear = result.annualised;
  const notes: string[] = [];
  if (finite(result.twin_value) && result.twin_value < 0) notes.push(text('twinNegative', language));
  return {
    state,
    title,
    tone,
    sentence: gapSentence(view, tone, gap),
    columns: [text('myAccount', language), text('moneyTwin', language)],
    rows: [
      { key: 'value', label: text('valueNow', language), account: money(view, result.account_value), twin: money(view, result.twin_value) },
      { key: 'twr', label: text('timeWeightedReturn', language), account: signedPercent(twr.account), twin: signedPercent(twr.spx) },
      {
        key: 'mwr',
        label: text(perYear ? 'moneyWeightedPerYear' : 'moneyWeightedForPeriod', language),
        account: rateText(result.account_mwr),
        twin: rateText(result.twin_mwr),
      },
    ],
    shared: [
      { key: 'pme', label: text('pmeRatio', language), value: pmeText(result.pme) },
      {
        key: 'alpha',
        label: text(perYear ? 'directAlphaPerYear' : 'directAlphaForPeriod', language),
        value: rateText(result.direct_alpha),
      },
    ],
    notes,
    footnote: text('moneyFootnote', language),
  };
}
