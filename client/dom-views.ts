// The views drawn into the document's root element, with the intents wired to the flows.

import type { App, Views } from './state';
import { loginIntents } from './login/login-intents';
import { givePortfolioIds } from './account/record-ids';
import { workspaceIntents } from './workspace-intents';
import { renderLogin } from '../views/login/login-view';
import { createWorkspaceView } from '../views/workspace';

export function createDomViews(root: HTMLElement): Views {
  const workspace = createWorkspaceView(root);
  return {
    renderLogin: (app) => {
      workspace.stopObservers();
      renderLogin(root, app.state, loginIntents(app));
    },
    renderWorkspace: (app: App) => {
      // The flows give rows ids before their analysis; this only covers a list set elsewhere.
      if (app.state.portfolio) givePortfolioIds(app.state.portfolio);
      workspace.render({ state: app.state, grid: app.control }, workspaceIntents(app, () => workspace.renderDataGrid()));
    },
    renderDataGrid: () => workspace.renderDataGrid(),
    stopObservers: () => workspace.stopObservers(),
  };
}
