import { screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import {
  fakeBridge,
  flush,
  footerMessage,
  installed,
  renderApp,
  takeConsoleErrors,
  terminal,
  versionInfo,
} from "./harness";

const badge = () => screen.getByTitle("Click to check for latest version");

describe("first display", () => {
  it("shows the loading screen through the scan and the version check, then the list", async () => {
    const scan = fakeBridge().expect("scan_mt5");
    const check = fakeBridge().expect("fetch_and_cache_latest");
    renderApp();
    await flush();

    expect(screen.getByText("Scanning for MetaTrader 5 installations...")).toBeTruthy();
    expect(document.querySelector(".loading .spinner")).not.toBeNull();
    expect(badge().textContent).toBe("Latest v");
    expect(footerMessage().className).toBe("footer-hint");
    expect(footerMessage().textContent).toBe("Select terminals and click Install to get started.");
    expect(document.querySelector(".footer-buttons")).toBeNull();

    scan.resolve([terminal("A"), installed("B", "1.3")]);
    await flush();
    expect(check.called).toBe(true);
    expect(badge().textContent).toBe("...");
    expect(screen.getByText("Scanning for MetaTrader 5 installations...")).toBeTruthy();

    check.resolve(versionInfo("1.3"));
    await flush();
    expect(screen.queryByText("Scanning for MetaTrader 5 installations...")).toBeNull();
    expect(badge().textContent).toBe("Latest v1.3");
    expect(screen.getByRole("heading", { name: "2 MT5 Terminals Detected" })).toBeTruthy();
    expect(footerMessage().textContent).toBe("Refresh Expert Advisors in MT5 Navigator to see updates.");
    // The strict bridge also proves the development double mount scanned only once.
  });

  it("one terminal is counted without the plural", async () => {
    fakeBridge().expect("scan_mt5").resolve([terminal("A")]);
    fakeBridge().expect("fetch_and_cache_latest").resolve(versionInfo("1.3"));
    renderApp();
    await flush();
    expect(screen.getByRole("heading", { name: "1 MT5 Terminal Detected" })).toBeTruthy();
  });

  it("an empty list still checks the version and shows the empty screen", async () => {
    fakeBridge().expect("scan_mt5").resolve([]);
    fakeBridge().expect("fetch_and_cache_latest").resolve(versionInfo("1.3"));
    renderApp();
    await flush();
    expect(screen.getByRole("heading", { name: "No Terminals Found" })).toBeTruthy();
    expect(screen.getByText("We couldn't find any MetaTrader 5 installations on this computer.")).toBeTruthy();
    expect(screen.getByText("Make sure MT5 is installed and has been launched at least once.")).toBeTruthy();
    expect(screen.getByRole("button", { name: "↻ Scan Again" })).toBeTruthy();
    expect(badge().textContent).toBe("Latest v1.3");
    expect(document.querySelector(".footer-buttons")).toBeNull();
  });
});

describe("a failed first scan", () => {
  it("shows the empty body and the error, and checks no version", async () => {
    fakeBridge().expect("scan_mt5").reject("Could not find AppData directory");
    const { user } = renderApp();
    await flush();
    expect(screen.getByRole("heading", { name: "No Terminals Found" })).toBeTruthy();
    expect(footerMessage().className).toBe("footer-alert error");
    expect(footerMessage().textContent).toBe("⚠ Could not find AppData directory");
    expect(badge().textContent).toBe("Latest v");

    // Scan Again clears the error as it starts.
    const scan = fakeBridge().expect("scan_mt5");
    await user.click(screen.getByRole("button", { name: "↻ Scan Again" }));
    await flush();
    expect(footerMessage().textContent).toBe("Select terminals and click Install to get started.");
    scan.resolve([terminal("A")]);
    fakeBridge().expect("fetch_and_cache_latest").resolve(versionInfo("1.3"));
    await flush();
    expect(screen.getByRole("heading", { name: "1 MT5 Terminal Detected" })).toBeTruthy();
  });

  it("shows the text of a missing bridge", async () => {
    delete window.__VELLOMARK_INTERNALS__;
    renderApp();
    await flush();
    expect(footerMessage().textContent).toMatch(/^⚠ TypeError: /);
  });

  it("a later failed scan keeps the former list and version", async () => {
    fakeBridge().expect("scan_mt5").resolve([terminal("A")]);
    fakeBridge().expect("fetch_and_cache_latest").resolve(versionInfo("1.3"));
    const { user } = renderApp();
    await flush();
    fakeBridge().expect("scan_mt5").reject("Failed to read terminals directory: Not a directory (os error 20)");
    await user.click(screen.getByRole("button", { name: "↻ Refresh" }));
    await flush();
    expect(screen.getByRole("heading", { name: "Terminal A" })).toBeTruthy();
    expect(badge().textContent).toBe("Latest v1.3");
    expect(footerMessage().textContent).toBe("⚠ Failed to read terminals directory: Not a directory (os error 20)");
    expect(takeConsoleErrors()).toEqual([]);
  });
});
