// Time and one-shot timers, handed to the flows so tests can fix the instant and run timers.

export type TimerHandle = unknown;

export interface Clock {
  now(): Date;
  setTimer(callback: () => void, ms: number): TimerHandle;
  clearTimer(handle: TimerHandle): void;
}

export const systemClock: Clock = {
  now: () => new Date(),
  setTimer: (callback, ms) => setTimeout(callback, ms),
  clearTimer: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};
