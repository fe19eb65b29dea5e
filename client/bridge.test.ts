// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEEP_LINK_EVENT, invoke, listenDeepLinks, openUrl } from './bridge';
import type { CommandName } from './commands';

type Post = (message: string) => Promise<unknown>;

function installHost(handlers: { tarnvelle?: Post; tarnvelleOpener?: Post }) {
  const wrap = (post?: Post) => (post ? { postMessage: vi.fn(post) } : undefined);
  const messageHandlers = { tarnvelle: wrap(handlers.tarnvelle), tarnvelleOpener: wrap(handlers.tarnvelleOpener) };
  window.webkit = { messageHandlers };
  return messageHandlers;
}

afterEach(() => {
  delete window.webkit;
});

describe('invoke', () => {
  it('posts one JSON message with the command and its arguments and resolves with the answer', async () => {
    const host = installHost({ tarnvelle: async () => ({ total_value_usd: 1 }) });
    await expect(invoke('analyze_holdings', { holdings: [] })).resolves.toEqual({ total_value_usd: 1 });
    expect(host.tarnvelle!.postMessage).toHaveBeenCalledWith('{"cmd":"analyze_holdings","args":{"holdings":[]}}');
  });

  it('sends an empty argument object when none is given', async () => {
    const host = installHost({ tarnvelle: async () => null });
    await expect(invoke('load_session')).resolves.toBeNull();
    expect(host.tarnvelle!.postMessage).toHaveBeenCalledWith('{"cmd":"load_session","args":{}}');
  });

  it.each([
    ['an Error from the host', new Error('Command nope not found'), 'Command nope not found'],
    ['a plain text', 'invalid args `token` for command `get_portfolio`: x', 'invalid args `token` for command `get_portfolio`: x'],
    ['another value', 42, '42'],
  ])('rejects with the failure as a plain text for %s', async (_, failure, text) => {
    installHost({ tarnvelle: () => Promise.reject(failure) });
    await expect(invoke('nope' as CommandName)).rejects.toBe(text);
  });

  it('rejects with a text when the page runs outside the host', async () => {
    await expect(invoke('load_session')).rejects.toBe('The Tarnvelle host is not available.');
  });
});

describe('openUrl', () => {
  it('hands the address to the opener as it is', async () => {
    const host = installHost({ tarnvelleOpener: async () => null });
    await openUrl('https://example.com/a?b=c');
    expect(host.tarnvelleOpener!.postMessage).toHaveBeenCalledWith('https://example.com/a?b=c');
  });

  it('rejects with the refusal text', async () => {
    installHost({ tarnvelleOpener: () => Promise.reject(new Error('Only http, https, mailto and tel addresses can be opened outside Tarnvelle.')) });
    await expect(openUrl('file:///etc/passwd')).rejects.toBe(
      'Only http, https, mailto and tel addresses can be opened outside Tarnvelle.',
    );
  });
});

describe('listenDeepLinks', () => {
  it('passes each event\'s addresses on until unsubscribed', async () => {
    const received: string[][] = [];
    const stop = await listenDeepLinks((urls) => received.push(urls));
    window.dispatchEvent(new CustomEvent(DEEP_LINK_EVENT, { detail: ['tarnvelle://oauth/callback?code=x'] }));
    window.dispatchEvent(new CustomEvent(DEEP_LINK_EVENT, { detail: ['tarnvelle://a', 7, 'tarnvelle://b'] }));
    window.dispatchEvent(new CustomEvent(DEEP_LINK_EVENT, { detail: 'not a list' }));
    stop();
    window.dispatchEvent(new CustomEvent(DEEP_LINK_EVENT, { detail: ['tarnvelle://late'] }));
    expect(received).toEqual([['tarnvelle://oauth/callback?code=x'], ['tarnvelle://a', 'tarnvelle://b']]);
  });
});
