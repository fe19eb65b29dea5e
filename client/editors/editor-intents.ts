// The intents that open the editors, as the workspace's controls call them. Rows are named by
// record id; each opening runs through `runEditor`, so a failure to open (no free cash pair)
// shows in the error banner.

import type { App } from '../state';
import type { EditorOpeners } from '../../views/intents';
import { openBalanceEditor } from '../../views/editors/balance-editor';
import { addCustomBrokerage } from '../../views/editors/brokerage-editor';
import { openHoldingEditor } from '../../views/editors/holding-editor';
import { openTransactionEditor } from '../../views/transactions/transaction-editor';
import { runEditor } from '../save/save-lane';
import { editorContext } from './editor-context';

/** The position of the row with `id` in the live list; undefined when it is gone. */
function indexOf(rows: readonly { id?: string | null }[] | undefined, id: string): number | undefined {
  const index = rows?.findIndex((row) => row.id === id) ?? -1;
  return index >= 0 ? index : undefined;
}

export function editorOpeners(app: App): EditorOpeners {
  const context = () => editorContext(app);
  return {
    addHolding: () => void runEditor(app, () => openHoldingEditor(context())),
    editHolding: (id) => {
      const index = indexOf(app.state.portfolio?.holdings, id);
      if (index !== undefined) void runEditor(app, () => openHoldingEditor(context(), index));
    },
    addBalance: () => void runEditor(app, () => openBalanceEditor(context())),
    editBalance: (id) => {
      const index = indexOf(app.state.portfolio?.cash_balances, id);
      if (index !== undefined) void runEditor(app, () => openBalanceEditor(context(), index));
    },
    addCustomBrokerage: () => void runEditor(app, () => addCustomBrokerage(context())),
    addTransaction: () => void runEditor(app, () => openTransactionEditor(context())),
  };
}
