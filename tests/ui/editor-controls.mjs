// How the tests reach the controls that open the editors in the workspace: the toolbar's add
// buttons and the row buttons of the grids, each on its tab.
const tab = async (page, name) => {
  await page.click(`[data-tab=${name}]`);
  await page.waitForSelector(`[data-tab=${name}][aria-selected=true]`);
};
const rowButton = (grid, id, kind) => `.data-grid-${grid} .grid-row[data-row-id="${id}"] .grid-action-${kind}`;

export const controls = {
  workspaceReady: '#add-row',
  addHoldingId: 'add-row',
  addHolding: async (page) => {
    await tab(page, 'holdings');
    await page.click('#add-row');
  },
  editHolding: async (page, id) => {
    await tab(page, 'holdings');
    await page.click(rowButton('holdings', id, 'edit'));
  },
  addBalance: async (page) => {
    await tab(page, 'balances');
    await page.click('#add-row');
  },
  editBalance: async (page, id) => {
    await tab(page, 'balances');
    await page.click(rowButton('balances', id, 'edit'));
  },
  deleteHolding: async (page, id) => {
    await tab(page, 'holdings');
    await page.click(rowButton('holdings', id, 'delete'));
  },
  holdingRowIds: (page) =>
    page.$$eval('.data-grid-holdings .grid-row[data-row-id]', (rows) => rows.map((row) => row.dataset.rowId)),
  refreshPrices: async (page) => {
    await tab(page, 'holdings');
    await page.click('#refresh-prices');
  },
  addCustomBrokerage: (page) => page.click('#custom-brokerage'),
  showTransactions: (page) => tab(page, 'transactions'),
  addTransaction: (page) => page.click('#transaction-add'),
};
