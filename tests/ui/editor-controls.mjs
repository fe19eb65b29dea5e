// How the tests reach the controls that open the editors in the workspace.
export const controls = {
  workspaceReady: '#dev-add-holding',
  addHoldingId: 'dev-add-holding',
  addHolding: (page) => page.click('#dev-add-holding'),
  editHolding: (page) => page.click('#dev-edit-holding'),
  addBalance: (page) => page.click('#dev-add-balance'),
  editBalance: (page) => page.click('#dev-edit-balance'),
  addCustomBrokerage: (page) => page.click('#dev-add-brokerage'),
  showTransactions: async () => undefined,
  addTransaction: (page) => page.click('#transaction-add'),
};
