import { afterEach, describe, expect, it, vi } from "vitest";

/** The portal address of the page as a build with this VITE_PORTAL_URL setting makes it. */
async function portalBuiltWith(setting: string) {
  vi.stubEnv("VITE_PORTAL_URL", setting);
  vi.resetModules();
  return (await import("../../src/config")).PORTAL_URL;
}

afterEach(() => {
  vi.unstubAllEnvs();
});

describe("the portal address", () => {
  it("is the one the build names", async () => {
    expect(await portalBuiltWith("http://127.0.0.1:8123")).toBe("http://127.0.0.1:8123");
  });

  it("is the production portal when the build names none", async () => {
    expect(await portalBuiltWith("")).toBe("https://portal.vellomark.com");
  });
});
