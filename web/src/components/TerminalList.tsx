import type { ManagerFlows, ManagerState } from "../useManager";
import Checkbox from "./Checkbox";
import TerminalCard from "./TerminalCard";

interface Props {
  state: ManagerState;
  flows: ManagerFlows;
}

export default function TerminalList({ state, flows }: Props) {
  const count = state.terminals.length;
  return (
    <>
      <div className="section-header">
        <div className="header-left">
          <Checkbox
            title="Select All"
            checked={state.selectedIds.size === count}
            onChange={flows.toggleSelectAll}
          />
          <h2>{`${count} MT5 Terminal${count === 1 ? "" : "s"} Detected`}</h2>
        </div>
        <button className="scan-button" onClick={() => void flows.scanTerminals()}>
          ↻ Refresh
        </button>
      </div>
      <div className="terminals-list">
        {state.terminals.map((terminal) => (
          <TerminalCard
            key={terminal.id}
            terminal={terminal}
            latestVersion={state.latestVersion}
            isOffline={state.isOffline}
            selected={state.selectedIds.has(terminal.id)}
            installingId={state.installingId}
            uninstallingId={state.uninstallingId}
            onToggle={flows.toggleSelection}
            onInstall={(t) => void flows.installOne(t)}
            onUninstall={(t) => void flows.uninstallOne(t)}
          />
        ))}
      </div>
    </>
  );
}
