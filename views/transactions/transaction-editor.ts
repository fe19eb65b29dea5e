// The transaction editor: records one buy or sell. It opens only while no transaction is being
// created; the save itself (waiting for a running portfolio save, sending, reloading) is the
// action's.

import { text } from '../../client/i18n/text';
import { showDialog } from '../dialogs/show-dialog';
import { h } from '../dom';
import { brokerageNames, currencyCodes } from '../editors/catalogue-names';
import { classificationContext, setupClassificationSelects } from '../editors/classification-selects';
import { currentToken, MARKETS, sessionIs, type EditorContext } from '../editors/editor-context';
import { classificationField, field, numberInput, selectInput, textArea, textInput } from '../editors/fields';
import { formSource } from '../editors/form-values';
import { MIN_QUANTITY } from '../editors/holding-editor';
import { orThrow } from '../editors/outcome';
import { locale } from '../../client/i18n/locale';
import { formatFieldTime, minuteOf, parseFieldTime } from './trade-time-field';
import { transactionFromForm } from './transaction-form';

function typeSelect(language: string): HTMLSelectElement {
  const select = h(
    'select',
    { class: 'dialog-control', name: 'transaction_type' },
    h('option', { value: 'BUY' }, text('buy', language)),
    h('option', { value: 'SELL' }, text('sell', language)),
  );
  select.value = 'BUY';
  return select;
}

/**
 * The trade time as the interface's language writes dates and times (a native date-time control
 * would follow the system's locale). Typing works in that form or in ISO form; leaving the field
 * rewrites a readable entry in the language's form.
 */
function tradeTimeInput(now: Date, localeTag: string): HTMLInputElement {
  const input = h('input', {
    class: 'dialog-control trade-time-input',
    type: 'text',
    name: 'traded_at',
    required: true,
    autocomplete: 'off',
    spellcheck: 'false',
    inputmode: 'text',
  });
  const example = formatFieldTime(minuteOf(now), localeTag);
  input.value = example;
  input.placeholder = example;
  input.addEventListener('blur', () => {
    const time = parseFieldTime(input.value, localeTag);
    if (time && time.second === 0) input.value = formatFieldTime(time, localeTag);
  });
  return input;
}

export function openTransactionEditor(context: EditorContext): void {
  const { state, actions } = context;
  const token = currentToken(state);
  if (token === null || state.transactionSaving) return;
  const language = state.language;
  const localeTag = locale(state);
  const say = (key: string) => text(key, language);
  const names = brokerageNames(state);
  const codes = state.currencies.length > 0 ? currencyCodes(state.currencies) : ['USD'];
  const firstSector = state.classifications[0]?.sector_name ?? '';
  const firstIndustry =
    state.classifications.find((entry) => entry.sector_name === firstSector)?.sub_industry_name ?? '';

  showDialog({
    title: say('addTransaction'),
    content: [
      field(say('account'), selectInput('broker', names[0] ?? '', names)),
      field(say('market'), selectInput('market', 'US', MARKETS)),
      field(say('ticker'), textInput('code', '', 'AAPL')),
      field(say('transactionType'), typeSelect(language)),
      field(say('quantity'), numberInput('quantity', 0, MIN_QUANTITY)),
      field(say('tradePrice'), numberInput('price', 0, MIN_QUANTITY)),
      field(say('commission'), numberInput('commission', 0, 0)),
      field(say('currency'), selectInput('currency', codes[0]!, codes)),
      classificationField(say('sector'), 'sector', firstSector),
      classificationField(say('industry'), 'sub_sector', firstIndustry),
      field(say('tradeTime'), tradeTimeInput(actions.now(), localeTag)),
      field(say('tradeReason'), textArea('reason', ''), true),
    ],
    language,
    variant: 'transaction-dialog',
    onSave: async (form) => {
      if (!sessionIs(state, token)) throw new Error(say('sessionChanged'));
      const payload = orThrow(transactionFromForm(formSource(form), language, undefined, localeTag));
      await actions.createTransaction(token, payload);
    },
    onOpen: (dialog) =>
      setupClassificationSelects(dialog, classificationContext(context)),
  });
}
