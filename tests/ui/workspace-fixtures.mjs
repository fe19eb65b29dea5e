// Catalogues, a portfolio and a performance history for driving the signed-in workspace
// through the scripted host.

const flag = (letters) => String.fromCodePoint(...[...letters].map((letter) => 0x1f1e6 + letter.charCodeAt(0) - 65));

export const SESSION = { access_token: 'test-access', name: 'Ada <Investor>', email: 'ada@example.com', picture: '' };

export const LANGUAGES = [
  { code: 'zh-CN', name: 'Chinese (Simplified)', native_name: '简体中文', locale: 'zh-CN', flag: flag('CN') },
  { code: 'zh-TW', name: 'Chinese (Traditional)', native_name: '繁體中文', locale: 'zh_TW', flag: flag('TW') },
  { code: 'ja-JP', name: 'Japanese', native_name: '日本語', locale: 'ja-JP', flag: flag('JP') },
  { code: 'ko-KR', name: 'Korean', native_name: '한국어', locale: 'ko-KR', flag: flag('KR') },
  { code: 'en-US', name: 'English (US)', native_name: 'English (US)', locale: 'en-US', flag: flag('US') },
  { code: 'en-GB', name: 'English (UK)', native_name: 'English (UK)', locale: 'en-GB', flag: flag('GB') },
  { code: 'en-EU', name: 'English (EU)', native_name: 'English (EU)', locale: 'en-EU', flag: flag('EU') },
];

export const CURRENCIES = [
  { code: 'USD', name: 'US Dollar', symbol: '$', flag: flag('US'), fx_to_usd: 1 },
  { code: 'EUR', name: 'Euro', symbol: '€', flag: flag('EU'), fx_to_usd: 1.25 },
  { code: 'JPY', name: 'Japanese Yen', symbol: '¥', flag: flag('JP'), fx_to_usd: 0.0067 },
  { code: 'GBP', name: 'Pound Sterling', symbol: '£', flag: flag('GB'), fx_to_usd: 1.27 },
  { code: 'CHF', name: 'Swiss Franc', symbol: 'Fr', flag: flag('CH'), fx_to_usd: 1.1 },
  { code: 'HKD', name: 'Hong Kong Dollar', symbol: 'HK$', flag: flag('HK'), fx_to_usd: 0.128 },
  { code: 'XAU', name: 'Gold', symbol: 'XAU', flag: '', fx_to_usd: 2300 },
];

export function holdings(count) {
  return Array.from({ length: count }, (_, i) => ({
    id: `h${i}`, market: i % 2 ? 'US' : 'HK', sector: 'Information Technology', sub_sector: 'Software',
    code: `T${String(i).padStart(4, '0')}`, currency: 'USD', broker: `Broker ${i % 5}`, average_price: 100 + (i % 17),
    quantity: 10 + i, current_price: 110 + (i % 23), day_change_percent: (i % 7) - 3, fx_to_usd: 1, note: '',
  }));
}

export function portfolio(count = 1) {
  const rows = holdings(count);
  const value = rows.reduce((sum, row) => sum + row.quantity * row.current_price, 0);
  const cost = rows.reduce((sum, row) => sum + row.quantity * row.average_price, 0);
  return {
    holdings: rows,
    cash_balances: [{ id: 'c1', broker: 'Broker 0', original_cash: 5000, currency: 'USD', fx_to_usd: 1, note: '' }],
    total_market_value_usd: value, total_bought_cost_usd: cost, total_net_usd: value - cost,
    total_return_percent: ((value - cost) / cost) * 100, total_cash_usd: 5000,
    by_sector: [{ label: 'Information Technology', value_usd: value, percentage: 100 }],
    by_market: [{ label: 'US', value_usd: value / 2, percentage: 50 }, { label: 'HK', value_usd: value / 2, percentage: 50 }],
    by_holding_broker: [{ label: 'Broker 0', value_usd: value, percentage: 100 }],
  };
}

export function summary(record) {
  return {
    total_market_value_usd: record.total_market_value_usd, total_bought_cost_usd: record.total_bought_cost_usd,
    total_net_usd: record.total_net_usd, total_return_percent: record.total_return_percent,
    positions: record.holdings.map((row) => ({
      ...row, market_value_usd: row.quantity * row.current_price, bought_cost_usd: row.quantity * row.average_price,
      net_usd: row.quantity * (row.current_price - row.average_price),
      return_percent: ((row.current_price - row.average_price) / row.average_price) * 100,
      weight_percent: 100 / record.holdings.length,
    })),
    by_market: record.by_market, by_sector: record.by_sector, by_broker: record.by_holding_broker,
  };
}

const DAY_MS = 86_400_000;

/** Weekday dates from `from` on, `count` of them. */
export function weekdays(from, count) {
  const dates = [];
  for (let time = Date.parse(`${from}T00:00:00Z`); dates.length < count; time += DAY_MS) {
    const day = new Date(time).getUTCDay();
    if (day !== 0 && day !== 6) dates.push(new Date(time).toISOString().slice(0, 10));
  }
  return dates;
}

/** A deterministic wandering series over the dates. */
export function series(dates, seed, drift = 0.02) {
  let value = 0;
  let state = seed;
  return dates.map((date) => {
    state = (state * 1103515245 + 12345) % 2147483648;
    value += (state / 2147483648 - 0.5) * 1.1 + drift;
    return { date, value_percent: Math.round(value * 100) / 100 };
  });
}

export function transaction(id, tradedAt, extra = {}) {
  return {
    id, broker: 'Broker 0', market: 'US', code: 'AAPL', transaction_type: 'BUY', quantity: 10, price: 187.5,
    commission: 1, currency: 'USD', sector: '', sub_sector: '', traded_at: tradedAt, reason: '', ...extra,
  };
}

/**
 * The scripted host's answers for a signed-in account. `performance(args)` answers the range
 * computation; `transactions` the list; the history says "ready".
 */
export function workspaceCommands({ holdingCount = 3, transactions = [], performance = () => ({ account: [], spx: [] }), store = {} } = {}) {
  const record = portfolio(holdingCount);
  store.session ??= SESSION;
  return {
    load_session: () => store.session ?? null,
    save_session: ({ session }) => { store.session = session; return null; },
    clear_session: () => { store.session = undefined; return null; },
    logout_remote: () => null,
    get_portfolio: () => record,
    get_currencies: () => CURRENCIES,
    get_languages: () => LANGUAGES,
    get_brokerages: () => [{ id: 'b1', name: 'Broker 0' }],
    get_gics_classifications: () => [],
    get_transactions: () => transactions,
    get_performance_history: () => ({
      revision: 2,
      snapshots: [{ revision: 1, date: '2024-01-02', payload: { holdings: [], cash_balances: [] } }],
      benchmark: [{ date: '2024-01-02', value: 4700 }],
      status: transactions.length > 0 ? 'ready' : 'no_transactions',
    }),
    calculate_performance_history: (args) => performance(args),
    analyze_holdings: () => summary(record),
    fetch_stock_quote: ({ symbol }) => {
      const row = record.holdings.find((item) => item.code === symbol);
      return { price: row ? row.current_price : 100, previous_close: row ? row.current_price : 100 };
    },
    save_portfolio: () => record,
  };
}
