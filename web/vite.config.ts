import { defineConfig } from "vitest/config";

export default defineConfig({
  oxc: { jsx: { runtime: "automatic" } },
  // No public/ folder: the build emits exactly the document, the script, the stylesheet and the logo.
  publicDir: false,
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: {
    // The logo must stay a file of its own: the shell serves it under its hashed name.
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  test: {
    environment: "jsdom",
    include: ["tests/unit/**/*.test.{ts,tsx}"],
    setupFiles: ["tests/unit/setup.ts"],
  },
});
