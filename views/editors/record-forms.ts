// The rules of the holding and cash balance forms, in the order the editors apply them, and
// the duplicate rules checked before a record joins the portfolio.

import { text } from '../../client/i18n/text';
import type { CashBalance, CurrencyOption, Holding } from '../../client/records';
import { brokerKey } from '../broker-key';
import { currencyRate } from './catalogue-names';
import { numeric, value, type FieldSource } from './form-values';
import { failure, success, type Outcome } from './outcome';

export interface FormContext {
  language: string;
  currencies: readonly CurrencyOption[];
}

export interface HoldingFields {
  id: string;
  broker: string;
  market: string;
  code: string;
  currency: string;
  sector: string;
  sub_sector: string;
  average_price: number;
  quantity: number;
  current_price: number;
  fx_to_usd: number;
  note: string;
}

export interface BalanceFields {
  id: string;
  broker: string;
  currency: string;
  original_cash: number;
  fx_to_usd: number;
  note: string;
}

export function holdingFromForm(
  source: FieldSource,
  id: string,
  note: string,
  currentPrice: number,
  context: FormContext,
): Outcome<HoldingFields> {
  const code = value(source, 'code').toUpperCase();
  const broker = value(source, 'broker');
  const market = value(source, 'market').toUpperCase();
  const currency = value(source, 'currency').toUpperCase();
  const quantity = numeric(source, 'quantity', context.language);
  if (!quantity.ok) return quantity;
  if (!code || !broker || !market || !currency) return failure(text('requiredFields', context.language));
  if (!(quantity.value > 0)) return failure(text('positiveQuantity', context.language));
  const sector = value(source, 'sector');
  const subSector = value(source, 'sub_sector');
  const averagePrice = numeric(source, 'average_price', context.language);
  if (!averagePrice.ok) return averagePrice;
  return success({
    id,
    broker,
    market,
    code,
    currency,
    sector,
    sub_sector: subSector,
    average_price: averagePrice.value,
    quantity: quantity.value,
    current_price: currentPrice,
    fx_to_usd: currencyRate(context.currencies, currency),
    note,
  });
}

export function balanceFromForm(source: FieldSource, id: string, note: string, context: FormContext): Outcome<BalanceFields> {
  const currency = value(source, 'currency').toUpperCase();
  const broker = value(source, 'broker');
  if (!currency || !broker) return failure(text('requiredFields', context.language));
  const amount = numeric(source, 'original_cash', context.language);
  if (!amount.ok) return amount;
  return success({
    id,
    broker,
    currency,
    original_cash: amount.value,
    fx_to_usd: currencyRate(context.currencies, currency),
    note,
  });
}

/** Another holding (other id) with the same market, ticker and broker, each by its key. */
export function isDuplicateHolding(holdings: readonly Holding[], candidate: Pick<Holding, 'id' | 'market' | 'code' | 'broker'>): boolean {
  return holdings.some(
    (other) =>
      other.id !== candidate.id &&
      brokerKey(other.market) === brokerKey(candidate.market) &&
      brokerKey(other.code) === brokerKey(candidate.code) &&
      brokerKey(other.broker) === brokerKey(candidate.broker),
  );
}

/** Another balance (other id) with the same broker and currency, each by its key. */
export function isDuplicateBalance(balances: readonly CashBalance[], candidate: Pick<CashBalance, 'id' | 'broker' | 'currency'>): boolean {
  return balances.some(
    (other) =>
      other.id !== candidate.id &&
      brokerKey(other.broker) === brokerKey(candidate.broker) &&
      brokerKey(other.currency) === brokerKey(candidate.currency),
  );
}

/** The brokerage name of the custom brokerage dialog: trimmed, at least two characters. */
export function brokerageNameFromForm(source: FieldSource, language: string): Outcome<string> {
  const name = value(source, 'name');
  // Characters as a person counts them: an emoji or an accented letter is one, not two.
  if ([...name].length < 2) return failure(text('brokerageNameRequired', language));
  return success(name);
}
