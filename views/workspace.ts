// The signed-in workspace: top bar, error banner, and the active tab's statistics, toolbar and
// grid or transaction list. Events are bound once on the root by delegation; every render
// rebuilds the view from the state and carries the grid's scroll offsets and the keyboard
// focus across explicitly, and sort changes and view switches rebuild the grid alone.

import { locale } from '../client/i18n/locale';
import type { TrendIntents } from './chart/trend-panel';
import { setupTrendInteraction, type TrendInteraction } from './chart/trend-interaction';
import { dashboard } from './dashboard/dashboard';
import { h } from './dom';
import type { GridKind, BuiltGrid } from './grid/data-grid';
import { renderBalancesGrid } from './grid/balances-grid';
import type { HoldingRowsCache } from './grid/holding-rows';
import { holdingRowsCache, renderHoldingsGrid } from './grid/holdings-grid';
import type { WorkspaceIntents, WorkspaceModel } from './intents';
import { replaceKeepingEqual } from './keep-equal';
import { installPickerDismissal, setupFlagPickers } from './pickers/flag-picker';
import { errorBanner, loadingCard, statisticsToggle, tableToolbar } from './shell/blocks';
import { toggleAccountMenu, topBar } from './shell/top-bar';
import { transactionsTab } from './transactions-tab';
import './shell/workspace.css';

export interface WorkspaceView {
  render(model: WorkspaceModel, on: WorkspaceIntents): void;
  /** Rebuilds the Holdings or Balances grid alone, keeping its scroll offsets. */
  renderDataGrid(): void;
  stopObservers(): void;
}

interface Offsets {
  kind: GridKind | null;
  top: number;
  left: number;
}

function gridKind(model: WorkspaceModel): GridKind | null {
  const { state } = model;
  if (!state.portfolio || state.activeTab === 'transactions') return null;
  if (state.activeTab === 'balances') return 'balances';
  return state.holdingViewMode === 'combined' ? 'combined' : 'holdings';
}

export function createWorkspaceView(root: HTMLElement): WorkspaceView {
  let model: WorkspaceModel | null = null;
  let on: WorkspaceIntents | null = null;
  let grid: BuiltGrid | null = null;
  let gridHost: HTMLElement | null = null;
  let trend: TrendInteraction | null = null;
  // The viewport size the last grid read: the next one, built in its place, starts from it.
  let lastSize: { width: number; height: number } | null = null;
  // The holdings rows and their sort orders, for the sorts and view switches between renders;
  // every render drops them, since the records may have changed.
  let holdingRows: HoldingRowsCache | null = null;

  const offsets = (): Offsets => {
    const viewport = grid?.viewport;
    const kind = viewport?.isConnected ? ((viewport.closest<HTMLElement>('[data-grid]')?.dataset.grid as GridKind) ?? null) : null;
    return { kind, top: viewport?.scrollTop ?? 0, left: viewport?.scrollLeft ?? 0 };
  };

  /** The focused control's key, when the focus is in the workspace. */
  const focusKey = (): string | null => {
    const active = document.activeElement as HTMLElement | null;
    if (!active || !root.contains(active)) return null;
    return active.dataset.focus ?? (active.id ? `#${active.id}` : null);
  };

  const restoreFocus = (key: string | null) => {
    if (key === null) return;
    const target = key.startsWith('#')
      ? document.getElementById(key.slice(1))
      : root.querySelector<HTMLElement>(`[data-focus="${CSS.escape(key)}"]`);
    if (target && root.contains(target)) target.focus({ preventScroll: true });
  };

  const stopGrid = () => {
    lastSize = grid?.size() ?? lastSize;
    grid?.stop();
    grid = null;
  };

  const stopObservers = () => {
    stopGrid();
    trend?.stop();
    trend = null;
  };

  /** Builds the grid of the active tab into its host at the given offsets. */
  const buildGrid = (carry: Offsets) => {
    stopGrid();
    if (!model || !on || !gridHost || !model.state.portfolio) return;
    if (model.state.activeTab === 'balances') grid = renderBalancesGrid(model, on);
    else {
      holdingRows = holdingRowsCache(model, holdingRows);
      grid = renderHoldingsGrid(model, on, holdingRows);
    }
    gridHost.replaceChildren();
    if (!grid) return;
    gridHost.appendChild(grid.element);
    // Offsets of 0 need no write (each write lays the page out at once, and then the grid
    // reads its size for free); at 0 the grid paints for the size it had, so the render lays
    // the page out once, at its end.
    if (carry.top !== 0) grid.viewport.scrollTop = carry.top;
    if (carry.left !== 0) grid.viewport.scrollLeft = carry.left;
    if (carry.top === 0 && carry.left === 0 && lastSize) grid.paint({ ...lastSize, top: 0, left: 0 });
    else grid.paint();
  };

  const renderDataGrid = (carry: Offsets = offsets()) => {
    if (!model || !gridHost?.isConnected) return;
    const kind = gridKind(model);
    // Offsets carry between the two views of the holdings grid, not into the balances grid.
    const keep = carry.kind === kind || (carry.kind !== 'balances' && kind !== 'balances');
    buildGrid(keep ? carry : { kind, top: 0, left: 0 });
  };

  const trendIntents: TrendIntents = {
    chooseRange: (range) => on?.selectRange(range),
    chooseScale: (scale) => on?.chooseTrendScale(scale),
    redraw: () => {
      if (model && on) view.render(model, on);
    },
  };

  const tabBody = (current: WorkspaceModel, intents: WorkspaceIntents): HTMLElement[] => {
    const { state } = current;
    if (!state.portfolio) return [loadingCard(state.language)];
    if (state.activeTab === 'transactions') return transactionsTab(state, intents, trendIntents);
    const tab = state.activeTab;
    const expanded = state.statsExpanded[tab];
    gridHost = h('div', { class: 'grid-host' });
    const input = { ...state, portfolio: state.portfolio, localSummary: state.localSummary };
    return [
      ...(expanded ? dashboard(tab, input) : []),
      statisticsToggle(expanded, state.language),
      tableToolbar(state),
      gridHost,
    ];
  };

  const sortGrid = (key: string) => {
    if (!model || !on) return;
    on.sortBy(model.state.activeTab === 'balances' ? 'balances' : 'holdings', key);
    const carry = offsets();
    renderDataGrid({ ...carry, top: 0 });
    const kind = gridKind(model);
    root.querySelector<HTMLElement>(`[data-focus="${CSS.escape(`sort:${kind}:${key}`)}"]`)?.focus({ preventScroll: true });
  };

  const rowId = (target: Element): string | null => target.closest<HTMLElement>('[data-row-id]')?.dataset.rowId ?? null;

  root.addEventListener('click', (event) => {
    const target = event.target as Element;
    if (!on || !model) return;
    const accountMenu = root.querySelector<HTMLElement>('.account-menu');
    if (accountMenu && !accountMenu.contains(target)) {
      const trigger = accountMenu.querySelector<HTMLElement>('.account-trigger');
      if (trigger) toggleAccountMenu(trigger, false);
    }
    const control = target.closest<HTMLElement>('button, [data-tab]');
    if (!control || !root.contains(control)) return;
    if (control.dataset.tab) return on.selectTab(control.dataset.tab as WorkspaceModel['state']['activeTab']);
    if (control.dataset.sortKey && control.closest('.data-grid')) return sortGrid(control.dataset.sortKey);
    const action = control.dataset.action;
    if (action) {
      if (control.getAttribute('aria-disabled') === 'true') return;
      const id = rowId(control);
      if (id === null) return;
      if (action === 'edit-holding') return on.editHolding(id);
      if (action === 'delete-holding') return on.deleteHolding(id);
      if (action === 'edit-balance') return on.editBalance(id);
      if (action === 'delete-balance') return on.deleteBalance(id);
      return;
    }
    switch (control.id) {
      case 'stats-toggle':
        return on.toggleStatistics();
      case 'workspace-error-dismiss':
        return on.dismissError();
      case 'account-trigger':
        return toggleAccountMenu(control);
      case 'workspace-sign-out':
        return on.signOut();
      case 'add-row':
        return model.state.activeTab === 'balances' ? on.addBalance() : on.addHolding();
      case 'custom-brokerage':
        return on.addCustomBrokerage();
      case 'refresh-prices':
        return on.refreshPrices();
    }
  });

  root.addEventListener('dblclick', (event) => {
    const target = event.target as Element;
    if (!on || !model) return;
    // Double-clicks on the row buttons and the grips never open the editor.
    if (target.closest('.grid-action, .grid-grip, .grid-header')) return;
    const row = target.closest<HTMLElement>('.grid-row[data-row-id]');
    if (!row || !root.contains(row)) return;
    const id = row.dataset.rowId!;
    if (row.closest('.data-grid-holdings')) on.editHolding(id);
    else if (row.closest('.data-grid-balances')) on.editBalance(id);
  });

  root.addEventListener('change', (event) => {
    const target = event.target as HTMLElement;
    if (on && target instanceof HTMLSelectElement && target.id === 'holding-view') {
      on.setHoldingViewMode(target.value === 'combined' ? 'combined' : 'separate');
    }
  });

  root.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    const trigger = root.querySelector<HTMLElement>('.account-trigger[aria-expanded="true"]');
    if (trigger) {
      toggleAccountMenu(trigger, false);
      trigger.focus();
    }
  });

  installPickerDismissal();

  // Pickers kept from an earlier render reach the current intents through this one object.
  const pickerIntents = {
    choose: (id: string, code: string) => (id === 'language' ? on?.chooseLanguage(code) : on?.chooseReportingCurrency(code)),
  };

  const view: WorkspaceView = {
    render(nextModel, intents) {
      const { state } = nextModel;
      const session = state.session;
      if (!session) return;
      const carry = offsets();
      const focus = focusKey();
      const areaScroll = root.querySelector('.workspace-area')?.scrollTop ?? 0;
      stopObservers();
      holdingRows = null;
      model = nextModel;
      on = intents;
      gridHost = null;

      const blocks = [...(state.error ? [errorBanner(state.error)] : []), ...tabBody(nextModel, intents)];
      const bar = topBar(state, session);
      const shownBar = root.querySelector(':scope > .workspace > .top-bar');
      const shownArea = root.querySelector(':scope > .workspace > .workspace-area');
      if (shownBar && shownArea && state.activeTab !== 'transactions') {
        // The blocks that did not change stay as they are shown. The grid is always built
        // anew, and the Transactions tab's blocks carry listeners of their own.
        replaceKeepingEqual(shownBar.parentElement!, [bar, shownArea]);
        replaceKeepingEqual(shownArea, blocks, (block) => block !== gridHost);
      } else {
        const area = h('main', { class: 'workspace-area' }, ...blocks);
        root.replaceChildren(h('div', { class: 'workspace' }, bar, area));
        if (areaScroll !== 0) area.scrollTop = areaScroll;
      }
      // After the old view is gone: a new language restyles the whole document, and removing
      // the focused old control would lay the old view out again in it first.
      // Written only when it changes: even the same value restyles every element.
      const language = locale(state);
      if (document.documentElement.lang !== language) document.documentElement.lang = language;

      setupFlagPickers(root, pickerIntents);
      trend = setupTrendInteraction(root.querySelector<HTMLElement>('.trend-panel'), trendIntents);
      if (gridHost) renderDataGrid(carry);
      restoreFocus(focus);
    },
    renderDataGrid: () => renderDataGrid(),
    stopObservers,
  };
  return view;
}
