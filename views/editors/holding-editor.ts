// The holding editor: adds a holding, or changes or deletes the one at an index of the list.

import { text } from '../../client/i18n/text';
import { showDialog } from '../dialogs/show-dialog';
import { brokerageNames, currencyCodes, emptyHolding } from './catalogue-names';
import { classificationContext, setupClassificationSelects } from './classification-selects';
import { currentToken, editedRecord, MARKETS, sessionIs, type EditorContext } from './editor-context';
import { classificationField, field, numberInput, selectInput, textInput } from './fields';
import { formSource } from './form-values';
import { orThrow } from './outcome';
import { holdingFromForm } from './record-forms';

export const MIN_QUANTITY = 0.00000001;

export function openHoldingEditor(context: EditorContext, index?: number): void {
  const { state, actions } = context;
  const token = currentToken(state);
  if (!state.portfolio || token === null) return;
  const edited = editedRecord(state.portfolio.holdings, index, () => emptyHolding(state), {
    newId: actions.newId,
    listedId: (listed) => actions.listedRecordId('holdings', listed),
  });
  if (!edited) return;
  const { record, id } = edited;
  const language = state.language;
  const say = (key: string) => text(key, language);
  const sessionChanged = () => new Error(say('sessionChanged'));

  const content = [
    field(say('brokerage'), selectInput('broker', record.broker ?? '', brokerageNames(state))),
    field(say('market'), selectInput('market', record.market ?? '', MARKETS)),
    field(say('ticker'), textInput('code', record.code ?? '', 'AAPL')),
    field(say('currency'), selectInput('currency', record.currency ?? '', currencyCodes(state.currencies))),
    classificationField(say('sector'), 'sector', record.sector ?? ''),
    classificationField(say('industry'), 'sub_sector', record.sub_sector ?? ''),
    field(say('avgCost'), numberInput('average_price', record.average_price, 0)),
    field(say('quantity'), numberInput('quantity', record.quantity, MIN_QUANTITY)),
  ];

  showDialog({
    title: say('holdings'),
    content,
    language,
    variant: 'holding-dialog',
    onSave: async (form) => {
      if (!sessionIs(state, token) || !state.portfolio) throw sessionChanged();
      // The price the list holds now: a quote may have arrived since the dialog opened.
      const current = state.portfolio.holdings.find((holding) => holding.id === id) ?? record;
      const fields = orThrow(
        holdingFromForm(formSource(form), id, current.note ?? '', current.current_price ?? 0, state),
      );
      await actions.saveHolding(token, fields);
    },
    onDelete:
      index === undefined
        ? undefined
        : async () => {
            if (!sessionIs(state, token) || !state.portfolio) throw sessionChanged();
            await actions.deleteHolding(token, id);
          },
    onOpen: (dialog) =>
      setupClassificationSelects(dialog, classificationContext(context)),
  });
}
