// The cash balance editor: adds a balance on the first free broker and currency pair, or
// changes or deletes the one at an index of the list.

import { text } from '../../client/i18n/text';
import { showDialog } from '../dialogs/show-dialog';
import { brokerageNames, currencyCodes, emptyBalance } from './catalogue-names';
import { currentToken, editedRecord, sessionIs, type EditorContext } from './editor-context';
import { field, numberInput, selectInput } from './fields';
import { formSource } from './form-values';
import { orThrow } from './outcome';
import { balanceFromForm } from './record-forms';

/** Opens the editor; without an index it fails with `noCashPair` when no pair is left. */
export function openBalanceEditor(context: EditorContext, index?: number): void {
  const { state, actions } = context;
  const token = currentToken(state);
  if (!state.portfolio || token === null) return;
  const edited = editedRecord(state.portfolio.cash_balances, index, () => orThrow(emptyBalance(state)), {
    newId: actions.newId,
    listedId: (listed) => actions.listedRecordId('cash_balances', listed),
  });
  if (!edited) return;
  const { record, id } = edited;
  const language = state.language;
  const say = (key: string) => text(key, language);
  const sessionChanged = () => new Error(say('sessionChanged'));

  showDialog({
    title: say('account'),
    content: [
      field(say('brokerage'), selectInput('broker', record.broker ?? '', brokerageNames(state))),
      field(say('currency'), selectInput('currency', record.currency ?? '', currencyCodes(state.currencies))),
      field(say('cashBalance'), numberInput('original_cash', record.original_cash, 0)),
    ],
    language,
    variant: 'balance-dialog',
    onSave: async (form) => {
      if (!sessionIs(state, token) || !state.portfolio) throw sessionChanged();
      const fields = orThrow(balanceFromForm(formSource(form), id, record.note ?? '', state));
      await actions.saveBalance(token, fields);
    },
    onDelete:
      index === undefined
        ? undefined
        : async () => {
            if (!sessionIs(state, token) || !state.portfolio) throw sessionChanged();
            await actions.deleteBalance(token, id);
          },
  });
}
