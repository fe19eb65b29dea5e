import { describe, expect, it } from 'vitest';
import { createTestApp } from '../testing/test-app';
import { choosePreference } from './choose-preference';

describe('choosePreference', () => {
  it('adopts and stores a language, clears the status line and renders', () => {
    const { app, store, views } = createTestApp();
    app.state.status = 'Saved';
    choosePreference(app, 'language', 'ko-KR');
    expect(app.state.language).toBe('ko-KR');
    expect(app.state.status).toBe('');
    expect(store.getItem('tarnvelle-language')).toBe('ko-KR');
    expect(views.drawn).toEqual(['workspace']);
  });

  it('adopts and stores a reporting currency, keeping the status line', () => {
    const { app, store } = createTestApp();
    app.state.status = 'Saved';
    choosePreference(app, 'reporting-currency', 'JPY');
    expect(app.state.reportingCurrency).toBe('JPY');
    expect(app.state.status).toBe('Saved');
    expect(store.getItem('tarnvelle-reporting-currency')).toBe('JPY');
  });

  it('keeps the choice for the session when the store refuses the write', () => {
    const { app, store, views } = createTestApp();
    store.failWrites = true;
    choosePreference(app, 'language', 'zh-TW');
    expect(app.state.language).toBe('zh-TW');
    expect(views.drawn).toEqual(['workspace']);
  });
});
