// A fixed instant and one-shot timers that run only when the test says so.

import type { Clock, TimerHandle } from '../clock';

interface Timer {
  id: number;
  callback: () => void;
  ms: number;
}

export class FakeClock implements Clock {
  private instant: Date;
  private timers: Timer[] = [];
  private nextId = 1;

  constructor(iso = '2026-03-31T12:00:00Z') {
    this.instant = new Date(iso);
  }

  now(): Date {
    return new Date(this.instant.getTime());
  }

  setNow(iso: string): void {
    this.instant = new Date(iso);
  }

  setTimer(callback: () => void, ms: number): TimerHandle {
    const timer = { id: this.nextId++, callback, ms };
    this.timers.push(timer);
    return timer.id;
  }

  clearTimer(handle: TimerHandle): void {
    this.timers = this.timers.filter((timer) => timer.id !== handle);
  }

  get pendingTimers(): number {
    return this.timers.length;
  }

  /** Runs the timers pending now, in the order they were set. */
  runTimers(): void {
    const due = this.timers;
    this.timers = [];
    for (const timer of due) timer.callback();
  }
}
