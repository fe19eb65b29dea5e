// The sector and industry selects of the holding and transaction editors: filled from the
// catalogue and the holdings when the dialog opens, and from a lookup of the ticker 450 ms
// after the last change. A lookup's answer is applied only while it is the newest one, the
// dialog is open and the ticker and market are still those it asked for.

import type { GICSClassification, Holding } from '../../client/records';
import type { DialogHandle } from '../dialogs/show-dialog';
import {
  applyFoundClassification,
  candidatePairs,
  initialClassification,
  sectorChosen,
  type ClassificationModel,
  type ClassificationPair,
} from './classification-lists';
import { fillSelect } from './fields';
import type { EditorContext } from './editor-context';
import { locale } from '../../client/i18n/locale';

export const TICKER_LOOKUP_DELAY_MS = 450;

export interface ClassificationContext {
  localeTag: string;
  classifications: readonly GICSClassification[];
  /** The holdings of the portfolio as they are now. */
  holdings(): readonly Holding[];
  isSignedIn(): boolean;
  /** The classification service's sector and industry of a ticker; null when it failed. */
  classify(ticker: string, market: string): Promise<ClassificationPair | null>;
}

/** The selects' view of an editor's application: the state as it is at each moment. */
export function classificationContext({ state, actions }: EditorContext): ClassificationContext {
  return {
    localeTag: locale(state),
    classifications: state.classifications,
    holdings: () => state.portfolio?.holdings ?? [],
    isSignedIn: () => state.session !== null,
    classify: (ticker, market) => actions.classify(ticker, market),
  };
}

function control<T extends Element>(form: HTMLFormElement, name: string, type: new () => T): T | null {
  const found = form.elements.namedItem(name);
  return found instanceof type ? found : null;
}

export function setupClassificationSelects(dialog: DialogHandle, context: ClassificationContext): void {
  const { form } = dialog;
  const sectorSelect = control(form, 'sector', HTMLSelectElement);
  const industrySelect = control(form, 'sub_sector', HTMLSelectElement);
  const ticker = control(form, 'code', HTMLInputElement);
  const market = control(form, 'market', HTMLSelectElement);
  if (!sectorSelect || !industrySelect) return;

  const pairs = candidatePairs(context.classifications, context.holdings());
  let model: ClassificationModel = initialClassification(pairs, sectorSelect.value, industrySelect.value, context.localeTag);
  const show = () => {
    fillSelect(sectorSelect, model.sector.options, model.sector.selected);
    fillSelect(industrySelect, model.industry.options, model.industry.selected);
  };
  show();

  sectorSelect.addEventListener('change', () => {
    model = sectorChosen(model, pairs, sectorSelect.value, context.localeTag);
    show();
  });
  industrySelect.addEventListener('change', () => {
    model = { ...model, manualIndustry: true, industry: { ...model.industry, selected: industrySelect.value } };
  });
  if (!ticker || !market) return;

  let generation = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const cancelTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const currentTicker = () => ticker.value.trim().toUpperCase();

  const lookup = async () => {
    cancelTimer();
    const asked = ++generation;
    const symbol = currentTicker();
    const marketAsked = market.value;
    if (symbol === '' || !context.isSignedIn()) return;
    const held = context
      .holdings()
      .find((holding) => (holding.code ?? '').trim().toUpperCase() === symbol && holding.market === marketAsked);
    const found = held ? { sector: held.sector ?? '', industry: held.sub_sector ?? '' } : await context.classify(symbol, marketAsked);
    if (!found) return;
    if (asked !== generation || !dialog.isOpen() || currentTicker() !== symbol || market.value !== marketAsked) return;
    model = applyFoundClassification(model, found, pairs, context.localeTag);
    show();
  };
  const schedule = () => {
    generation += 1;
    cancelTimer();
    timer = setTimeout(() => void lookup(), TICKER_LOOKUP_DELAY_MS);
  };

  ticker.addEventListener('input', () => {
    const upper = ticker.value.toUpperCase();
    if (upper !== ticker.value) {
      const { selectionStart, selectionEnd } = ticker;
      ticker.value = upper;
      ticker.setSelectionRange(selectionStart, selectionEnd);
    }
    schedule();
  });
  ticker.addEventListener('blur', () => void lookup());
  market.addEventListener('change', schedule);
  dialog.onClose(() => {
    generation += 1;
    cancelTimer();
  });
  if (currentTicker() !== '' && (!model.manualSector || !model.manualIndustry)) schedule();
}
