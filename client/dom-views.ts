// The views drawn into the document's root element, with the intents wired to the flows.

import type { App, Views } from './state';
import { loginIntents } from './login/login-intents';
import type { CashBalance, Holding } from './records';
import { workspaceIntents } from './workspace-intents';
import { renderLogin } from '../views/login/login-view';
import { createWorkspaceView } from '../views/workspace';

/** Rows are acted on by id: a row the service sent without one gets one before it is drawn. */
function giveRowsIds(rows: Array<Holding | CashBalance>): void {
  for (const row of rows) {
    if (typeof row.id !== 'string' || row.id === '') row.id = crypto.randomUUID();
  }
}

export function createDomViews(root: HTMLElement): Views {
  const workspace = createWorkspaceView(root);
  return {
    renderLogin: (app) => {
      workspace.stopObservers();
      renderLogin(root, app.state, loginIntents(app));
    },
    renderWorkspace: (app: App) => {
      const portfolio = app.state.portfolio;
      if (portfolio) {
        giveRowsIds(portfolio.holdings);
        giveRowsIds(portfolio.cash_balances);
      }
      workspace.render({ state: app.state, grid: app.control }, workspaceIntents(app, () => workspace.renderDataGrid()));
    },
    renderDataGrid: () => workspace.renderDataGrid(),
    stopObservers: () => workspace.stopObservers(),
  };
}
