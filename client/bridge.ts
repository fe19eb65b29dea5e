// The page side of the command bridge. The host registers three script message
// handlers with reply: `tarnvelle` runs a named command, `tarnvelleOpener` hands an
// address to the system's default handler. Deep links arrive as a window event.

import type { CommandName, CommandResult, Invoke, InvokeArgs } from './commands';

export const DEEP_LINK_EVENT = 'tarnvelle-deep-link';

interface ReplyHandler {
  postMessage(message: string): Promise<unknown>;
}

interface WebKitHandlers {
  tarnvelle?: ReplyHandler;
  tarnvelleOpener?: ReplyHandler;
}

declare global {
  interface Window {
    webkit?: { messageHandlers: WebKitHandlers };
  }
}

/** What the interface needs from the host; flows take it as a parameter so tests can script it. */
export interface Bridge {
  /** Runs a named command of the contract in `commands.ts`. */
  invoke: Invoke;
  /** Subscribes to deep-link events (a list of addresses each); resolves once registered. */
  listenDeepLinks(handler: (urls: string[]) => void): Promise<() => void>;
  openUrl(url: string): Promise<void>;
}

function handler(name: keyof WebKitHandlers): ReplyHandler {
  const found = window.webkit?.messageHandlers?.[name];
  if (!found) throw 'The Tarnvelle host is not available.';
  return found;
}

// The host rejects with an Error whose message is the failure text; callers see the plain text.
function asFailureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return typeof failure === 'string' ? failure : String(failure);
}

export async function invoke<K extends CommandName>(name: K, ...args: InvokeArgs<K>): Promise<CommandResult<K>> {
  try {
    const message = JSON.stringify({ cmd: name, args: args[0] ?? {} });
    return (await handler('tarnvelle').postMessage(message)) as CommandResult<K>;
  } catch (failure) {
    throw asFailureText(failure);
  }
}

export async function openUrl(url: string): Promise<void> {
  try {
    await handler('tarnvelleOpener').postMessage(url);
  } catch (failure) {
    throw asFailureText(failure);
  }
}

export async function listenDeepLinks(onUrls: (urls: string[]) => void): Promise<() => void> {
  const listener = (event: Event) => {
    const detail = (event as CustomEvent<unknown>).detail;
    if (Array.isArray(detail)) onUrls(detail.filter((url): url is string => typeof url === 'string'));
  };
  window.addEventListener(DEEP_LINK_EVENT, listener);
  return () => window.removeEventListener(DEEP_LINK_EVENT, listener);
}

export const hostBridge: Bridge = { invoke, listenDeepLinks, openUrl };
