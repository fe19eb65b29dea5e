// The views drawn into the document's root element.

import type { Views } from './app';
import { renderLogin } from './login/login-view';
import { renderWorkspace } from '../views/workspace';

export function createDomViews(root: HTMLElement): Views {
  return {
    renderLogin: (app) => renderLogin(app, root),
    renderWorkspace: (app) => renderWorkspace(app, root),
    stopObservers: () => undefined,
  };
}
