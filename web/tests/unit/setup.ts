import { cleanup } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";
import { finishTest, startTest } from "./harness";

// Testing Library drains pending work with a zero timer and only advances it itself when it sees
// Jest's fake timers; this lets it do the same under Vitest's.
Object.assign(globalThis, { jest: { advanceTimersByTime: (ms: number) => vi.advanceTimersByTime(ms) } });

beforeEach(() => {
  vi.useFakeTimers();
  startTest();
});

afterEach(() => {
  try {
    finishTest();
  } finally {
    cleanup();
    vi.useRealTimers();
    vi.restoreAllMocks();
  }
});
