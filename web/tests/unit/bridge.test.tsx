import { screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { invokeCommand, openInBrowser } from "../../src/bridge";
import { PORTAL_URL } from "../../src/config";
import { fakeBridge, startApp } from "./harness";

describe("invokeCommand and openInBrowser", () => {
  it("sends an empty argument object when none is given, and hands the options on", async () => {
    fakeBridge().expect("scan_mt5").resolve([]);
    await expect(invokeCommand("scan_mt5")).resolves.toEqual([]);
    fakeBridge().expect("scan_mt5").resolve([]);
    await invokeCommand("scan_mt5", {}, { headers: 1 });
    expect(fakeBridge().calls).toEqual([
      { name: "scan_mt5", args: {}, options: undefined },
      { name: "scan_mt5", args: {}, options: { headers: 1 } },
    ]);
  });

  it("rejects with the bridge's error value unchanged", async () => {
    fakeBridge().expect("uninstall_ea", { terminalPath: "x" }).reject("Experts directory not found");
    await expect(invokeCommand("uninstall_ea", { terminalPath: "x" })).rejects.toBe("Experts directory not found");
  });

  it("rejects, rather than throws, when the page runs without the bridge", async () => {
    delete window.__VELLOMARK_INTERNALS__;
    const call = invokeCommand("scan_mt5");
    await expect(call).rejects.toBeInstanceOf(TypeError);
  });

  it("openInBrowser sends the url key alone and resolves with nothing", async () => {
    fakeBridge().expect("opener.open_url", { url: "https://example.test" }).resolve(null);
    await expect(openInBrowser("https://example.test")).resolves.toBeUndefined();
  });

  it("the logo opens the portal origin", async () => {
    const { user } = await startApp([]);
    const open = fakeBridge().expect("opener.open_url", { url: PORTAL_URL }).resolve(null);
    await user.click(screen.getByRole("img", { name: "Vellomark" }));
    expect(open.called).toBe(true);
  });
});
