// The signed-in view, for now a minimal one: the account with its sign-out button, the error
// banner, the status line and the loading card until the portfolio has arrived.

import { render, type App } from '../client/app';
import { signOut } from '../client/account/session-flows';
import { escapeHtml } from '../client/i18n/escape';
import { locale } from '../client/i18n/locale';
import { t } from '../client/i18n/text';

function statusLine(app: App): string {
  const { state } = app;
  if (state.saving) return `<span class="workspace-spinner" aria-hidden="true"></span>${t(state, 'saving')}`;
  return escapeHtml(state.status);
}

function errorBanner(app: App): string {
  if (!app.state.error) return '';
  return `<div class="workspace-error" role="alert"><span class="workspace-error-badge" aria-hidden="true">!</span><span class="workspace-error-text">${escapeHtml(
    app.state.error,
  )}</span><button id="workspace-error-dismiss" class="workspace-error-dismiss" type="button" aria-label="×">×</button></div>`;
}

function content(app: App): string {
  const { state } = app;
  if (!state.portfolio) return `<div class="workspace-loading">${t(state, 'loading')}</div>`;
  const positions = state.portfolio.holdings.length;
  const balances = state.portfolio.cash_balances.length;
  return `<div class="workspace-counts">${positions} ${t(state, 'positionsCount')} · ${balances} ${t(
    state,
    'cashAccountsCount',
  )}</div>`;
}

export function workspaceMarkup(app: App): string {
  const session = app.state.session!;
  return `<div class="workspace">
  <header class="workspace-bar">
    <div class="workspace-account">
      <strong class="workspace-account-name">${escapeHtml(session.name)}</strong>
      <span class="workspace-account-email">${escapeHtml(session.email)}</span>
      <button id="workspace-sign-out" class="workspace-sign-out" type="button">${t(app.state, 'signOut')}</button>
    </div>
  </header>
  <main class="workspace-area">
    ${errorBanner(app)}
    <div class="workspace-status" aria-live="polite">${statusLine(app)}</div>
    ${content(app)}
  </main>
</div>`;
}

export function renderWorkspace(app: App, root: HTMLElement): void {
  if (!app.state.session) {
    render(app);
    return;
  }
  document.documentElement.lang = locale(app.state);
  root.innerHTML = workspaceMarkup(app);
  root.querySelector('#workspace-sign-out')?.addEventListener('click', () => void signOut(app));
  root.querySelector('#workspace-error-dismiss')?.addEventListener('click', () => {
    app.state.error = '';
    renderWorkspace(app, root);
  });
}
