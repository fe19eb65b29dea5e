// The page side of the command bridge. Each host's page script defines a frozen
// `window.tarnvelleHost` with one `post(text)`: it takes the JSON text of a bridge message,
// {"cmd": name, "args": {...}}, and returns a promise of that call's answer. Opening an
// address outside the app is the `open_url` message. Deep links arrive as a window event.

import type { CommandName, CommandResult, Invoke, InvokeArgs } from './commands';

export const DEEP_LINK_EVENT = 'tarnvelle-deep-link';
export const OPEN_URL_COMMAND = 'open_url';

export interface PageHost {
  post(text: string): Promise<unknown>;
}

declare global {
  interface Window {
    tarnvelleHost?: PageHost;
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

// Posts one message; any failure (also outside the host) becomes a plain text.
async function post(command: string, args: unknown): Promise<unknown> {
  try {
    const host = window.tarnvelleHost;
    if (!host) throw 'The Tarnvelle host is not available.';
    return await host.post(JSON.stringify({ cmd: command, args }));
  } catch (failure) {
    throw asFailureText(failure);
  }
}

// The host rejects with an Error whose message is the failure text; callers see the plain text.
function asFailureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return typeof failure === 'string' ? failure : String(failure);
}

export async function invoke<K extends CommandName>(name: K, ...args: InvokeArgs<K>): Promise<CommandResult<K>> {
  return (await post(name, args[0] ?? {})) as CommandResult<K>;
}

export async function openUrl(url: string): Promise<void> {
  await post(OPEN_URL_COMMAND, { url });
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
