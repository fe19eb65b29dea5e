// The top bar: an empty spacer, the centred tab strip, then the pickers and the account menu.

import { text } from '../../client/i18n/text';
import { ACTIVE_TABS, type AuthSession } from '../../client/records';
import type { AppState } from '../../client/state';
import { h } from '../dom';
import { topBarPickers } from '../pickers/top-bar-pickers';
import { drawing } from '../svg';

function tabStrip(state: AppState): HTMLElement {
  return h(
    'div',
    { class: 'tab-strip', role: 'tablist', 'aria-label': 'Portfolio views' },
    ...ACTIVE_TABS.map((tab) =>
      h(
        'button',
        {
          type: 'button',
          role: 'tab',
          class: tab === state.activeTab ? 'tab tab-active' : 'tab',
          'aria-selected': tab === state.activeTab ? 'true' : 'false',
          'data-tab': tab,
          'data-focus': `tab:${tab}`,
        },
        text(tab, state.language),
      ),
    ),
  );
}

function personIcon(): SVGSVGElement {
  return drawing(
    '0 0 24 24',
    [
      { tag: 'circle', attributes: { cx: 12, cy: 12, r: 12, fill: '#dfe3ea' } },
      { tag: 'circle', attributes: { cx: 12, cy: 9.5, r: 4, fill: '#8a93a3' } },
      { tag: 'path', attributes: { d: 'M4.6 19.6c1.4-3 4.2-4.6 7.4-4.6s6 1.6 7.4 4.6A11 11 0 0 1 4.6 19.6z', fill: '#8a93a3' } },
    ],
    { class: 'account-icon', 'aria-hidden': 'true' },
  );
}

function accountMenu(session: AuthSession, language: string): HTMLElement {
  const chevron = drawing('0 0 10 6', [{ tag: 'path', attributes: { d: 'M1 1l4 4 4-4', fill: 'none', stroke: 'currentColor', 'stroke-width': 1.4, 'stroke-linecap': 'round', 'stroke-linejoin': 'round' } }], {
    class: 'account-chevron',
    'aria-hidden': 'true',
  });
  return h(
    'div',
    { class: 'account-menu' },
    h(
      'button',
      {
        type: 'button',
        class: 'account-trigger',
        id: 'account-trigger',
        'aria-label': text('account', language),
        'aria-expanded': 'false',
        'aria-controls': 'account-popover',
        'data-focus': 'account',
      },
      personIcon(),
      chevron,
    ),
    h(
      'div',
      { class: 'account-popover', id: 'account-popover', hidden: true },
      h('strong', { class: 'workspace-account-name' }, session.name ?? ''),
      h('span', { class: 'workspace-account-email' }, session.email ?? ''),
      h('button', { type: 'button', class: 'account-sign-out', id: 'workspace-sign-out' }, text('signOut', language)),
    ),
  );
}

export function topBar(state: AppState, session: AuthSession): HTMLElement {
  return h(
    'header',
    { class: 'top-bar' },
    // The page's one level-one heading, for assistive technology: the app and the open tab.
    h('div', { class: 'top-bar-spacer' }, h('h1', { class: 'visually-hidden' }, `Tarnvelle · ${text(state.activeTab, state.language)}`)),
    tabStrip(state),
    h('div', { class: 'top-bar-actions' }, ...topBarPickers(state), accountMenu(session, state.language)),
  );
}

/** Opens or closes the account popover. */
export function toggleAccountMenu(trigger: HTMLElement, open?: boolean): void {
  const popover = trigger.parentElement?.querySelector<HTMLElement>('.account-popover');
  if (!popover) return;
  const next = open ?? popover.hidden;
  popover.hidden = !next;
  trigger.setAttribute('aria-expanded', next ? 'true' : 'false');
}
