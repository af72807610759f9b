import type { ManagerFlows, ManagerState } from "../useManager";
import { terminalStatus } from "../versions";

interface Props {
  state: ManagerState;
  flows: ManagerFlows;
}

function FooterMessage({ state }: { state: ManagerState }) {
  if (state.errorText) return <span className="footer-alert error">{`⚠ ${state.errorText}`}</span>;
  if (state.successText) return <span className="footer-alert success">{state.successText}</span>;
  if (state.isOffline)
    return <span className="footer-alert warning">⚠ Cannot connect to server. Check your internet connection.</span>;
  if (state.terminals.some((t) => t.is_installed))
    return <span className="footer-hint">Refresh Expert Advisors in MT5 Navigator to see updates.</span>;
  return <span className="footer-hint">Select terminals and click Install to get started.</span>;
}

export default function Footer({ state, flows }: Props) {
  const { terminals, selectedIds, latestVersion } = state;
  const selected = (id: string) => selectedIds.has(id);
  const busy = state.scanning || state.installingId !== null || state.uninstallingId !== null;

  const installed = terminals.filter((t) => t.is_installed);
  const selectedInstalled = installed.filter((t) => selected(t.id));
  const candidates = terminals.filter((t) => !t.is_installed || terminalStatus(t, latestVersion) === "needs-update");
  const selectedCandidates = candidates.filter((t) => selected(t.id));
  const showInstall = terminals.some((t) => {
    const status = terminalStatus(t, latestVersion);
    return selected(t.id) && (status === "not-installed" || status === "needs-update");
  });

  return (
    <footer className="footer">
      <div className="footer-left">
        <FooterMessage state={state} />
      </div>
      {terminals.length > 0 && (
        <div className="footer-buttons">
          {selectedInstalled.length > 0 && (
            <button className="uninstall-all-button" disabled={busy} onClick={() => void flows.uninstallSelected()}>
              {selectedInstalled.length === installed.length
                ? `Uninstall All (${installed.length})`
                : `Uninstall Selected (${selectedInstalled.length})`}
            </button>
          )}
          {showInstall && (
            <button
              className="install-all-button"
              disabled={busy || state.isOffline}
              onClick={() => void flows.installSelected()}
            >
              {selectedCandidates.length === candidates.length
                ? `Install All (${candidates.length})`
                : `Install Selected (${selectedCandidates.length})`}
            </button>
          )}
        </div>
      )}
    </footer>
  );
}
