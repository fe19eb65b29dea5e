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

export function trendTexts(settings: LocaleSettings): ChartLabels & ReadoutTexts {
  const date = chartDate(locale(settings));
  const transactions = text('transactions', settings.language);
  const records = text('transactionRecords', settings.language);
  return {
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
