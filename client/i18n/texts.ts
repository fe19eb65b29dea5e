// Interface text table: one column per interface language, every column
// holding the same keys in the same order.

export const TEXT_LANGUAGES = ['zh-CN', 'zh-TW', 'ja-JP', 'ko-KR', 'en-US', 'en-GB', 'en-EU'] as const;

export type TextLanguage = (typeof TEXT_LANGUAGES)[number];

export type TextKey =
  | 'holdings'
  | 'balances'
  | 'transactions'
  | 'trendAnalysis'
  | 'myAccount'
  | 'range_1m'
  | 'range_3m'
  | 'range_ytd'
  | 'range_1y'
  | 'range_all'
  | 'retry'
  | 'saving'
  | 'marketValue'
  | 'boughtCost'
  | 'net'
  | 'return'
  | 'brokerage'
  | 'market'
  | 'sector'
  | 'industry'
  | 'ticker'
  | 'avgCost'
  | 'position'
  | 'lastPrice'
  | 'costReturn'
  | 'dayChange'
  | 'holdingView'
  | 'separateAccounts'
  | 'combinedAccounts'
  | 'portfolioWeight'
  | 'unrealizedPL'
  | 'costBasis'
  | 'total'
  | 'bySector'
  | 'byMarket'
  | 'brokerRatio'
  | 'cashByAccount'
  | 'holdingVsCash'
  | 'assetByBroker'
  | 'investments'
  | 'cash'
  | 'cashBalance'
  | 'totalAsset'
  | 'marketCash'
  | 'broker'
  | 'originalCash'
  | 'currency'
  | 'marketAsset'
  | 'cashBalanceNative'
  | 'cashValue'
  | 'holdingsValue'
  | 'investedWeight'
  | 'accountValue'
  | 'signOut'
  | 'reportingCurrency'
  | 'language'
  | 'addAssetRecord'
  | 'addBrokerage'
  | 'brokerageName'
  | 'add'
  | 'cancel'
  | 'privateBrokerageHint'
  | 'brokerageNameRequired'
  | 'addTransaction'
  | 'transactionRecords'
  | 'account'
  | 'transactionType'
  | 'buy'
  | 'sell'
  | 'quantity'
  | 'tradePrice'
  | 'commission'
  | 'tradeTime'
  | 'tradeReason'
  | 'transactionValidation'
  | 'marketClosedWeekend'
  | 'performanceNeedsTransactions'
  | 'performanceNeedsHistory'
  | 'loading'
  | 'empty'
  | 'save'
  | 'edit'
  | 'delete'
  | 'saved'
  | 'refreshPrices'
  | 'addPosition'
  | 'addCashAccount'
  | 'customBrokerage'
  | 'hideStatistics'
  | 'showStatistics'
  | 'positionsCount'
  | 'cashAccountsCount'
  | 'refreshing'
  | 'deleteConfirm'
  | 'added'
  | 'refreshFailed'
  | 'sessionChanged'
  | 'duplicateHolding'
  | 'duplicateCash'
  | 'requiredFields'
  | 'positiveQuantity'
  | 'validNumber'
  | 'noCashPair'
  | 'invalidQuote';

type TextColumn = Readonly<Record<TextKey, string>>;

const EN_US: TextColumn = {
  holdings: "Holdings",
  balances: "Balances",
  transactions: "Transactions",
  trendAnalysis: "Performance Trend",
  myAccount: "My Account",
  range_1m: "1M",
  range_3m: "3M",
  range_ytd: "YTD",
  range_1y: "1Y",
  range_all: "All",
  retry: "Retry",
  saving: "Saving…",
  marketValue: "Market Value",
  boughtCost: "Cost Basis",
  net: "Unrealized P/L",
  "return": "Return",
  brokerage: "Brokerage",
  market: "Market",
  sector: "Sector",
  industry: "Industry",
  ticker: "Ticker",
  avgCost: "Avg. Cost",
  position: "Position",
  lastPrice: "Last Price",
  costReturn: "Return vs. Avg. Cost",
  dayChange: "Daily Change %",
  holdingView: "View",
  separateAccounts: "Separate Accounts",
  combinedAccounts: "Combined Accounts",
  portfolioWeight: "Portfolio Weight",
  unrealizedPL: "Unrealized P/L",
  costBasis: "Cost Basis",
  total: "Total",
  bySector: "Sector Allocation",
  byMarket: "Market Allocation",
  brokerRatio: "Holdings by Brokerage",
  cashByAccount: "Cash Allocation by Brokerage",
  holdingVsCash: "Portfolio Composition",
  assetByBroker: "Total Assets by Brokerage",
  investments: "Investments",
  cash: "Cash",
  cashBalance: "Cash Balance",
  totalAsset: "Total Portfolio Value",
  marketCash: "Invested Assets %",
  broker: "Broker",
  originalCash: "Original Cash",
  currency: "Currency",
  marketAsset: "Market / Asset",
  cashBalanceNative: "Cash Balance (Native)",
  cashValue: "Cash Value",
  holdingsValue: "Holdings Value",
  investedWeight: "Invested %",
  accountValue: "Total Account Value",
  signOut: "Sign Out",
  reportingCurrency: "Reporting currency",
  language: "Language",
  addAssetRecord: "Add Asset Record",
  addBrokerage: "Add Brokerage",
  brokerageName: "Brokerage name",
  add: "Add",
  cancel: "Cancel",
  privateBrokerageHint: "Custom brokerages are visible only to your account.",
  brokerageNameRequired: "Brokerage name must contain at least 2 characters.",
  addTransaction: "Add Transaction",
  transactionRecords: "transactions",
  account: "Account",
  transactionType: "Type",
  buy: "Buy",
  sell: "Sell",
  quantity: "Quantity",
  tradePrice: "Buy/Sell Price",
  commission: "Commission",
  tradeTime: "Time",
  tradeReason: "Buy/Sell Reason",
  transactionValidation: "Enter an account, ticker, valid quantity and price.",
  marketClosedWeekend: "The selected date is a weekend; the market is closed.",
  performanceNeedsTransactions: "Import or add transactions to calculate account performance. Current holdings are only a snapshot and cannot reconstruct historical returns.",
  performanceNeedsHistory: "Transactions are available, but there are not enough portfolio snapshots to calculate performance yet.",
  loading: "Loading portfolio…",
  empty: "No data",
  save: "Save",
  edit: "Edit",
  "delete": "Delete",
  saved: "Saved",
  refreshPrices: "Refresh Prices",
  addPosition: "Add Position",
  addCashAccount: "Add Cash Account",
  customBrokerage: "Custom Brokerage",
  hideStatistics: "Hide Statistics",
  showStatistics: "Show Statistics",
  positionsCount: "positions",
  cashAccountsCount: "cash accounts",
  refreshing: "Refreshing",
  deleteConfirm: "Delete this record?",
  added: "Added",
  refreshFailed: "prices could not be refreshed.",
  sessionChanged: "Your session changed. Please reopen the editor.",
  duplicateHolding: "The same market, ticker and brokerage can only be added once.",
  duplicateCash: "Each brokerage and currency combination can only be added once.",
  requiredFields: "Brokerage, market, ticker and currency are required.",
  positiveQuantity: "Quantity must be greater than zero.",
  validNumber: "Enter a finite, non-negative number.",
  noCashPair: "No unused cash account combination is available. Add a brokerage first.",
  invalidQuote: "The market service returned an invalid price.",
};

// Temporary: Asian columns are being translated.
const ZH_CN: TextColumn = { ...EN_US };
const ZH_TW: TextColumn = { ...EN_US };
const JA_JP: TextColumn = { ...EN_US };
const KO_KR: TextColumn = { ...EN_US };

export const TEXTS: Readonly<Record<TextLanguage, TextColumn>> = {
  'zh-CN': ZH_CN,
  'zh-TW': ZH_TW,
  'ja-JP': JA_JP,
  'ko-KR': KO_KR,
  'en-US': EN_US,
  // The British and European English columns share the US English texts;
  // they differ only in the formatting locale.
  'en-GB': EN_US,
  'en-EU': EN_US,
};
