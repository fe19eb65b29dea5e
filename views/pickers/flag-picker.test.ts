// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { flagPicker, installPickerDismissal, setupFlagPickers, type PickerId, type PickerItem } from './flag-picker';

const flag = (letters: string): string =>
  String.fromCodePoint(...Array.from(letters, (letter) => 0x1f1e6 + letter.charCodeAt(0) - 65));

const CURRENCIES: PickerItem[] = [
  { code: 'USD', label: 'USD', flag: flag('US') },
  { code: 'EUR', label: 'EUR', flag: flag('EU') },
  { code: 'JPY', label: 'JPY', flag: flag('JP') },
];
const LANGUAGES: PickerItem[] = [
  { code: 'en-US', label: 'English', flag: flag('US') },
  { code: 'ja-JP', label: '日本語', flag: flag('JP') },
];

function mount(currency = 'EUR'): { chosen: [PickerId, string][] } {
  const chosen: [PickerId, string][] = [];
  const draw = (value: string, language: string): void => {
    document.body.replaceChildren(
      flagPicker('reporting-currency', 'Reporting currency', value, CURRENCIES),
      flagPicker('language', 'Language', language, LANGUAGES),
      Object.assign(document.createElement('button'), { id: 'outside' }),
    );
    setupFlagPickers(document, {
      choose(id, code) {
        chosen.push([id, code]);
        draw(id === 'reporting-currency' ? code : value, id === 'language' ? code : language);
      },
    });
  };
  draw(currency, 'en-US');
  installPickerDismissal(document);
  return { chosen };
}

const trigger = (id: string) => document.getElementById(`picker-${id}-trigger`) as HTMLButtonElement;
const list = (id: string) => document.getElementById(`picker-${id}-list`) as HTMLElement;
const key = (target: Element, name: string) =>
  target.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));
const focusedCode = () => (document.activeElement as HTMLElement).dataset.code;

afterEach(() => document.body.replaceChildren());

describe('a flag picker', () => {
  it('shows the selected flag and label, with list-box semantics and accessible names', () => {
    mount();
    const button = trigger('reporting-currency');
    expect(button.getAttribute('aria-haspopup')).toBe('listbox');
    expect(button.getAttribute('aria-expanded')).toBe('false');
    expect(button.getAttribute('aria-controls')).toBe('picker-reporting-currency-list');
    // Label in name: the accessible name contains, and starts with, the visible text.
    expect(button.getAttribute('aria-label')).toBe('EUR, Reporting currency');
    expect(button.textContent).toBe('EUR');
    expect(button.querySelector<HTMLElement>('.flag-icon')?.dataset.flag).toBe('EU');
    expect(list('reporting-currency').getAttribute('aria-label')).toBe('Reporting currency');
    const options = Array.from(list('reporting-currency').querySelectorAll('[role=option]'));
    expect(options.map((option) => option.getAttribute('aria-selected'))).toEqual(['false', 'true', 'false']);
    expect(options.map((option) => option.querySelector('.flag-picker-check')?.textContent)).toEqual(['', '✓', '']);
  });

  it('without items shows the globe and the value, with an empty list', () => {
    document.body.replaceChildren(flagPicker('reporting-currency', 'Reporting currency', 'CHF', []));
    expect(trigger('reporting-currency').textContent).toBe('CHF');
    expect(trigger('reporting-currency').querySelector<HTMLElement>('.flag-icon')?.dataset.flag).toBe('globe');
    expect(list('reporting-currency').children).toHaveLength(0);
  });

  it.each([
    ['ArrowDown', 'EUR'],
    ['ArrowUp', 'EUR'],
    ['Home', 'USD'],
    ['End', 'JPY'],
  ])('%s on the closed trigger opens the list and focuses %s', (name, code) => {
    mount();
    trigger('reporting-currency').focus();
    key(trigger('reporting-currency'), name);
    expect(list('reporting-currency').hidden).toBe(false);
    expect(trigger('reporting-currency').getAttribute('aria-expanded')).toBe('true');
    expect(focusedCode()).toBe(code);
  });

  it('arrows move among the options and wrap at both ends; Escape closes and focuses the trigger', () => {
    mount('JPY');
    trigger('reporting-currency').focus();
    key(trigger('reporting-currency'), 'ArrowDown');
    expect(focusedCode()).toBe('JPY');
    key(document.activeElement!, 'ArrowDown');
    expect(focusedCode()).toBe('USD');
    key(document.activeElement!, 'ArrowUp');
    expect(focusedCode()).toBe('JPY');
    key(document.activeElement!, 'Escape');
    expect(list('reporting-currency').hidden).toBe(true);
    expect(document.activeElement).toBe(trigger('reporting-currency'));
  });

  it('Enter on an option chooses it and the focus lands on the new trigger', () => {
    const { chosen } = mount();
    trigger('reporting-currency').focus();
    key(trigger('reporting-currency'), 'End');
    key(document.activeElement!, 'Enter');
    expect(chosen).toEqual([['reporting-currency', 'JPY']]);
    expect(document.activeElement).toBe(trigger('reporting-currency'));
    expect(trigger('reporting-currency').textContent).toBe('JPY');
  });

  it('opening one picker closes the other; a press outside closes both; focus leaving closes', () => {
    mount();
    trigger('reporting-currency').click();
    expect(list('reporting-currency').hidden).toBe(false);
    trigger('language').click();
    expect(list('reporting-currency').hidden).toBe(true);
    expect(list('language').hidden).toBe(false);
    document.getElementById('outside')!.dispatchEvent(new Event('pointerdown', { bubbles: true }));
    expect(list('language').hidden).toBe(true);

    trigger('language').focus();
    key(trigger('language'), 'ArrowDown');
    document.getElementById('outside')!.focus();
    expect(list('language').hidden).toBe(true);
  });

  it('a click on an option chooses it', () => {
    const { chosen } = mount();
    trigger('language').click();
    list('language').querySelector<HTMLElement>('[data-code="ja-JP"] .flag-picker-option-label')!.click();
    expect(chosen).toEqual([['language', 'ja-JP']]);
  });

  it('a picker kept across renders is wired once: a trigger click toggles it, a choice is made once', () => {
    const { chosen } = mount();
    // A render that keeps the pickers wires what it finds again.
    setupFlagPickers(document, { choose: (id, code) => chosen.push([id, code]) });
    trigger('reporting-currency').click();
    expect(list('reporting-currency').hidden).toBe(false);
    list('reporting-currency').querySelector<HTMLElement>('[data-code="JPY"]')!.click();
    expect(chosen).toEqual([['reporting-currency', 'JPY']]);
  });
});
