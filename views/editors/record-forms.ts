// The rules of the holding and cash balance forms, in the order the editors apply them. The
// duplicate rules checked before a record joins the portfolio are in client/editors/record-rules.ts.

import type { BalanceFields, HoldingFields } from '../../client/editors/record-rules';
import { text } from '../../client/i18n/text';
import type { CurrencyOption } from '../../client/records';
import { currencyRate } from './catalogue-names';
import { numeric, value, type FieldSource } from './form-values';
import { failure, success, type Outcome } from './outcome';

export interface FormContext {
  language: string;
  currencies: readonly CurrencyOption[];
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

/** The brokerage name of the custom brokerage dialog: trimmed, at least two characters. */
export function brokerageNameFromForm(source: FieldSource, language: string): Outcome<string> {
  const name = value(source, 'name');
  // Characters as a person counts them: an emoji or an accented letter is one, not two.
  if ([...name].length < 2) return failure(text('brokerageNameRequired', language));
  return success(name);
}
