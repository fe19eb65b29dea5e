// Interface entry: starts the interface in the document's root element with the host bridge.

import '../views/theme/theme.css';
import './base.css';
import { hostBridge } from './bridge';
import { systemClock } from './clock';
import { API_BASE_URL } from './config';
import { createDomViews } from './dom-views';
import { errorMessage } from './errors';
import { startInterface } from './startup';
import type { KeyValueStore } from './storage';

// Local storage may be refused (private mode, a locked profile): preferences then last the session.
function pageStore(): KeyValueStore {
  try {
    return window.localStorage;
  } catch {
    const memory = new Map<string, string>();
    return { getItem: (key) => memory.get(key) ?? null, setItem: (key, value) => void memory.set(key, value) };
  }
}

startInterface({
  root: document.getElementById('app'),
  createViews: createDomViews,
  bridge: hostBridge,
  clock: systemClock,
  store: pageStore(),
  crypto: window.crypto,
  apiBaseUrl: API_BASE_URL,
}).catch((failure: unknown) => console.error(errorMessage(failure)));
