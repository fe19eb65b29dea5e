// The delete confirmation: a small modal that answers true only when the danger button is
// chosen. Cancel, Escape or any other way of closing answers false; it answers once.

import { text } from '../../client/i18n/text';
import { h } from '../dom';
import { closeLayer, openLayer } from './modal-layers';
import './dialogs.css';

export function confirmDelete(language: string): Promise<boolean> {
  return new Promise((resolve) => {
    let answered = false;
    const cancel = h('button', { type: 'button', class: 'button button-secondary confirm-cancel' }, text('cancel', language));
    const confirm = h('button', { type: 'button', class: 'button button-danger confirm-delete' }, text('delete', language));
    const panel = h(
      'section',
      { class: 'confirm', role: 'alertdialog', tabindex: '-1', 'aria-modal': 'true', 'aria-labelledby': 'confirm-title', 'aria-describedby': 'confirm-message' },
      h('h2', { class: 'confirm-title', id: 'confirm-title' }, text('delete', language)),
      h('p', { class: 'confirm-message', id: 'confirm-message' }, text('deleteConfirm', language)),
      h('div', { class: 'confirm-buttons' }, cancel, confirm),
    );
    const element = h('div', { class: 'confirm-backdrop' }, panel);

    const answer = (yes: boolean) => {
      if (answered) return;
      answered = true;
      closeLayer(element);
      resolve(yes);
    };
    cancel.addEventListener('click', () => answer(false));
    confirm.addEventListener('click', () => answer(true));
    openLayer(element, () => answer(false));
    cancel.focus();
  });
}
