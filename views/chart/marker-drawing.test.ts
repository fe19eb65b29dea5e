// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { SVG_NS } from '../svg';
import type { ChartLabels } from './chart-drawing';
import { drawMarkers } from './marker-drawing';
import type { TrendModel } from './model';

function model(days: string[]): TrendModel {
  return {
    layout: { plotBottom: 196 },
    scales: { x: (time: number) => time / 86_400_000 / 10 },
    markers: days.map((day, index) => ({ day, time: Date.parse(day), transactions: new Array(index + 1).fill({}) })),
  } as unknown as TrendModel;
}

const labels = (title: (time: number, count: number) => string): ChartLabels => ({ date: () => '', markerTitle: title });

describe('drawMarkers', () => {
  it('draws one SVG circle per market day with its day, place and tooltip', () => {
    const group = document.createElementNS(SVG_NS, 'g');
    drawMarkers(group, model(['2024-01-03', '2024-01-05']), labels((time, count) => `${new Date(time).toISOString().slice(0, 10)} · ${count}`));
    const circles = [...group.querySelectorAll('circle')];
    expect(circles.map((circle) => [circle.namespaceURI, circle.getAttribute('class'), circle.getAttribute('data-day'), circle.getAttribute('cy'), circle.getAttribute('r')])).toEqual([
      [SVG_NS, 'trend-marker', '2024-01-03', '196', '4'],
      [SVG_NS, 'trend-marker', '2024-01-05', '196', '4'],
    ]);
    expect(circles.map((circle) => circle.getAttribute('cx'))).toEqual(['1972.5', '1972.7']);
    expect(circles.map((circle) => circle.querySelector('title')?.textContent)).toEqual(['2024-01-03 · 1', '2024-01-05 · 2']);
  });

  it('shows markup characters in a tooltip as text', () => {
    const group = document.createElementNS(SVG_NS, 'g');
    const hostile = `<img src=x onerror="alert(1)"> & "quoted"\u00a0`;
    drawMarkers(group, model(['2024-01-03']), labels(() => hostile));
    expect(group.querySelector('title')?.textContent).toBe(hostile);
    expect(group.querySelector('img')).toBeNull();
    expect(group.children).toHaveLength(1);
  });

  it('leaves the group empty without markers, also after drawing some', () => {
    const group = document.createElementNS(SVG_NS, 'g');
    drawMarkers(group, model(['2024-01-03']), labels(() => 'x'));
    drawMarkers(group, model([]), labels(() => 'x'));
    expect(group.childNodes).toHaveLength(0);
  });
});
