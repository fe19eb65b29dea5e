// The account load: six reads at once, a first analysis and render, the history download in
// the background, fresh quotes, a second analysis and a save when a price changed.

import { render, renderWorkspace } from '../app';
import { hasSession, type App } from '../state';
import { errorMessage, joinFailures } from '../errors';
import { nameCollator } from '../i18n/collate';
import { locale } from '../i18n/locale';
import { loadPerformance } from '../performance/performance';
import { shownHolding, updateQuotes } from '../quotes/update-quotes';
import type {
  BrokerageOption,
  CurrencyOption,
  GICSClassification,
  LanguageOption,
  TransactionRecord,
} from '../records';
import { persist } from '../save/save-lane';
import { givePortfolioIds } from './record-ids';

export const FALLBACK_CURRENCY: Readonly<CurrencyOption> = {
  code: 'USD',
  name: 'US Dollar',
  symbol: '$',
  flag: '🇺🇸',
  fx_to_usd: 1,
};

export const FALLBACK_LANGUAGE: Readonly<LanguageOption> = {
  code: 'en-US',
  name: 'English',
  native_name: 'English (US)',
  locale: 'en-US',
  flag: '🇺🇸',
};

function listOf<T>(read: PromiseSettledResult<unknown>): T[] {
  return read.status === 'fulfilled' && Array.isArray(read.value) ? (read.value as T[]) : [];
}

function failureOf(read: PromiseSettledResult<unknown>): string[] {
  return read.status === 'rejected' ? [errorMessage(read.reason)] : [];
}

export async function loadAccount(app: App): Promise<void> {
  const { state, control, bridge } = app;
  if (!state.session) return;
  const token = state.session.access_token;
  control.loadGeneration += 1;
  const generation = control.loadGeneration;
  // A newer load, a sign-out or a new sign-in makes this load drop everything after its wait.
  const current = () => hasSession(state, token) && control.loadGeneration === generation;

  state.busy = true;
  state.error = '';
  render(app);
  try {
    const reads = await Promise.allSettled([
      bridge.invoke('get_portfolio', { token }),
      bridge.invoke('get_currencies', { token }),
      bridge.invoke('get_languages', { token }),
      bridge.invoke('get_brokerages', { token }),
      bridge.invoke('get_gics_classifications', { token }),
      bridge.invoke('get_transactions', { token }),
    ]);
    if (!current()) return;
    const [portfolioRead, currencies, languages, brokerages, classifications, transactions] = reads;
    if (portfolioRead.status === 'rejected') throw portfolioRead.reason;

    const currencyList = listOf<CurrencyOption>(currencies);
    state.currencies = currencyList.length > 0 ? currencyList : [{ ...FALLBACK_CURRENCY }];
    const languageList = listOf<LanguageOption>(languages);
    state.languages = languageList.length > 0 ? languageList : [{ ...FALLBACK_LANGUAGE }];
    const collator = nameCollator(locale(state));
    state.brokerages = listOf<BrokerageOption>(brokerages).sort((a, b) => collator.compare(a.name, b.name));
    state.classifications = listOf<GICSClassification>(classifications);
    state.transactions = listOf<TransactionRecord>(transactions);
    if (!state.currencies.some((currency) => currency.code === state.reportingCurrency)) {
      state.reportingCurrency = state.currencies[0]!.code;
    }
    const catalogueFailures = [currencies, languages, brokerages, classifications, transactions].flatMap(failureOf);

    // Ids first: the analysis copies them onto its positions, which the grid rows act on.
    const portfolio = givePortfolioIds(portfolioRead.value);
    state.portfolio = portfolio;
    const stored = await bridge.invoke('analyze_holdings', { holdings: portfolio.holdings });
    if (!current()) return;
    state.localSummary = stored;
    state.error = joinFailures(catalogueFailures);
    renderWorkspace(app);
    void loadPerformance(app, state.performanceRange);

    // Quotes land in the holdings shown when they arrive: an editor save meanwhile replaces
    // the portfolio, and the replaced records are neither shown nor saved any more.
    const quotes = await updateQuotes(app, [...portfolio.holdings], token, current, shownHolding(app));
    if (!current() || !state.portfolio) return;
    const priced = await bridge.invoke('analyze_holdings', { holdings: state.portfolio.holdings });
    if (!current()) return;
    state.localSummary = priced;
    state.error = joinFailures([...catalogueFailures, ...quotes.failures]);
    if (quotes.updated > 0) await persist(app);
  } catch (failure) {
    if (current()) state.error = errorMessage(failure);
  } finally {
    if (current()) {
      state.busy = false;
      render(app);
    }
  }
}
