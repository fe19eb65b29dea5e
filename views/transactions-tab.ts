// The Transactions tab's body: the trend panel and the money comparison card while its
// statistics are expanded, the statistics toggle, then the transaction toolbar and list.

import type { AppState } from '../client/state';
import { moneyComparisonCard, moneyCardView } from './chart/money-card';
import { transactionTrendPanel, type TrendIntents } from './chart/trend-panel';
import { trendPanelView } from './chart/trend-view';
import { h } from './dom';
import type { WorkspaceIntents } from './intents';
import { statisticsToggle } from './shell/blocks';
import { transactionSection } from './transactions/transaction-list';

export function transactionsTab(state: AppState, on: WorkspaceIntents, trend: TrendIntents): HTMLElement[] {
  const expanded = state.statsExpanded.transactions;
  const body: HTMLElement[] = [];
  if (expanded) {
    body.push(
      h(
        'div',
        { class: 'trend-row' },
        transactionTrendPanel(trendPanelView(state), trend),
        moneyComparisonCard(moneyCardView(state)),
      ),
    );
  }
  body.push(statisticsToggle(expanded, state.language));
  body.push(transactionSection(state, { addTransaction: () => on.addTransaction() }));
  return body;
}
