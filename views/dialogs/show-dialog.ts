// The frame every editor dialog shares: title and close button, the fields in a grid, an error
// line announced as an alert, and the footer with delete, cancel and save. While its save or
// delete runs the dialog is "submitting": every button is disabled and Escape is refused.

import { text } from '../../client/i18n/text';
import { errorMessage } from '../../client/errors';
import { h } from '../dom';
import { confirmDelete } from './confirm-delete';
import { closeLayer, focusableIn, openLayer } from './modal-layers';
import './dialogs.css';

export interface DialogHandle {
  readonly element: HTMLElement;
  readonly form: HTMLFormElement;
  isOpen(): boolean;
  isSubmitting(): boolean;
  /** Runs `listener` once when the dialog closes. */
  onClose(listener: () => void): void;
}

export interface DialogOptions {
  title: string;
  /** The captioned fields, in order. */
  content: readonly Node[];
  /** The language of the dialog's own texts. */
  language: string;
  onSave(form: HTMLFormElement): Promise<void>;
  onDelete?: () => Promise<void>;
  onOpen?: (dialog: DialogHandle) => void;
  /** An extra style name, such as the wider three-column transaction layout. */
  variant?: string;
  /** Asks before a delete; the delete confirmation by default. */
  confirm?: () => Promise<boolean>;
}

let dialogCount = 0;

export function showDialog(options: DialogOptions): DialogHandle {
  const { language } = options;
  const titleId = `dialog-title-${++dialogCount}`;
  let submitting = false;
  let open = true;
  const closeListeners: Array<() => void> = [];

  const closeButton = h('button', { type: 'button', class: 'dialog-close', 'aria-label': text('cancel', language) }, '×');
  const deleteButton = options.onDelete
    ? h('button', { type: 'button', class: 'button button-danger dialog-delete' }, text('delete', language))
    : null;
  const cancelButton = h('button', { type: 'button', class: 'button button-secondary dialog-cancel' }, text('cancel', language));
  const saveButton = h('button', { type: 'submit', class: 'button button-primary dialog-save' }, text('save', language));
  const errorLine = h('p', { class: 'dialog-error', role: 'alert' });
  const form = h(
    'form',
    { class: 'dialog-form', novalidate: true },
    h('div', { class: 'dialog-fields' }, ...options.content),
    errorLine,
    h(
      'div',
      { class: 'dialog-footer' },
      h('div', { class: 'dialog-footer-start' }, deleteButton),
      h('div', { class: 'dialog-footer-end' }, cancelButton, saveButton),
    ),
  );
  const panel = h(
    'section',
    {
      class: `dialog${options.variant ? ` ${options.variant}` : ''}`,
      role: 'dialog',
      'aria-modal': 'true',
      'aria-labelledby': titleId,
      // A click on empty space keeps the focus in the dialog.
      tabindex: '-1',
    },
    h('header', { class: 'dialog-header' }, h('h2', { class: 'dialog-title', id: titleId }, options.title), closeButton),
    form,
  );
  const element = h('div', { class: 'dialog-backdrop' }, panel);
  const buttons = [closeButton, deleteButton, cancelButton, saveButton].filter((button) => button !== null);

  const handle: DialogHandle = {
    element,
    form,
    isOpen: () => open,
    isSubmitting: () => submitting,
    onClose: (listener) => void closeListeners.push(listener),
  };

  function setBusy(busy: boolean): void {
    submitting = busy;
    for (const button of buttons) button.disabled = busy;
    panel.setAttribute('aria-busy', String(busy));
  }

  function close(): void {
    if (!open) return;
    open = false;
    closeLayer(element);
    for (const listener of closeListeners.splice(0)) listener();
  }

  function requestClose(): void {
    if (!submitting) close();
  }

  async function run(action: () => Promise<void>): Promise<void> {
    setBusy(true);
    errorLine.textContent = '';
    try {
      await action();
      setBusy(false);
      close();
    } catch (failure) {
      setBusy(false);
      if (open) errorLine.textContent = errorMessage(failure);
    }
  }

  closeButton.addEventListener('click', requestClose);
  cancelButton.addEventListener('click', requestClose);
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    if (submitting) return;
    // The toolkit's own message at the first field that breaks its constraint.
    if (!form.reportValidity()) return;
    void run(() => options.onSave(form));
  });
  deleteButton?.addEventListener('click', () => {
    const onDelete = options.onDelete;
    if (!onDelete || submitting) return;
    void (async () => {
      const confirmed = await (options.confirm ?? defaultConfirm(language))();
      if (!confirmed || submitting || !open) return;
      await run(onDelete);
    })();
  });

  openLayer(element, requestClose);
  const firstField = focusableIn(form)[0];
  (firstField ?? closeButton).focus();
  options.onOpen?.(handle);
  return handle;
}

function defaultConfirm(language: string): () => Promise<boolean> {
  return () => confirmDelete(language);
}
