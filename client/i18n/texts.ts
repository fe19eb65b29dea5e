// Interface text table: one column per interface language. Every column
// holds the same keys in the same order as the US English column. The count
// texts (positionsCount, cashAccountsCount, transactionRecords) are shown after
// a number and a space, so they carry the language's counter word where needed.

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
  | 'invalidQuote'
  | 'moneyInIndex'
  | 'moneyGapMore'
  | 'moneyGapLess'
  | 'moneyGapTie'
  | 'moneyGapUnknown'
  | 'moneyTwin'
  | 'valueNow'
  | 'timeWeightedReturn'
  | 'moneyWeightedPerYear'
  | 'moneyWeightedForPeriod'
  | 'pmeRatio'
  | 'directAlphaPerYear'
  | 'directAlphaForPeriod'
  | 'moneyFootnote'
  | 'twinNegative'
  | 'moneyComparisonFailed'
  | 'trendScale'
  | 'trendScalePercent'
  | 'trendScaleMoney'
  | 'netInvested';

type TextColumn = Readonly<Record<TextKey, string>>;

const EN_US: TextColumn = {
  holdings: 'Holdings',
  balances: 'Balances',
  transactions: 'Transactions',
  trendAnalysis: 'Performance Trend',
  myAccount: 'My Account',
  range_1m: '1M',
  range_3m: '3M',
  range_ytd: 'YTD',
  range_1y: '1Y',
  range_all: 'All',
  retry: 'Retry',
  saving: 'Saving…',
  marketValue: 'Market Value',
  boughtCost: 'Cost Basis',
  net: 'Unrealized P/L',
  'return': 'Return',
  brokerage: 'Brokerage',
  market: 'Market',
  sector: 'Sector',
  industry: 'Industry',
  ticker: 'Ticker',
  avgCost: 'Avg. Cost',
  position: 'Position',
  lastPrice: 'Last Price',
  costReturn: 'Return vs. Avg. Cost',
  dayChange: 'Daily Change %',
  holdingView: 'View',
  separateAccounts: 'Separate Accounts',
  combinedAccounts: 'Combined Accounts',
  portfolioWeight: 'Portfolio Weight',
  unrealizedPL: 'Unrealized P/L',
  costBasis: 'Cost Basis',
  total: 'Total',
  bySector: 'Sector Allocation',
  byMarket: 'Market Allocation',
  brokerRatio: 'Holdings by Brokerage',
  cashByAccount: 'Cash Allocation by Brokerage',
  holdingVsCash: 'Portfolio Composition',
  assetByBroker: 'Total Assets by Brokerage',
  investments: 'Investments',
  cash: 'Cash',
  cashBalance: 'Cash Balance',
  totalAsset: 'Total Portfolio Value',
  marketCash: 'Invested Assets %',
  broker: 'Broker',
  originalCash: 'Original Cash',
  currency: 'Currency',
  marketAsset: 'Market / Asset',
  cashBalanceNative: 'Cash Balance (Native)',
  cashValue: 'Cash Value',
  holdingsValue: 'Holdings Value',
  investedWeight: 'Invested %',
  accountValue: 'Total Account Value',
  signOut: 'Sign Out',
  reportingCurrency: 'Reporting currency',
  language: 'Language',
  addAssetRecord: 'Add Asset Record',
  addBrokerage: 'Add Brokerage',
  brokerageName: 'Brokerage name',
  add: 'Add',
  cancel: 'Cancel',
  privateBrokerageHint: 'Custom brokerages are visible only to your account.',
  brokerageNameRequired: 'Brokerage name must contain at least 2 characters.',
  addTransaction: 'Add Transaction',
  transactionRecords: 'transactions',
  account: 'Account',
  transactionType: 'Type',
  buy: 'Buy',
  sell: 'Sell',
  quantity: 'Quantity',
  tradePrice: 'Buy/Sell Price',
  commission: 'Commission',
  tradeTime: 'Time',
  tradeReason: 'Buy/Sell Reason',
  transactionValidation: 'Enter an account, ticker, valid quantity and price.',
  marketClosedWeekend: 'The selected date is a weekend; the market is closed.',
  performanceNeedsTransactions: 'Import or add transactions to calculate account performance. Current holdings are only a snapshot and cannot reconstruct historical returns.',
  performanceNeedsHistory: 'Transactions are available, but there are not enough portfolio snapshots to calculate performance yet.',
  loading: 'Loading portfolio…',
  empty: 'No data',
  save: 'Save',
  edit: 'Edit',
  'delete': 'Delete',
  saved: 'Saved',
  refreshPrices: 'Refresh Prices',
  addPosition: 'Add Position',
  addCashAccount: 'Add Cash Account',
  customBrokerage: 'Custom Brokerage',
  hideStatistics: 'Hide Statistics',
  showStatistics: 'Show Statistics',
  positionsCount: 'positions',
  cashAccountsCount: 'cash accounts',
  refreshing: 'Refreshing',
  deleteConfirm: 'Delete this record?',
  added: 'Added',
  refreshFailed: 'prices could not be refreshed.',
  sessionChanged: 'Your session changed. Please reopen the editor.',
  duplicateHolding: 'The same market, ticker and brokerage can only be added once.',
  duplicateCash: 'Each brokerage and currency combination can only be added once.',
  requiredFields: 'Brokerage, market, ticker and currency are required.',
  positiveQuantity: 'Quantity must be greater than zero.',
  validNumber: 'Enter a finite, non-negative number.',
  noCashPair: 'No unused cash account combination is available. Add a brokerage first.',
  invalidQuote: 'The market service returned an invalid price.',
  moneyInIndex: 'Your money in the S&P 500',
  moneyGapMore: 'You have {amount} more than if every deposit had gone into the S&P 500.',
  moneyGapLess: 'You have {amount} less than if every deposit had gone into the S&P 500.',
  moneyGapTie: 'You have exactly as much as if every deposit had gone into the S&P 500.',
  moneyGapUnknown: 'There is not enough data to compare your money with the S&P 500 for this range.',
  moneyTwin: 'S&P 500 with your money',
  valueNow: 'Value now',
  timeWeightedReturn: 'Time-weighted return',
  moneyWeightedPerYear: 'Money-weighted return (per year)',
  moneyWeightedForPeriod: 'Money-weighted return (for the period)',
  pmeRatio: 'PME ratio',
  directAlphaPerYear: 'Direct alpha (per year)',
  directAlphaForPeriod: 'Direct alpha (for the period)',
  moneyFootnote: 'The S&P 500 figures are its price return without dividends; no fees are assumed.',
  twinNegative: 'The S&P 500 side is below zero: an index fund could not have paid for these withdrawals.',
  moneyComparisonFailed: 'The comparison with the S&P 500 could not be calculated.',
  trendScale: 'Chart values',
  trendScalePercent: 'Return',
  trendScaleMoney: 'Value',
  netInvested: 'Net money put in',
};

const ZH_CN: TextColumn = {
  holdings: '持仓',
  balances: '余额',
  transactions: '交易明细',
  trendAnalysis: '走势分析',
  myAccount: '我的账户',
  range_1m: '近1月',
  range_3m: '近3月',
  range_ytd: '今年',
  range_1y: '近一年',
  range_all: '至今',
  retry: '重试',
  saving: '保存中…',
  marketValue: '市值',
  boughtCost: '持仓成本',
  net: '浮动盈亏',
  'return': '收益率',
  brokerage: '券商',
  market: '市场',
  sector: '行业',
  industry: '细分行业',
  ticker: '代码',
  avgCost: '平均成本',
  position: '仓位',
  lastPrice: '最新价',
  costReturn: '成本收益率',
  dayChange: '当日涨跌幅',
  holdingView: '视图',
  separateAccounts: '分账户',
  combinedAccounts: '合并账户',
  portfolioWeight: '持仓占比',
  unrealizedPL: '浮动盈亏',
  costBasis: '持仓成本',
  total: '合计',
  bySector: '行业分布',
  byMarket: '市场分布',
  brokerRatio: '券商持仓分布',
  cashByAccount: '券商现金分布',
  holdingVsCash: '投资组合构成',
  assetByBroker: '券商总资产',
  investments: '投资',
  cash: '现金',
  cashBalance: '现金余额',
  totalAsset: '总资产',
  marketCash: '投资资产占比',
  broker: '券商',
  originalCash: '原币现金',
  currency: '币种',
  marketAsset: '市场 / 资产',
  cashBalanceNative: '现金余额（原币）',
  cashValue: '现金价值',
  holdingsValue: '持仓市值',
  investedWeight: '投资占比',
  accountValue: '账户总值',
  signOut: '退出登录',
  reportingCurrency: '计价货币',
  language: '语言',
  addAssetRecord: '添加资产记录',
  addBrokerage: '添加券商',
  brokerageName: '券商名称',
  add: '添加',
  cancel: '取消',
  privateBrokerageHint: '自定义券商仅对您的账户可见。',
  brokerageNameRequired: '券商名称至少需要 2 个字符。',
  addTransaction: '添加交易',
  transactionRecords: '条交易记录',
  account: '账户',
  transactionType: '类型',
  buy: '买入',
  sell: '卖出',
  quantity: '数量',
  tradePrice: '成交价',
  commission: '手续费',
  tradeTime: '交易时间',
  tradeReason: '交易理由',
  transactionValidation: '请输入账户、代码以及有效的数量和价格。',
  marketClosedWeekend: '所选日期是周末，当天不开盘。',
  performanceNeedsTransactions: '请导入或添加交易记录以计算账户收益。当前持仓仅为快照，无法还原历史收益。',
  performanceNeedsHistory: '已有交易记录，但投资组合快照尚不足以计算收益。',
  loading: '正在加载投资组合…',
  empty: '暂无数据',
  save: '保存',
  edit: '编辑',
  'delete': '删除',
  saved: '已保存',
  refreshPrices: '刷新价格',
  addPosition: '添加持仓',
  addCashAccount: '添加现金账户',
  customBrokerage: '自定义券商',
  hideStatistics: '隐藏统计',
  showStatistics: '显示统计',
  positionsCount: '条持仓',
  cashAccountsCount: '个现金账户',
  refreshing: '正在刷新',
  deleteConfirm: '确定删除这条记录吗？',
  added: '已添加',
  refreshFailed: '个价格未能刷新。',
  sessionChanged: '账户已切换，请重新打开编辑窗口。',
  duplicateHolding: '同一市场、代码和券商的组合只能添加一次。',
  duplicateCash: '每个券商与币种的组合只能添加一次。',
  requiredFields: '券商、市场、代码和币种为必填项。',
  positiveQuantity: '数量必须大于零。',
  validNumber: '请输入有限的非负数。',
  noCashPair: '没有未使用的现金账户组合，请先添加券商。',
  invalidQuote: '行情服务返回的价格无效。',
  moneyInIndex: '资金对比：标普500',
  moneyGapMore: '与把每笔投入都买入标普500相比，您多了{amount}。',
  moneyGapLess: '与把每笔投入都买入标普500相比，您少了{amount}。',
  moneyGapTie: '您的资金与把每笔投入都买入标普500时一样多。',
  moneyGapUnknown: '此区间的数据不足，无法与标普500比较。',
  moneyTwin: '同样资金投入标普500',
  valueNow: '当前价值',
  timeWeightedReturn: '时间加权收益率',
  moneyWeightedPerYear: '资金加权收益率（年化）',
  moneyWeightedForPeriod: '资金加权收益率（整个区间）',
  pmeRatio: 'PME 比率',
  directAlphaPerYear: '直接阿尔法（年化）',
  directAlphaForPeriod: '直接阿尔法（整个区间）',
  moneyFootnote: '标普500按价格收益计算，不含股息；未计入任何费用。',
  twinNegative: '标普500一侧的价值低于零：指数基金无法支付这些取款。',
  moneyComparisonFailed: '无法计算与标普500的比较。',
  trendScale: '图表数值',
  trendScalePercent: '收益率',
  trendScaleMoney: '金额',
  netInvested: '净投入',
};

// Traditional script with Taiwan wording (帳戶, 儲存, 新增, 幣別 ...).
const ZH_TW: TextColumn = {
  holdings: '持倉',
  balances: '餘額',
  transactions: '交易明細',
  trendAnalysis: '走勢分析',
  myAccount: '我的帳戶',
  range_1m: '近1月',
  range_3m: '近3月',
  range_ytd: '今年',
  range_1y: '近一年',
  range_all: '至今',
  retry: '重試',
  saving: '儲存中…',
  marketValue: '市值',
  boughtCost: '持倉成本',
  net: '未實現損益',
  'return': '報酬率',
  brokerage: '券商',
  market: '市場',
  sector: '產業',
  industry: '細分產業',
  ticker: '代號',
  avgCost: '平均成本',
  position: '部位',
  lastPrice: '最新價',
  costReturn: '成本報酬率',
  dayChange: '當日漲跌幅',
  holdingView: '檢視',
  separateAccounts: '分帳戶',
  combinedAccounts: '合併帳戶',
  portfolioWeight: '持倉佔比',
  unrealizedPL: '未實現損益',
  costBasis: '持倉成本',
  total: '合計',
  bySector: '產業分布',
  byMarket: '市場分布',
  brokerRatio: '券商持倉分布',
  cashByAccount: '券商現金分布',
  holdingVsCash: '投資組合構成',
  assetByBroker: '券商總資產',
  investments: '投資',
  cash: '現金',
  cashBalance: '現金餘額',
  totalAsset: '總資產',
  marketCash: '投資資產佔比',
  broker: '券商',
  originalCash: '原幣現金',
  currency: '幣別',
  marketAsset: '市場 / 資產',
  cashBalanceNative: '現金餘額（原幣）',
  cashValue: '現金價值',
  holdingsValue: '持倉市值',
  investedWeight: '投資佔比',
  accountValue: '帳戶總值',
  signOut: '登出',
  reportingCurrency: '計價幣別',
  language: '語言',
  addAssetRecord: '新增資產記錄',
  addBrokerage: '新增券商',
  brokerageName: '券商名稱',
  add: '新增',
  cancel: '取消',
  privateBrokerageHint: '自訂券商僅對您的帳戶可見。',
  brokerageNameRequired: '券商名稱至少需要 2 個字元。',
  addTransaction: '新增交易',
  transactionRecords: '筆交易記錄',
  account: '帳戶',
  transactionType: '類型',
  buy: '買入',
  sell: '賣出',
  quantity: '數量',
  tradePrice: '成交價',
  commission: '手續費',
  tradeTime: '交易時間',
  tradeReason: '交易理由',
  transactionValidation: '請輸入帳戶、代號以及有效的數量和價格。',
  marketClosedWeekend: '所選日期是週末，當天不開盤。',
  performanceNeedsTransactions: '請匯入或新增交易記錄以計算帳戶績效。目前持倉僅為快照，無法還原歷史報酬。',
  performanceNeedsHistory: '已有交易記錄，但投資組合快照尚不足以計算績效。',
  loading: '正在載入投資組合…',
  empty: '暫無資料',
  save: '儲存',
  edit: '編輯',
  'delete': '刪除',
  saved: '已儲存',
  refreshPrices: '更新價格',
  addPosition: '新增持倉',
  addCashAccount: '新增現金帳戶',
  customBrokerage: '自訂券商',
  hideStatistics: '隱藏統計',
  showStatistics: '顯示統計',
  positionsCount: '筆持倉',
  cashAccountsCount: '個現金帳戶',
  refreshing: '正在更新',
  deleteConfirm: '確定刪除這筆記錄嗎？',
  added: '已新增',
  refreshFailed: '個價格未能更新。',
  sessionChanged: '帳戶已切換，請重新開啟編輯視窗。',
  duplicateHolding: '同一市場、代號與券商的組合只能新增一次。',
  duplicateCash: '每個券商與幣別的組合只能新增一次。',
  requiredFields: '券商、市場、代號和幣別為必填欄位。',
  positiveQuantity: '數量必須大於零。',
  validNumber: '請輸入有限的非負數。',
  noCashPair: '沒有未使用的現金帳戶組合，請先新增券商。',
  invalidQuote: '行情服務傳回的價格無效。',
  moneyInIndex: '資金對比：標普500',
  moneyGapMore: '與把每筆投入都買入標普500相比，您多了{amount}。',
  moneyGapLess: '與把每筆投入都買入標普500相比，您少了{amount}。',
  moneyGapTie: '您的資金與把每筆投入都買入標普500時一樣多。',
  moneyGapUnknown: '此區間的資料不足，無法與標普500比較。',
  moneyTwin: '同樣資金投入標普500',
  valueNow: '目前價值',
  timeWeightedReturn: '時間加權報酬率',
  moneyWeightedPerYear: '資金加權報酬率（年化）',
  moneyWeightedForPeriod: '資金加權報酬率（整個區間）',
  pmeRatio: 'PME 比率',
  directAlphaPerYear: '直接阿爾法（年化）',
  directAlphaForPeriod: '直接阿爾法（整個區間）',
  moneyFootnote: '標普500按價格報酬計算，不含股息；未計入任何費用。',
  twinNegative: '標普500一側的價值低於零：指數基金無法支付這些提款。',
  moneyComparisonFailed: '無法計算與標普500的比較。',
  trendScale: '圖表數值',
  trendScalePercent: '報酬率',
  trendScaleMoney: '金額',
  netInvested: '淨投入',
};

const JA_JP: TextColumn = {
  holdings: '保有銘柄',
  balances: '残高',
  transactions: '取引明細',
  trendAnalysis: 'パフォーマンス推移',
  myAccount: 'マイ口座',
  range_1m: '1か月',
  range_3m: '3か月',
  range_ytd: '年初来',
  range_1y: '1年',
  range_all: '全期間',
  retry: '再試行',
  saving: '保存中…',
  marketValue: '時価評価額',
  boughtCost: '取得原価',
  net: '評価損益',
  'return': 'リターン',
  brokerage: '証券会社',
  market: '市場',
  sector: 'セクター',
  industry: '業種',
  ticker: '銘柄コード',
  avgCost: '平均取得単価',
  position: 'ポジション',
  lastPrice: '現在値',
  costReturn: '取得単価比リターン',
  dayChange: '前日比（%）',
  holdingView: '表示',
  separateAccounts: '口座別',
  combinedAccounts: '口座合算',
  portfolioWeight: '構成比率',
  unrealizedPL: '評価損益',
  costBasis: '取得原価',
  total: '合計',
  bySector: 'セクター別配分',
  byMarket: '市場別配分',
  brokerRatio: '証券会社別保有銘柄',
  cashByAccount: '証券会社別現金配分',
  holdingVsCash: 'ポートフォリオ構成',
  assetByBroker: '証券会社別総資産',
  investments: '投資',
  cash: '現金',
  cashBalance: '現金残高',
  totalAsset: '総資産',
  marketCash: '投資資産比率',
  broker: '証券会社',
  originalCash: '現地通貨建て現金',
  currency: '通貨',
  marketAsset: '市場 / 資産',
  cashBalanceNative: '現金残高（現地通貨）',
  cashValue: '現金評価額',
  holdingsValue: '保有銘柄評価額',
  investedWeight: '投資比率',
  accountValue: '口座評価総額',
  signOut: 'ログアウト',
  reportingCurrency: '表示通貨',
  language: '言語',
  addAssetRecord: '資産記録を追加',
  addBrokerage: '証券会社を追加',
  brokerageName: '証券会社名',
  add: '追加',
  cancel: 'キャンセル',
  privateBrokerageHint: 'カスタム証券会社はご自身の口座にのみ表示されます。',
  brokerageNameRequired: '証券会社名は2文字以上で入力してください。',
  addTransaction: '取引を追加',
  transactionRecords: '件の取引',
  account: '口座',
  transactionType: '種別',
  buy: '買付',
  sell: '売却',
  quantity: '数量',
  tradePrice: '約定単価',
  commission: '手数料',
  tradeTime: '約定日時',
  tradeReason: '売買理由',
  transactionValidation: '口座、銘柄コード、有効な数量と価格を入力してください。',
  marketClosedWeekend: '選択した日は週末のため、市場は休場です。',
  performanceNeedsTransactions: '口座のパフォーマンスを計算するには、取引を取り込むか追加してください。現在の保有銘柄はスナップショットにすぎず、過去のリターンを再現できません。',
  performanceNeedsHistory: '取引はありますが、パフォーマンスを計算できるだけのポートフォリオのスナップショットがまだありません。',
  loading: 'ポートフォリオを読み込み中…',
  empty: 'データなし',
  save: '保存',
  edit: '編集',
  'delete': '削除',
  saved: '保存済み',
  refreshPrices: '価格を更新',
  addPosition: '保有銘柄を追加',
  addCashAccount: '現金口座を追加',
  customBrokerage: 'カスタム証券会社',
  hideStatistics: '統計を隠す',
  showStatistics: '統計を表示',
  positionsCount: '保有銘柄',
  cashAccountsCount: '現金口座',
  refreshing: '更新中',
  deleteConfirm: 'このレコードを削除しますか？',
  added: '追加済み',
  refreshFailed: '件の価格を更新できませんでした。',
  sessionChanged: 'アカウントが切り替わりました。編集画面を開き直してください。',
  duplicateHolding: '同じ市場・銘柄コード・証券会社の組み合わせは一度しか追加できません。',
  duplicateCash: '証券会社と通貨の組み合わせはそれぞれ一度しか追加できません。',
  requiredFields: '証券会社、市場、銘柄コード、通貨は必須です。',
  positiveQuantity: '数量は0より大きい値にしてください。',
  validNumber: '0以上の有限の数値を入力してください。',
  noCashPair: '未使用の現金口座の組み合わせがありません。先に証券会社を追加してください。',
  invalidQuote: '価格サービスが無効な価格を返しました。',
  moneyInIndex: '資金比較：S&P 500',
  moneyGapMore: 'すべての入金をS&P 500に投資した場合より{amount}多くなっています。',
  moneyGapLess: 'すべての入金をS&P 500に投資した場合より{amount}少なくなっています。',
  moneyGapTie: 'すべての入金をS&P 500に投資した場合とちょうど同じ金額です。',
  moneyGapUnknown: 'この期間はデータが不足しているため、S&P 500と比較できません。',
  moneyTwin: '同じ資金でS&P 500',
  valueNow: '現在の評価額',
  timeWeightedReturn: '時間加重収益率',
  moneyWeightedPerYear: '金額加重収益率（年率）',
  moneyWeightedForPeriod: '金額加重収益率（期間）',
  pmeRatio: 'PME比率',
  directAlphaPerYear: 'ダイレクト・アルファ（年率）',
  directAlphaForPeriod: 'ダイレクト・アルファ（期間）',
  moneyFootnote: 'S&P 500は配当を含まない価格リターンです。手数料は考慮していません。',
  twinNegative: 'S&P 500側の評価額がマイナスです。インデックスファンドではこれらの出金を賄えなかったことになります。',
  moneyComparisonFailed: 'S&P 500との比較を計算できませんでした。',
  trendScale: 'グラフの表示',
  trendScalePercent: '収益率',
  trendScaleMoney: '評価額',
  netInvested: '正味投入額',
};

const KO_KR: TextColumn = {
  holdings: '보유 종목',
  balances: '잔액',
  transactions: '거래 내역',
  trendAnalysis: '수익률 추이',
  myAccount: '내 계좌',
  range_1m: '1개월',
  range_3m: '3개월',
  range_ytd: '연초 이후',
  range_1y: '1년',
  range_all: '전체',
  retry: '다시 시도',
  saving: '저장 중…',
  marketValue: '평가금액',
  boughtCost: '매입 원가',
  net: '평가손익',
  'return': '수익률',
  brokerage: '증권사',
  market: '시장',
  sector: '섹터',
  industry: '업종',
  ticker: '종목코드',
  avgCost: '평균 단가',
  position: '포지션',
  lastPrice: '현재가',
  costReturn: '평균 단가 대비 수익률',
  dayChange: '일간 등락률',
  holdingView: '보기',
  separateAccounts: '계좌별',
  combinedAccounts: '계좌 합산',
  portfolioWeight: '포트폴리오 비중',
  unrealizedPL: '평가손익',
  costBasis: '매입 원가',
  total: '합계',
  bySector: '섹터별 비중',
  byMarket: '시장별 비중',
  brokerRatio: '증권사별 보유 종목',
  cashByAccount: '증권사별 현금 배분',
  holdingVsCash: '포트폴리오 구성',
  assetByBroker: '증권사별 총자산',
  investments: '투자',
  cash: '현금',
  cashBalance: '현금 잔액',
  totalAsset: '총자산',
  marketCash: '투자 자산 비중',
  broker: '증권사',
  originalCash: '원통화 현금',
  currency: '통화',
  marketAsset: '시장 / 자산',
  cashBalanceNative: '현금 잔액(원통화)',
  cashValue: '현금 평가액',
  holdingsValue: '보유 종목 평가액',
  investedWeight: '투자 비중',
  accountValue: '계좌 총액',
  signOut: '로그아웃',
  reportingCurrency: '표시 통화',
  language: '언어',
  addAssetRecord: '자산 기록 추가',
  addBrokerage: '증권사 추가',
  brokerageName: '증권사 이름',
  add: '추가',
  cancel: '취소',
  privateBrokerageHint: '사용자 지정 증권사는 내 계좌에만 표시됩니다.',
  brokerageNameRequired: '증권사 이름은 2자 이상이어야 합니다.',
  addTransaction: '거래 추가',
  transactionRecords: '건의 거래',
  account: '계좌',
  transactionType: '유형',
  buy: '매수',
  sell: '매도',
  quantity: '수량',
  tradePrice: '체결가',
  commission: '수수료',
  tradeTime: '거래 일시',
  tradeReason: '매매 사유',
  transactionValidation: '계좌, 종목코드, 유효한 수량과 가격을 입력해 주세요.',
  marketClosedWeekend: '선택한 날짜는 주말이므로 시장이 열리지 않습니다.',
  performanceNeedsTransactions: '계좌 수익률을 계산하려면 거래를 가져오거나 추가해 주세요. 현재 보유 종목은 스냅숏일 뿐이므로 과거 수익률을 재구성할 수 없습니다.',
  performanceNeedsHistory: '거래 내역은 있지만 아직 수익률을 계산할 만큼 포트폴리오 스냅숏이 충분하지 않습니다.',
  loading: '포트폴리오 로딩 중…',
  empty: '데이터 없음',
  save: '저장',
  edit: '편집',
  'delete': '삭제',
  saved: '저장됨',
  refreshPrices: '가격 새로고침',
  addPosition: '보유 종목 추가',
  addCashAccount: '현금 계좌 추가',
  customBrokerage: '사용자 지정 증권사',
  hideStatistics: '통계 숨기기',
  showStatistics: '통계 보기',
  positionsCount: '보유 종목',
  cashAccountsCount: '현금 계좌',
  refreshing: '새로고침 중',
  deleteConfirm: '이 기록을 삭제할까요?',
  added: '추가됨',
  refreshFailed: '건의 가격을 새로고침하지 못했습니다.',
  sessionChanged: '계정이 변경되었습니다. 편집 창을 다시 열어 주세요.',
  duplicateHolding: '동일한 시장, 종목코드, 증권사 조합은 한 번만 추가할 수 있습니다.',
  duplicateCash: '증권사와 통화 조합은 각각 한 번만 추가할 수 있습니다.',
  requiredFields: '증권사, 시장, 종목코드, 통화는 필수 항목입니다.',
  positiveQuantity: '수량은 0보다 커야 합니다.',
  validNumber: '0 이상의 유한한 숫자를 입력해 주세요.',
  noCashPair: '사용 가능한 현금 계좌 조합이 없습니다. 먼저 증권사를 추가해 주세요.',
  invalidQuote: '시세 서비스에서 잘못된 가격을 반환했습니다.',
  moneyInIndex: '자금 비교: S&P 500',
  moneyGapMore: '모든 입금액을 S&P 500에 투자했을 때보다 {amount} 더 많습니다.',
  moneyGapLess: '모든 입금액을 S&P 500에 투자했을 때보다 {amount} 적습니다.',
  moneyGapTie: '모든 입금액을 S&P 500에 투자했을 때와 정확히 같은 금액입니다.',
  moneyGapUnknown: '이 기간에는 데이터가 부족하여 S&P 500과 비교할 수 없습니다.',
  moneyTwin: '같은 돈으로 S&P 500',
  valueNow: '현재 가치',
  timeWeightedReturn: '시간가중수익률',
  moneyWeightedPerYear: '금액가중수익률(연율)',
  moneyWeightedForPeriod: '금액가중수익률(기간 전체)',
  pmeRatio: 'PME 비율',
  directAlphaPerYear: '직접 알파(연율)',
  directAlphaForPeriod: '직접 알파(기간 전체)',
  moneyFootnote: 'S&P 500은 배당을 제외한 가격 수익률이며, 수수료는 반영하지 않았습니다.',
  twinNegative: 'S&P 500 쪽 평가액이 0 미만입니다. 인덱스 펀드로는 이 출금액을 지급할 수 없었을 것입니다.',
  moneyComparisonFailed: 'S&P 500과의 비교를 계산하지 못했습니다.',
  trendScale: '차트 표시',
  trendScalePercent: '수익률',
  trendScaleMoney: '평가액',
  netInvested: '순투입액',
};

export const TEXTS: Readonly<Record<TextLanguage, TextColumn>> = {
  'zh-CN': ZH_CN,
  'zh-TW': ZH_TW,
  'ja-JP': JA_JP,
  'ko-KR': KO_KR,
  'en-US': EN_US,
  // British and European English share the US English texts; they differ
  // only in the formatting locale.
  'en-GB': EN_US,
  'en-EU': EN_US,
};
