// The names and new records the editors offer: brokerage names from the catalogue and the
// records, the rate of a currency, and the starting values of a new holding or cash balance.

import { brokerKey } from '../../client/broker-key';
import { nameCollator } from '../../client/i18n/collate';
import { locale, type LocaleSettings } from '../../client/i18n/locale';
import { text } from '../../client/i18n/text';
import type { BrokerageOption, CashBalance, CurrencyOption, Holding, Portfolio } from '../../client/records';
import { failure, success, type Outcome } from './outcome';

export interface CatalogueSettings extends LocaleSettings {
  brokerages: readonly BrokerageOption[];
  currencies: readonly CurrencyOption[];
  portfolio: Pick<Portfolio, 'holdings' | 'cash_balances'> | null;
}

/**
 * Catalogue names, then the brokers of the holdings, then those of the cash balances; trimmed,
 * blanks skipped, one name per broker key (as first met), sorted ignoring case and accents.
 */
export function brokerageNames(settings: CatalogueSettings): string[] {
  const byKey = new Map<string, string>();
  const add = (name: string | null | undefined) => {
    const trimmed = (name ?? '').trim();
    const key = brokerKey(trimmed);
    if (key !== '' && !byKey.has(key)) byKey.set(key, trimmed);
  };
  for (const option of settings.brokerages) add(option.name);
  for (const holding of settings.portfolio?.holdings ?? []) add(holding.broker);
  for (const balance of settings.portfolio?.cash_balances ?? []) add(balance.broker);
  const collator = nameCollator(locale(settings));
  return [...byKey.values()].sort((a, b) => collator.compare(a, b));
}

/** One unit of `code` in US dollars; 1 for a code the catalogue does not list. */
export function currencyRate(currencies: readonly CurrencyOption[], code: string): number {
  return currencies.find((option) => option.code === code)?.fx_to_usd ?? 1;
}

export function currencyCodes(currencies: readonly CurrencyOption[]): string[] {
  return currencies.map((option) => option.code);
}

export function emptyHolding(settings: CatalogueSettings): Holding {
  return {
    market: 'US',
    sector: '',
    sub_sector: '',
    code: '',
    currency: 'USD',
    broker: brokerageNames(settings)[0] ?? '',
    average_price: 0,
    quantity: 0,
    current_price: 0,
    fx_to_usd: 1,
    note: '',
  };
}

/** The first broker and currency pair no cash balance has yet; `noCashPair` when none is left. */
export function emptyBalance(settings: CatalogueSettings): Outcome<CashBalance> {
  const codes = settings.currencies.length > 0 ? currencyCodes(settings.currencies) : ['USD'];
  const taken = new Set(
    (settings.portfolio?.cash_balances ?? []).map((balance) => pairKey(balance.broker, balance.currency)),
  );
  for (const broker of brokerageNames(settings)) {
    for (const currency of codes) {
      if (taken.has(pairKey(broker, currency))) continue;
      return success({
        broker,
        currency,
        original_cash: 0,
        fx_to_usd: currencyRate(settings.currencies, currency),
        note: '',
      });
    }
  }
  return failure(text('noCashPair', settings.language));
}

function pairKey(broker: string | null | undefined, currency: string | null | undefined): string {
  // A unit separator cannot occur in either name, so two different pairs never share a key.
  return `${brokerKey(broker)}\u001f${brokerKey(currency)}`;
}
