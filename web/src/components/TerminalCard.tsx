import type { MouseEvent } from "react";
import type { TerminalInfo } from "../types";
import { terminalStatus } from "../versions";
import Checkbox from "./Checkbox";
import StatusLabel from "./StatusLabel";

interface Props {
  terminal: TerminalInfo;
  latestVersion: string;
  isOffline: boolean;
  selected: boolean;
  installingId: string | null;
  uninstallingId: string | null;
  onToggle: (id: string) => void;
  onInstall: (terminal: TerminalInfo) => void;
  onUninstall: (terminal: TerminalInfo) => void;
}

export default function TerminalCard(props: Props) {
  const { terminal, latestVersion, isOffline, selected, installingId, uninstallingId } = props;
  const status = terminalStatus(terminal, latestVersion);
  const installing = installingId === terminal.id;
  const uninstalling = uninstallingId === terminal.id;
  const busy = installing || uninstalling;
  const showInstall = status === "not-installed" || status === "needs-update";

  // A button's click starts its flow and must not also toggle the card.
  function handle(action: (terminal: TerminalInfo) => void) {
    return (event: MouseEvent) => {
      event.stopPropagation();
      action(terminal);
    };
  }

  const installClass = terminal.is_installed ? "update-button" : "install-button";
  return (
    <div className={selected ? "terminal-card selected" : "terminal-card"} onClick={() => props.onToggle(terminal.id)}>
      <div className="terminal-info">
        <Checkbox checked={selected} onChange={() => props.onToggle(terminal.id)} />
        <h3>{terminal.name}</h3>
      </div>
      <div className="terminal-actions">
        <StatusLabel terminal={terminal} status={status} latestVersion={latestVersion} />
        {showInstall && (
          <button
            className={installing ? `${installClass} is-loading` : installClass}
            disabled={busy || isOffline}
            onClick={handle(props.onInstall)}
          >
            {installing ? (
              <>
                <span className="btn-spinner" /> Installing...
              </>
            ) : terminal.is_installed ? (
              "Update"
            ) : (
              "Install"
            )}
          </button>
        )}
        {terminal.is_installed && (
          <button
            className={uninstalling ? "uninstall-button is-loading" : "uninstall-button"}
            disabled={busy}
            onClick={handle(props.onUninstall)}
          >
            {uninstalling ? (
              <>
                <span className="btn-spinner" /> Removing...
              </>
            ) : (
              "Uninstall"
            )}
          </button>
        )}
      </div>
    </div>
  );
}
