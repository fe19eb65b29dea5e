// The trend panel's view of the application state.

import { performanceStatus } from '../../client/performance/history-cache';
import { rangeStart } from '../../client/performance/range-start';
import type { AppState } from '../../client/state';
import type { TrendPanelView } from './trend-panel';

export function trendPanelView(state: AppState, now: Date = new Date()): TrendPanelView {
  return {
    language: state.language,
    languages: state.languages,
    performanceRange: state.performanceRange,
    performanceLoading: state.performanceLoading,
    availability: performanceStatus(state),
    series: state.performanceByRange[state.performanceRange],
    transactions: state.transactions,
    rangeStart: rangeStart(state.performanceRange, now, state.transactions, state.performanceHistory.eligible_from),
    trendScale: state.trendScale,
    moneyComparison: state.moneyComparisonByRange[state.performanceRange],
    currencies: state.currencies,
    reportingCurrency: state.reportingCurrency,
  };
}
