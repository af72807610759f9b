import { defineConfig } from "vitest/config";

// Real-Chromium layout checks of the built page; kept apart from the fast jsdom tests.
export default defineConfig({
  test: {
    environment: "node",
    include: ["tests/browser/**/*.test.ts"],
    testTimeout: 30_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
