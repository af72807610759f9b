import type { TerminalInfo, TerminalStatus } from "../types";

interface Props {
  terminal: TerminalInfo;
  status: TerminalStatus;
  latestVersion: string;
}

export default function StatusLabel({ terminal, status, latestVersion }: Props) {
  const installed = terminal.installed_version;
  switch (status) {
    case "not-installed":
      return <span className="status not-installed">○ Not Installed</span>;
    case "needs-update":
      return <span className="status needs-update">{`↑ v${installed} → v${latestVersion}`}</span>;
    case "newer":
      return <span className="status newer">{`★ v${installed} (newer than server)`}</span>;
    case "up-to-date":
    case "unknown":
      return <span className="status installed">{`✓ Up to Date (v${installed})`}</span>;
  }
}
