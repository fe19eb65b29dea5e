import { describe, expect, it } from 'vitest';
import { TEXTS, TEXT_LANGUAGES, type TextKey } from './texts';

const englishKeys = Object.keys(TEXTS['en-US']) as TextKey[];
const ASIAN = ['zh-CN', 'zh-TW', 'ja-JP', 'ko-KR'] as const;

function placeholders(value: string): string[] {
  return (value.match(/\{[^{}]*\}/g) ?? []).sort();
}

describe('text table', () => {
  it('has a column for every language, each with the US English keys in the same order and non-empty trimmed texts', () => {
    expect(Object.keys(TEXTS)).toEqual([...TEXT_LANGUAGES]);
    for (const language of TEXT_LANGUAGES) {
      const column = TEXTS[language];
      expect(Object.keys(column), language).toEqual(englishKeys);
      for (const key of englishKeys) {
        const value = column[key];
        expect(typeof value, `${language}.${key}`).toBe('string');
        expect(value.trim().length, `${language}.${key}`).toBeGreaterThan(0);
        expect(value, `${language}.${key}`).toBe(value.trim());
      }
    }
  });

  it('gives British and European English the US English texts', () => {
    expect(TEXTS['en-GB']).toEqual(TEXTS['en-US']);
    expect(TEXTS['en-EU']).toEqual(TEXTS['en-US']);
  });

  it('translates every text of the Asian columns instead of borrowing the English one', () => {
    for (const language of ASIAN) {
      for (const key of englishKeys) {
        expect(TEXTS[language][key], `${language}.${key}`).not.toBe(TEXTS['en-US'][key]);
      }
    }
  });

  it('keeps the same placeholders as the English text in every column', () => {
    for (const language of TEXT_LANGUAGES) {
      for (const key of englishKeys) {
        expect(placeholders(TEXTS[language][key]), `${language}.${key}`).toEqual(
          placeholders(TEXTS['en-US'][key]),
        );
      }
    }
  });

  it('writes the Taiwan column in traditional script with its own wording, not as a copy of the simplified one', () => {
    expect(TEXTS['zh-TW']).not.toEqual(TEXTS['zh-CN']);
    expect(TEXTS['zh-TW'].myAccount).toContain('帳戶');
    expect(TEXTS['zh-TW'].save).toContain('儲存');
    expect(TEXTS['zh-CN'].myAccount).toContain('账户');
    expect(TEXTS['zh-CN'].save).toContain('保存');
    const simplifiedOnly = /[账户币价资产数据载删设选择现余额动场码请输个条买卖记录开关显隐统计编辑时间务类称结确总维务级]/u;
    const traditionalOnly = /[帳戶幣價資產數據載刪設選擇現餘額動場碼請輸個條買賣記錄開關顯隱統計編輯時間務類稱結確總維級]/u;
    for (const key of englishKeys) {
      expect(TEXTS['zh-TW'][key], `zh-TW.${key}`).not.toMatch(simplifiedOnly);
      expect(TEXTS['zh-CN'][key], `zh-CN.${key}`).not.toMatch(traditionalOnly);
    }
  });

  it('puts the counter words in the count texts that follow a number', () => {
    expect(TEXTS['zh-CN'].positionsCount).toBe('条持仓');
    expect(TEXTS['zh-TW'].transactionRecords).toBe('筆交易記錄');
    expect(TEXTS['ja-JP'].transactionRecords).toBe('件の取引');
    expect(TEXTS['ko-KR'].transactionRecords).toBe('건의 거래');
  });
});
