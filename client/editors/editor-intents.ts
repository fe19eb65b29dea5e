// The intents that open the editors, as the workspace's controls call them: each opening runs
// through `runEditor`, so a failure to open (no free cash pair) shows in the error banner.

import type { App } from '../app';
import { confirmDelete } from '../../views/dialogs/confirm-delete';
import { openBalanceEditor } from '../../views/editors/balance-editor';
import { addCustomBrokerage } from '../../views/editors/brokerage-editor';
import { openHoldingEditor } from '../../views/editors/holding-editor';
import { openTransactionEditor } from '../../views/transactions/transaction-editor';
import { deleteBalance, deleteHolding } from '../save/delete-row';
import { runEditor } from '../save/save-lane';
import { editorContext } from './editor-context';

export interface EditorIntents {
  addHolding(): void;
  editHolding(index: number): void;
  deleteHolding(index: number): void;
  addBalance(): void;
  editBalance(index: number): void;
  deleteBalance(index: number): void;
  addCustomBrokerage(): void;
  addTransaction(): void;
}

export function editorIntents(app: App): EditorIntents {
  const context = () => editorContext(app);
  const confirm = () => confirmDelete(app.state.language);
  return {
    addHolding: () => void runEditor(app, () => openHoldingEditor(context())),
    editHolding: (index) => void runEditor(app, () => openHoldingEditor(context(), index)),
    deleteHolding: (index) => void deleteHolding(app, index, confirm),
    addBalance: () => void runEditor(app, () => openBalanceEditor(context())),
    editBalance: (index) => void runEditor(app, () => openBalanceEditor(context(), index)),
    deleteBalance: (index) => void deleteBalance(app, index, confirm),
    addCustomBrokerage: () => void runEditor(app, () => addCustomBrokerage(context())),
    addTransaction: () => void runEditor(app, () => openTransactionEditor(context())),
  };
}
