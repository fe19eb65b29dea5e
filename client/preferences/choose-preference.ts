// The top bar's pickers: the chosen language or reporting currency is adopted, remembered for
// the next start and shown at once by a render.

import { renderWorkspace } from '../app';
import { PREFERENCE_KEYS, type App } from '../state';

export type PreferencePicker = 'reporting-currency' | 'language';

function remember(app: App, key: string, value: string): void {
  try {
    app.store.setItem(key, value);
  } catch {
    // A store that refuses writes: the choice still holds for this session.
  }
}

export function choosePreference(app: App, picker: PreferencePicker, code: string): void {
  const { state } = app;
  if (picker === 'language') {
    state.language = code;
    remember(app, PREFERENCE_KEYS.language, code);
    state.status = '';
  } else {
    state.reportingCurrency = code;
    remember(app, PREFERENCE_KEYS.reportingCurrency, code);
  }
  renderWorkspace(app);
}
