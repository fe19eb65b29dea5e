// The custom brokerage dialog: one name, sent to the service, then offered in every broker select.

import { text } from '../../client/i18n/text';
import { showDialog } from '../dialogs/show-dialog';
import { currentToken, sessionIs, type EditorContext } from './editor-context';
import { field, textInput } from './fields';
import { formSource } from './form-values';
import { orThrow } from './outcome';
import { brokerageNameFromForm } from './record-forms';

export function addCustomBrokerage(context: EditorContext): void {
  const { state, actions } = context;
  const token = currentToken(state);
  if (token === null) return;
  const language = state.language;
  showDialog({
    title: text('customBrokerage', language),
    content: [field(text('brokerageName', language), textInput('name', ''))],
    language,
    variant: 'brokerage-dialog',
    onSave: async (form) => {
      if (!sessionIs(state, token)) throw new Error(text('sessionChanged', language));
      const name = orThrow(brokerageNameFromForm(formSource(form), language));
      await actions.createBrokerage(token, name);
    },
  });
}
