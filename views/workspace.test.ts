// @vitest-environment jsdom
import { describe, expect, it, onTestFinished, vi } from 'vitest';
import type { Holding, Portfolio } from '../client/records';
import { createController, createState } from '../client/state';
import type { WorkspaceIntents } from './intents';
import { createWorkspaceView } from './workspace';

function intents(): WorkspaceIntents {
  const names = [
    'addHolding', 'editHolding', 'addBalance', 'editBalance', 'addCustomBrokerage', 'addTransaction', 'selectTab',
    'toggleStatistics', 'dismissError', 'signOut', 'chooseReportingCurrency', 'chooseLanguage', 'deleteHolding',
    'deleteBalance', 'refreshPrices', 'setHoldingViewMode', 'sortBy', 'resizeColumn', 'storeColumnWidths', 'selectRange',
  ];
  return Object.fromEntries(names.map((name) => [name, vi.fn()])) as unknown as WorkspaceIntents;
}

const NULLS = {
  average_price: null,
  quantity: null,
  current_price: null,
  day_change_percent: null,
  fx_to_usd: null,
  market_value_usd: null,
  bought_cost_usd: null,
  net_usd: null,
  hold_percent: null,
} as unknown as Partial<Holding>;

function model(portfolio: Portfolio | null, tab: 'holdings' | 'balances' = 'holdings') {
  const memory = { getItem: () => null, setItem: () => undefined };
  const state = createState(memory);
  state.session = { access_token: 't', name: 'Ada', email: 'ada@example.com', picture: '' };
  state.portfolio = portfolio;
  state.activeTab = tab;
  return { state, grid: createController(memory) };
}

describe('the workspace view', () => {
  it.each(['holdings', 'balances'] as const)('renders records whose numbers are all null on the %s tab', (tab) => {
    const root = document.createElement('div');
    document.body.replaceChildren(root);
    const portfolio = {
      holdings: [{ id: 'h1', market: 'US', sector: 'Tech', code: 'AAPL', broker: 'Alpha', currency: 'USD', ...NULLS }],
      cash_balances: [{ id: 'c1', broker: 'Alpha', currency: 'USD', original_cash: null, fx_to_usd: null, cash_usd: null }],
      total_market_value_usd: null,
      total_bought_cost_usd: null,
      total_net_usd: null,
      total_return_percent: null,
      total_cash_usd: null,
    } as unknown as Portfolio;
    createWorkspaceView(root).render(model(portfolio, tab), intents());
    expect(root.querySelector('.metric-grid')).not.toBeNull();
    expect(root.querySelector('.data-grid')).not.toBeNull();
    expect(root.textContent).not.toContain('NaN');
    expect(root.textContent).not.toContain('undefined');
  });

  it('shows the loading card while no portfolio is loaded, under the error banner', () => {
    const root = document.createElement('div');
    const current = model(null);
    current.state.error = 'Tarnvelle API request failed (HTTP 500).';
    createWorkspaceView(root).render(current, intents());
    expect(root.querySelector('.workspace-error-text')?.textContent).toBe('Tarnvelle API request failed (HTTP 500).');
    expect(root.querySelector('.workspace-loading')?.textContent).toBe('Loading portfolio…');
    expect(root.querySelector('[role=tablist]')?.getAttribute('aria-label')).toBe('Portfolio views');
  });

  it('routes clicks on shared controls to the intents by delegation', () => {
    const root = document.createElement('div');
    const on = intents();
    createWorkspaceView(root).render(model({ holdings: [], cash_balances: [] }), on);
    root.querySelector<HTMLElement>('[data-tab=balances]')!.click();
    root.querySelector<HTMLElement>('#add-row')!.click();
    root.querySelector<HTMLElement>('#stats-toggle')!.click();
    expect(on.selectTab).toHaveBeenCalledWith('balances');
    expect(on.addHolding).toHaveBeenCalledTimes(1);
    expect(on.toggleStatistics).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['holdings', 'code'],
    ['balances', 'currency'],
  ] as const)('asks to sort the %s grid by a clicked header and keeps the focus on it', (tab, key) => {
    // jsdom has no CSS.escape; these keys need no escaping.
    vi.stubGlobal('CSS', { escape: (value: string) => value });
    onTestFinished(() => void vi.unstubAllGlobals());
    const root = document.createElement('div');
    document.body.replaceChildren(root);
    const on = intents();
    const portfolio = {
      holdings: [{ id: 'h1', market: 'US', sector: 'Tech', code: 'AAPL', broker: 'Alpha', currency: 'USD' }],
      cash_balances: [{ id: 'c1', broker: 'Alpha', currency: 'USD', original_cash: 1 }],
    } as Portfolio;
    const current = model(portfolio, tab);
    createWorkspaceView(root).render(current, on);
    root.querySelector<HTMLElement>(`.data-grid [data-sort-key="${key}"]`)!.click();
    expect(on.sortBy).toHaveBeenCalledWith(tab, key);
    expect(current.grid.holdingsSort).toBeNull();
    expect(current.grid.balancesSort).toBeNull();
    expect((document.activeElement as HTMLElement | null)?.dataset.sortKey).toBe(key);
  });
});
