/** Records the native commands answer with. */

export interface TerminalInfo {
  id: string;
  name: string;
  path: string;
  is_installed: boolean;
  installed_version: string | null;
}

export interface VersionInfo {
  fileName: string | null;
  fileSize: number | null;
  version: string | null;
  downloadUrl: string | null;
}

export type TerminalStatus = "not-installed" | "unknown" | "needs-update" | "newer" | "up-to-date";
