// Texts and formats of the chart in the selected language and its locale.

import { compactMoney, localMoney, money, number, percent, type FormatSettings } from '../../client/i18n/format';
import { locale, type LocaleSettings } from '../../client/i18n/locale';
import { text } from '../../client/i18n/text';
import type { ChartLabels } from './chart-drawing';
import type { TrendUnit } from './model';
import type { ReadoutTexts } from './readout';

const dateFormats = new Map<string, Intl.DateTimeFormat>();

/** Numeric year, abbreviated month and numeric day, in UTC, for the locale. */
export function chartDateFormat(localeTag: string): Intl.DateTimeFormat {
  let format = dateFormats.get(localeTag);
  if (!format) {
    format = new Intl.DateTimeFormat(localeTag, { year: 'numeric', month: 'short', day: 'numeric', timeZone: 'UTC' });
    dateFormats.set(localeTag, format);
  }
  return format;
}

/** Enough for ten years of daily dates in a few languages; past it the texts are formed again. */
const REMEMBERED_DATES = 20_000;
const dateTexts = new Map<string, Map<number, string>>();

/**
 * The chart's text of a date, remembered: the chart is drawn again on every render of the
 * workspace, each time with the same hundreds of marker dates.
 */
function chartDate(localeTag: string): (time: number) => string {
  const format = chartDateFormat(localeTag);
  let texts = dateTexts.get(localeTag);
  if (!texts) {
    texts = new Map();
    dateTexts.set(localeTag, texts);
  }
  const remembered = texts;
  return (time) => {
    let shown = remembered.get(time);
    if (shown === undefined) {
      if (remembered.size >= REMEMBERED_DATES) remembered.clear();
      shown = format.format(time);
      remembered.set(time, shown);
    }
    return shown;
  };
}

/** The chart's settings: money charts also need the currency catalogue and the reporting currency. */
export type TrendTextSettings = LocaleSettings & Partial<Pick<FormatSettings, 'currencies' | 'reportingCurrency'>>;

/** Labels of the money chart: amounts in the reporting currency, the twin and the money put in. */
function moneyTexts(settings: TrendTextSettings): Partial<ChartLabels & ReadoutTexts> {
  const format: FormatSettings = {
    language: settings.language,
    languages: settings.languages,
    currencies: settings.currencies ?? [],
    reportingCurrency: settings.reportingCurrency ?? 'USD',
  };
  return {
    axis: (value) => compactMoney(format, value),
    value: (value) => money(format, value),
    index: text('moneyTwin', settings.language),
    invested: text('netInvested', settings.language),
  };
}

export function trendTexts(settings: TrendTextSettings, unit: TrendUnit = 'percent'): ChartLabels & ReadoutTexts {
  const date = chartDate(locale(settings));
  const transactions = text('transactions', settings.language);
  const records = text('transactionRecords', settings.language);
  return {
    ...(unit === 'money' ? moneyTexts(settings) : {}),
    date,
    markerTitle: (time, count) => `${transactions} · ${date(time)} · ${count} ${records}`,
    myAccount: text('myAccount', settings.language),
    buy: text('buy', settings.language),
    sell: text('sell', settings.language),
    percent: (value) => percent(value, true),
    quantity: (value) => number(settings, value),
    price: (value, currency) => localMoney(settings, value, currency),
  };
}
