/** Shared set-up for the page tests: a strict fake bridge, fake timers and the app as shipped. */
import { act, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { StrictMode } from "react";
import { expect, vi } from "vitest";
import App from "../../src/App";
import type { TerminalInfo, VersionInfo } from "../../src/types";
import { FakeBridge } from "./fakeBridge";

export const NO_URL = "No download URL available. Please check your internet connection.";
export const DOWNLOAD_URL = "https://portal.example.test/files/Vellomark-MT5-EA_v1.3.zip";

let bridge: FakeBridge;
let consoleErrors: unknown[][] = [];

export function startTest(): void {
  bridge = new FakeBridge();
  window.__VELLOMARK_INTERNALS__ = { invoke: bridge.invoke };
  consoleErrors = [];
  vi.spyOn(console, "error").mockImplementation((...args: unknown[]) => {
    consoleErrors.push(args);
  });
}

export function finishTest(): void {
  delete window.__VELLOMARK_INTERNALS__;
  bridge.verify();
  expect(consoleErrors, "console errors nobody checked").toEqual([]);
}

export function fakeBridge(): FakeBridge {
  return bridge;
}

/** The console errors written since the last look, then forgotten. */
export function takeConsoleErrors(): unknown[][] {
  const taken = consoleErrors;
  consoleErrors = [];
  return taken;
}

export function terminal(id: string, fields: Partial<TerminalInfo> = {}): TerminalInfo {
  return {
    id,
    name: `Terminal ${id}`,
    path: `C:\\Users\\trader\\AppData\\Roaming\\MetaQuotes\\Terminal\\${id}`,
    is_installed: false,
    installed_version: null,
    ...fields,
  };
}

export function installed(id: string, version: string, fields: Partial<TerminalInfo> = {}): TerminalInfo {
  return terminal(id, { is_installed: true, installed_version: version, ...fields });
}

export function versionInfo(version: string | null, downloadUrl: string | null = DOWNLOAD_URL): VersionInfo {
  return { fileName: "Vellomark-MT5-EA.zip", fileSize: 1024, version, downloadUrl };
}

export function installArgs(id: string, version = "1.3") {
  return { terminalPath: terminal(id).path, downloadUrl: DOWNLOAD_URL, version };
}

export function removeArgs(id: string) {
  return { terminalPath: terminal(id).path };
}

/** Lets answered calls, state updates and due timers run. */
export async function flush(ms = 0): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

export function renderApp() {
  const user = userEvent.setup({ delay: null });
  render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
  return { user };
}

/** Renders the page and lets its first scan and version check answer. */
export async function startApp(terminals: TerminalInfo[], info: VersionInfo | Error = versionInfo("1.3")) {
  bridge.expect("scan_mt5").resolve(terminals);
  const check = bridge.expect("fetch_and_cache_latest");
  if (info instanceof Error) check.reject(info.message);
  else check.resolve(info);
  const app = renderApp();
  await flush();
  if (info instanceof Error) takeConsoleErrors();
  return app;
}

export function card(name: string): HTMLElement {
  const heading = screen.getByRole("heading", { name });
  return heading.closest(".terminal-card") as HTMLElement;
}

export function cardActions(name: string): HTMLElement {
  return card(name).querySelector(".terminal-actions") as HTMLElement;
}

export function footerMessage(): HTMLElement {
  return document.querySelector(".footer-left > *") as HTMLElement;
}

export function footerButtons(): string[] {
  return [...document.querySelectorAll(".footer-buttons button")].map((b) => b.textContent ?? "");
}
