/** Version comparison and the status of a terminal against the latest version. */
import type { TerminalInfo, TerminalStatus } from "./types";

// Like parseInt: leading white space, one optional sign, then digits; anything else counts as 0.
function pieceValue(piece: string): number {
  const value = parseInt(piece, 10);
  return Number.isNaN(value) ? 0 : value;
}

export function compareVersions(a: string, b: string): -1 | 0 | 1 {
  const left = a.split(".").map(pieceValue);
  const right = b.split(".").map(pieceValue);
  const length = Math.max(left.length, right.length);
  for (let i = 0; i < length; i++) {
    const x = left[i] ?? 0;
    const y = right[i] ?? 0;
    if (x < y) return -1;
    if (x > y) return 1;
  }
  return 0;
}

export function terminalStatus(terminal: TerminalInfo, latestVersion: string): TerminalStatus {
  if (!terminal.is_installed || !terminal.installed_version) return "not-installed";
  if (latestVersion === "" || latestVersion === "Offline" || latestVersion === "Unknown") return "unknown";
  const c = compareVersions(terminal.installed_version, latestVersion);
  if (c < 0) return "needs-update";
  if (c > 0) return "newer";
  return "up-to-date";
}
