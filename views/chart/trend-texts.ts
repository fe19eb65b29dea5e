// Texts and formats of the chart in the selected language and its locale.

import { localMoney, number, percent } from '../../client/i18n/format';
import { locale, type LocaleSettings } from '../../client/i18n/locale';
import { text } from '../../client/i18n/text';
import type { ChartLabels } from './chart-drawing';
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

export function trendTexts(settings: LocaleSettings): ChartLabels & ReadoutTexts {
  const dates = chartDateFormat(locale(settings));
  const date = (time: number): string => dates.format(time);
  const transactions = text('transactions', settings.language);
  const records = text('transactionRecords', settings.language);
  return {
    date,
    markerTitle: (day, count) => `${transactions} · ${date(Date.parse(`${day}T00:00:00Z`))} · ${count} ${records}`,
    myAccount: text('myAccount', settings.language),
    buy: text('buy', settings.language),
    sell: text('sell', settings.language),
    percent: (value) => percent(value, true),
    quantity: (value) => number(settings, value),
    price: (value, currency) => localMoney(settings, value, currency),
  };
}
