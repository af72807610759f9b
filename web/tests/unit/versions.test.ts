import { describe, expect, it } from "vitest";
import type { TerminalInfo } from "../../src/types";
import { compareVersions, terminalStatus } from "../../src/versions";

describe("compareVersions", () => {
  it.each([
    ["1.2", "1.2.0", 0],
    ["1.10", "1.9", 1],
    ["1.2.1", "1.3", -1],
    ["1.2-beta", "1.2", 0],
    ["V1.2", "1.2", -1],
    ["", "", 0],
    ["2", "10", -1],
    [" 3.+4", "3.4", 0],
    ["1.-1", "1.0", -1],
    ["1.x", "1", 0],
    ["1.2.3.4", "1.2.3", 1],
    ["0x10", "0", 0],
  ])("%j against %j gives %i", (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
    expect(compareVersions(b, a)).toBe(expected === 0 ? 0 : -expected);
  });
});

describe("terminalStatus", () => {
  const t = (is_installed: boolean, installed_version: string | null): TerminalInfo => ({
    id: "a",
    name: "A",
    path: "p",
    is_installed,
    installed_version,
  });

  it.each([
    [t(false, null), "1.3", "not-installed"],
    [t(true, ""), "1.3", "not-installed"],
    [t(true, null), "1.3", "not-installed"],
    [t(false, "1.3"), "1.3", "not-installed"],
    [t(true, "1.2"), "", "unknown"],
    [t(true, "1.2"), "Offline", "unknown"],
    [t(true, "1.2"), "Unknown", "unknown"],
    [t(true, "1.2"), "1.3", "needs-update"],
    [t(true, "1.10"), "1.9", "newer"],
    [t(true, "1.3.0"), "1.3", "up-to-date"],
  ])("%j against %j is %s", (terminal, latest, expected) => {
    expect(terminalStatus(terminal, latest)).toBe(expected);
  });
});
