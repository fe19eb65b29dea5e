// The editors' view of the application: the live state and the flows their dialogs hand
// their results to.

import type { App } from '../state';
import { lookupClassification } from '../quotes/classification';
import { createTransaction } from '../transactions/create-transaction';
import type { EditorContext } from '../../views/editors/editor-context';
import { createBrokerage, deleteBalanceById, deleteHoldingById, saveBalance, saveHolding } from './record-edits';

export function editorContext(app: App): EditorContext {
  return {
    state: app.state,
    actions: {
      saveHolding: (token, fields) => saveHolding(app, token, fields),
      deleteHolding: (token, id) => deleteHoldingById(app, token, id),
      saveBalance: (token, fields) => saveBalance(app, token, fields),
      deleteBalance: (token, id) => deleteBalanceById(app, token, id),
      createBrokerage: (token, name) => createBrokerage(app, token, name),
      createTransaction: (token, payload) => createTransaction(app, token, payload),
      classify: (ticker, market) => lookupClassification(app, ticker, market),
      newId: () => crypto.randomUUID(),
      listedRecordId: (list, index) => {
        const record = app.state.portfolio?.[list][index];
        if (!record) return null;
        if (typeof record.id !== 'string' || record.id === '') record.id = crypto.randomUUID();
        return record.id;
      },
      now: () => app.clock.now(),
    },
  };
}
