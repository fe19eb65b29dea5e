// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { h } from '../dom';
import { confirmDelete } from './confirm-delete';
import { showDialog, type DialogOptions } from './show-dialog';

let opener: HTMLButtonElement;

beforeEach(() => {
  document.body.innerHTML = '<div id="app"><button id="opener">open</button></div>';
  opener = document.getElementById('opener') as HTMLButtonElement;
  opener.focus();
});

afterEach(() => {
  document.body.innerHTML = '';
});

function deferred() {
  let resolve!: () => void;
  let reject!: (text: string) => void;
  const promise = new Promise<void>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

const flush = async () => {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
};

function open(change: Partial<DialogOptions> = {}) {
  const input = h('input', { name: 'code', required: true });
  input.value = 'AAPL';
  return showDialog({ title: 'Holdings', content: [input], language: 'en-US', onSave: async () => undefined, ...change });
}

const escape = (target: Element) =>
  target.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
const button = (dialog: { element: HTMLElement }, selector: string) => dialog.element.querySelector<HTMLButtonElement>(selector)!;

describe('showDialog', () => {
  it('opens modally beside the root, focuses the first field and gives the focus back on close', () => {
    const dialog = open();
    expect(dialog.element.parentElement).toBe(document.body);
    expect(document.getElementById('app')!.inert).toBe(true);
    expect(document.activeElement).toBe(dialog.form.elements.namedItem('code'));
    escape(document.activeElement!);
    expect(dialog.isOpen()).toBe(false);
    expect(dialog.element.isConnected).toBe(false);
    expect(document.getElementById('app')!.inert).toBe(false);
    expect(document.activeElement).toBe(opener);
  });

  it('closes on Escape wherever the focus is, also on the page body', () => {
    const dialog = open();
    (document.activeElement as HTMLElement).blur();
    escape(document.body);
    expect(dialog.isOpen()).toBe(false);
  });

  it('gives the focus to a re-rendered opener of the same id', () => {
    const dialog = open();
    document.getElementById('app')!.innerHTML = '<button id="opener">open</button>';
    button(dialog, '.dialog-cancel').click();
    expect(document.activeElement).toBe(document.getElementById('opener'));
  });

  it('refuses Escape and the close button while saving, then closes by itself', async () => {
    const save = deferred();
    const dialog = open({ onSave: () => save.promise });
    dialog.form.requestSubmit();
    expect(dialog.isSubmitting()).toBe(true);
    expect([...dialog.element.querySelectorAll('button')].every((b) => b.disabled)).toBe(true);
    escape(dialog.form);
    button(dialog, '.dialog-close').click();
    dialog.form.requestSubmit();
    expect(dialog.isOpen()).toBe(true);
    save.resolve();
    await flush();
    expect(dialog.isOpen()).toBe(false);
  });

  it('shows a failure as text in its error line and stays open', async () => {
    const dialog = open({ onSave: () => Promise.reject('<img src=x onerror=alert(1)>') });
    dialog.form.requestSubmit();
    await flush();
    const line = dialog.element.querySelector('[role=alert]')!;
    expect(line.textContent).toBe('<img src=x onerror=alert(1)>');
    expect(line.querySelector('img')).toBeNull();
    expect(dialog.isOpen()).toBe(true);
    expect(button(dialog, '.dialog-save').disabled).toBe(false);
  });

  it('does not run the save while a field breaks its constraint', async () => {
    let saves = 0;
    const dialog = open({ onSave: async () => void (saves += 1) });
    (dialog.form.elements.namedItem('code') as HTMLInputElement).value = '';
    dialog.form.requestSubmit();
    await flush();
    expect(saves).toBe(0);
    expect(dialog.isOpen()).toBe(true);
  });

  it('keeps the focus inside the dialog on Tab from the last control', () => {
    const dialog = open();
    const save = button(dialog, '.dialog-save');
    save.focus();
    const tab = new KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true });
    save.dispatchEvent(tab);
    expect(tab.defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(button(dialog, '.dialog-close'));
  });

  it.each([
    ['refused', false, 0, true],
    ['confirmed', true, 1, false],
  ])('delete %s', async (_name, confirmed, deletes, staysOpen) => {
    let count = 0;
    const dialog = open({ onDelete: async () => void (count += 1), confirm: async () => confirmed });
    button(dialog, '.dialog-delete').click();
    await flush();
    expect(count).toBe(deletes);
    expect(dialog.isOpen()).toBe(staysOpen);
  });

  it('has no delete button without a delete action', () => {
    expect(button(open(), '.dialog-delete')).toBeNull();
  });
});

describe('confirmDelete', () => {
  it.each([
    ['the danger button', (el: HTMLElement) => el.querySelector<HTMLButtonElement>('.confirm-delete')!.click(), true],
    ['the cancel button', (el: HTMLElement) => el.querySelector<HTMLButtonElement>('.confirm-cancel')!.click(), false],
    ['Escape', (el: HTMLElement) => escape(el.querySelector('.confirm')!), false],
  ])('answers after %s', async (_name, act, expected) => {
    const answer = confirmDelete('en-US');
    const element = document.querySelector<HTMLElement>('.confirm-backdrop')!;
    expect(document.activeElement).toBe(element.querySelector('.confirm-cancel'));
    expect(element.querySelector('.confirm-message')!.textContent).toBe('Delete this record?');
    act(element);
    expect(await answer).toBe(expected);
    expect(element.isConnected).toBe(false);
  });

  it('opens above an editor, whose Escape waits for it', async () => {
    const dialog = open();
    const answer = confirmDelete('en-US');
    const confirm = document.querySelector<HTMLElement>('.confirm-backdrop')!;
    expect(dialog.element.inert).toBe(true);
    escape(confirm.querySelector('.confirm')!);
    expect(await answer).toBe(false);
    expect(dialog.isOpen()).toBe(true);
    expect(dialog.element.inert).toBe(false);
  });
});
