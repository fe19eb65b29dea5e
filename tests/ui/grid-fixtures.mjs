// Records and a scripted host for the workspace tests and benchmarks: generated holdings,
// a local analysis done in the script the way the host does it, and a service that keeps
// what it is sent.

export const SESSION = { access_token: 'test-access', name: 'Ada Investor', email: 'ada@example.com', picture: '' };

const MARKETS = ['US', 'HK', 'JP', 'UK'];
const SECTORS = ['Information Technology', 'Financials', 'Health Care', 'Energy', 'Industrials', 'Utilities', 'Materials'];
const BROKERS = ['Alpha', 'Beta Securities', 'Gamma'];

export function makeHolding(index, extra = {}) {
  const market = MARKETS[index % MARKETS.length];
  return {
    id: `h${index}`,
    market,
    sector: SECTORS[index % SECTORS.length],
    sub_sector: `Industry ${index % 11}`,
    code: `T${index}`,
    currency: market === 'US' ? 'USD' : market === 'HK' ? 'HKD' : market === 'JP' ? 'JPY' : 'GBP',
    broker: BROKERS[index % BROKERS.length],
    average_price: 10 + (index % 37),
    quantity: 1 + (index % 19),
    current_price: 12 + ((index * 7) % 41),
    day_change_percent: ((index % 9) - 4) / 2,
    fx_to_usd: market === 'US' ? 1 : market === 'HK' ? 0.128 : market === 'JP' ? 0.0067 : 1.27,
    note: '',
    ...extra,
  };
}

export function makeHoldings(count) {
  return Array.from({ length: count }, (_, index) => makeHolding(index));
}

function allocations(positions, field, total) {
  const sums = new Map();
  for (const position of positions) sums.set(position[field], (sums.get(position[field]) ?? 0) + position.market_value_usd);
  return [...sums].map(([label, value]) => ({ label, value_usd: value, percentage: total > 0 ? (value / total) * 100 : 0 }))
    .sort((a, b) => b.value_usd - a.value_usd);
}

/** The local summary of the holdings, like the host's analysis. */
export function analyze(holdings) {
  const valued = holdings.map((holding) => {
    const fx = holding.fx_to_usd ?? 1;
    const market = (holding.current_price ?? 0) * (holding.quantity ?? 0) * fx;
    const bought = (holding.average_price ?? 0) * (holding.quantity ?? 0) * fx;
    return { ...holding, id: holding.id ?? '', sub_sector: holding.sub_sector ?? '', market_value_usd: market, bought_cost_usd: bought, net_usd: market - bought, return_percent: bought > 0 ? ((market - bought) / bought) * 100 : 0 };
  });
  const total = valued.reduce((sum, row) => sum + row.market_value_usd, 0);
  const bought = valued.reduce((sum, row) => sum + row.bought_cost_usd, 0);
  const positions = valued.map((row) => ({ ...row, hold_percent: total > 0 ? (row.market_value_usd / total) * 100 : 0 }));
  return {
    total_market_value_usd: total,
    total_bought_cost_usd: bought,
    total_net_usd: total - bought,
    total_return_percent: bought > 0 ? ((total - bought) / bought) * 100 : 0,
    positions,
    by_market: allocations(positions, 'market', total),
    by_sector: allocations(positions, 'sector', total),
    by_broker: allocations(positions, 'broker', total),
  };
}

export function portfolioOf(holdings, cashBalances = []) {
  const cash = cashBalances.reduce((sum, row) => sum + (row.original_cash ?? 0) * (row.fx_to_usd ?? 1), 0);
  const summary = analyze(holdings);
  return {
    holdings,
    cash_balances: cashBalances.map((row) => ({ ...row, cash_usd: (row.original_cash ?? 0) * (row.fx_to_usd ?? 1) })),
    total_market_value_usd: summary.total_market_value_usd,
    total_bought_cost_usd: summary.total_bought_cost_usd,
    total_net_usd: summary.total_net_usd,
    total_return_percent: summary.total_return_percent,
    total_cash_usd: cash,
    by_sector: summary.by_sector,
    by_market: summary.by_market,
    by_holding_broker: summary.by_broker,
  };
}

export const CASH = [
  { id: 'c1', broker: 'Alpha', original_cash: 5000, currency: 'USD', fx_to_usd: 1, note: '' },
  { id: 'c2', broker: ' alpha ', original_cash: 20000, currency: 'HKD', fx_to_usd: 0.128, note: '' },
  { id: 'c3', broker: 'Beta Securities', original_cash: 1200, currency: 'USD', fx_to_usd: 1, note: '' },
];

export const CURRENCIES = [
  { code: 'USD', name: 'US Dollar', symbol: '$', flag: '🇺🇸', fx_to_usd: 1 },
  { code: 'HKD', name: 'Hong Kong Dollar', symbol: 'HK$', flag: '🇭🇰', fx_to_usd: 0.128 },
];

export const LANGUAGES = [
  { code: 'en-US', name: 'English', native_name: 'English (US)', locale: 'en-US', flag: '🇺🇸' },
  { code: 'zh-CN', name: 'Chinese', native_name: '简体中文', locale: 'zh-CN', flag: '🇨🇳' },
];

/**
 * A signed-in host whose service keeps the saved portfolio. `options.quotes` answers quotes
 * (default: the stored price, so nothing changes and nothing is saved after the load).
 */
export function workspaceCommands(initial, options = {}) {
  const store = { session: options.session === undefined ? SESSION : options.session, portfolio: initial };
  const commands = {
    load_session: () => store.session ?? null,
    save_session: ({ session }) => { store.session = session; return null; },
    clear_session: () => { store.session = undefined; return null; },
    logout_remote: () => null,
    get_portfolio: () => store.portfolio,
    get_currencies: () => CURRENCIES,
    get_languages: () => LANGUAGES,
    get_brokerages: () => [{ id: 'b1', name: 'Alpha' }, { id: 'b2', name: 'Beta Securities' }],
    get_gics_classifications: () => [],
    get_transactions: () => [],
    get_performance_history: () => ({ revision: 1, snapshots: [], benchmark: [], status: 'no_transactions' }),
    calculate_performance_history: () => ({ account: [], spx: [] }),
    analyze_holdings: ({ holdings }) => analyze(holdings),
    fetch_stock_quote: ({ symbol, market }) => {
      if (options.quotes) return options.quotes(symbol);
      const held = store.portfolio.holdings.find((row) => String(row.code).trim() === symbol && row.market === market);
      return { price: held?.current_price ?? 1, change_percent: held?.day_change_percent ?? null };
    },
    save_portfolio: async ({ payload }) => {
      if (options.saveFailure) {
        const failure = await options.saveFailure(payload);
        if (failure) throw failure;
      }
      store.portfolio = portfolioOf(payload.holdings, payload.cash_balances);
      return store.portfolio;
    },
  };
  return { commands, store };
}
