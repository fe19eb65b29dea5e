// What the holding, balance and custom brokerage dialogs do with what they read: lay it over
// the record of its id (or add it), refuse duplicates, and save through the editors' save.
// Every step checks that the session that opened the dialog is still the current one.

import { renderWorkspace } from '../app';
import { hasSession, type App } from '../state';
import { nameCollator } from '../i18n/collate';
import { locale } from '../i18n/locale';
import { text } from '../i18n/text';
import type { CashBalance, Holding } from '../records';
import { saveEditor } from '../save/save-lane';
import { isDuplicateBalance, isDuplicateHolding, type BalanceFields, type HoldingFields } from './record-rules';

function failWith(app: App, key: string): never {
  throw new Error(text(key, app.state.language));
}

function portfolioOf(app: App, token: string) {
  const portfolio = app.state.portfolio;
  if (!hasSession(app.state, token) || !portfolio) failWith(app, 'sessionChanged');
  return portfolio;
}

/** Puts `record` in place of the row with its id, or at the end. */
function replaceOrAppend<T extends { id?: string | null }>(rows: T[], record: T): void {
  const index = rows.findIndex((row) => row.id === record.id);
  if (index >= 0) rows[index] = record;
  else rows.push(record);
}

export async function saveHolding(app: App, token: string, fields: HoldingFields): Promise<void> {
  const portfolio = portfolioOf(app, token);
  // Fields the form does not read (market value, day change) stay as the list has them now.
  const base: Partial<Holding> = portfolio.holdings.find((holding) => holding.id === fields.id) ?? {};
  const holding: Holding = { ...base, ...fields };
  if (isDuplicateHolding(portfolio.holdings, holding)) failWith(app, 'duplicateHolding');
  replaceOrAppend(portfolioOf(app, token).holdings, holding);
  await saveEditor(app, token, [fields.id]);
}

export async function deleteHoldingById(app: App, token: string, id: string): Promise<void> {
  const portfolio = portfolioOf(app, token);
  portfolio.holdings = portfolio.holdings.filter((holding) => holding.id !== id);
  await saveEditor(app, token);
}

export async function saveBalance(app: App, token: string, fields: BalanceFields): Promise<void> {
  const portfolio = portfolioOf(app, token);
  const base: Partial<CashBalance> = portfolio.cash_balances.find((balance) => balance.id === fields.id) ?? {};
  const balance: CashBalance = { ...base, ...fields, cash_usd: fields.original_cash * fields.fx_to_usd };
  if (isDuplicateBalance(portfolio.cash_balances, balance)) failWith(app, 'duplicateCash');
  replaceOrAppend(portfolioOf(app, token).cash_balances, balance);
  await saveEditor(app, token, [fields.id]);
}

export async function deleteBalanceById(app: App, token: string, id: string): Promise<void> {
  const portfolio = portfolioOf(app, token);
  portfolio.cash_balances = portfolio.cash_balances.filter((balance) => balance.id !== id);
  await saveEditor(app, token);
}

/** Creates a brokerage at the service and offers it in every broker select from now on. */
export async function createBrokerage(app: App, token: string, name: string): Promise<void> {
  const { state } = app;
  if (!hasSession(state, token)) failWith(app, 'sessionChanged');
  const created = await app.bridge.invoke('create_brokerage', { token, name });
  if (!hasSession(state, token)) failWith(app, 'sessionChanged');
  if (!state.brokerages.some((option) => option.id === created.id)) {
    const collator = nameCollator(locale(state));
    state.brokerages = [...state.brokerages, created].sort((a, b) => collator.compare(a.name, b.name));
  }
  state.status = `${text('added', state.language)} ${created.name}`;
  renderWorkspace(app);
}
