// The two pickers of the top bar, built from the catalogues and the current choices.

import { text } from '../../client/i18n/text';
import type { CurrencyOption, LanguageOption } from '../../client/records';
import { flagPicker } from './flag-picker';

export interface PickerState {
  readonly currencies: readonly CurrencyOption[];
  readonly languages: readonly LanguageOption[];
  readonly reportingCurrency: string;
  readonly language: string;
}

export function topBarPickers(state: PickerState): HTMLElement[] {
  return [
    flagPicker(
      'reporting-currency',
      text('reportingCurrency', state.language),
      state.reportingCurrency,
      state.currencies.map((currency) => ({ code: currency.code, label: currency.code, flag: currency.flag })),
    ),
    flagPicker(
      'language',
      text('language', state.language),
      state.language,
      state.languages.map((language) => ({ code: language.code, label: language.native_name, flag: language.flag })),
    ),
  ];
}
