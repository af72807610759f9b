/** The page's whole state and the flows that drive the native commands. */
import { useEffect, useRef, useState } from "react";
import { type BatchFailure, batchReport } from "./batchReport";
import { invokeCommand } from "./bridge";
import type { TerminalInfo, VersionInfo } from "./types";
import { terminalStatus } from "./versions";

const MIN_BUSY_MS = 300;
const SUCCESS_MS = 3000;
const NO_DOWNLOAD_URL = "No download URL available. Please check your internet connection.";

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Keeps a quick success visible long enough for the busy state to be seen.
async function waitMinimumBusy(startedAt: number): Promise<void> {
  const elapsed = Date.now() - startedAt;
  if (elapsed < MIN_BUSY_MS) await sleep(MIN_BUSY_MS - elapsed);
}

type Operation = (terminal: TerminalInfo) => Promise<unknown>;
type BusySetter = (id: string | null) => void;

export function useManager() {
  const [terminals, setTerminals] = useState<TerminalInfo[]>([]);
  const [latestVersion, setLatestVersion] = useState("");
  const [latestDownloadUrl, setLatestDownloadUrl] = useState<string | null>(null);
  const [scanning, setScanning] = useState(true);
  const [installingId, setInstallingId] = useState<string | null>(null);
  const [uninstallingId, setUninstallingId] = useState<string | null>(null);
  const [errorText, setErrorText] = useState<string | null>(null);
  const [successText, setSuccessText] = useState<string | null>(null);
  const [selectedIds, setSelectedIds] = useState<ReadonlySet<string>>(() => new Set());
  const [checkingVersion, setCheckingVersion] = useState(false);

  const isOffline = latestVersion === "Offline";

  // Never cancelled: a later message may be cleared early by an earlier message's timer.
  function showSuccess(text: string) {
    setSuccessText(text);
    setTimeout(() => setSuccessText(null), SUCCESS_MS);
  }

  async function checkLatestVersion() {
    setCheckingVersion(true);
    try {
      const info = await invokeCommand<VersionInfo>("fetch_and_cache_latest");
      setLatestVersion(info.version || "Unknown");
      setLatestDownloadUrl(info.downloadUrl || null);
    } catch (error) {
      console.error("Failed to fetch version:", error);
      setLatestVersion("Offline");
      setLatestDownloadUrl(null);
    } finally {
      setCheckingVersion(false);
    }
  }

  async function scanTerminals() {
    setScanning(true);
    setErrorText(null);
    try {
      let list: TerminalInfo[];
      try {
        list = await invokeCommand<TerminalInfo[]>("scan_mt5");
      } catch (error) {
        setErrorText(String(error));
        return;
      }
      setTerminals(list);
      setSelectedIds(new Set());
      await checkLatestVersion();
    } finally {
      setScanning(false);
    }
  }

  async function refreshTerminals() {
    try {
      setTerminals(await invokeCommand<TerminalInfo[]>("scan_mt5"));
    } catch (error) {
      console.error("Failed to refresh terminals:", error);
    }
  }

  // One installation or removal: its failure is shown in the footer and skips the refresh.
  async function runOne(terminal: TerminalInfo, setBusyId: BusySetter, operate: Operation, success: string) {
    setBusyId(terminal.id);
    setErrorText(null);
    setSuccessText(null);
    try {
      const startedAt = Date.now();
      try {
        await operate(terminal);
      } catch (error) {
        setErrorText(String(error));
        return;
      }
      await waitMinimumBusy(startedAt);
      showSuccess(success);
      await refreshTerminals();
    } finally {
      setBusyId(null);
    }
  }

  // One terminal after another; a failure does not stop the batch, and any failure ends it with an error.
  async function runBatch(targets: TerminalInfo[], setBusyId: BusySetter, operate: Operation, done: string) {
    setErrorText(null);
    setSuccessText(null);
    let count = 0;
    const failures: BatchFailure[] = [];
    for (const terminal of targets) {
      setBusyId(terminal.id);
      const startedAt = Date.now();
      try {
        await operate(terminal);
      } catch (error) {
        console.error(error);
        failures.push({ name: terminal.name, error: String(error) });
        continue;
      }
      await waitMinimumBusy(startedAt);
      count++;
      await refreshTerminals();
    }
    setBusyId(null);
    const report = batchReport(done, count, failures);
    if (report.kind === "success") showSuccess(report.text);
    else setErrorText(report.text);
    await refreshTerminals();
  }

  // Flows below read the values of the display they were started from, on purpose.
  const install: Operation = (terminal) =>
    invokeCommand("download_and_install_ea", {
      terminalPath: terminal.path,
      downloadUrl: latestDownloadUrl,
      version: latestVersion,
    });
  const uninstall: Operation = (terminal) => invokeCommand("uninstall_ea", { terminalPath: terminal.path });

  function canInstall(): boolean {
    if (!latestDownloadUrl || !latestVersion) {
      setErrorText(NO_DOWNLOAD_URL);
      return false;
    }
    return true;
  }

  async function installOne(terminal: TerminalInfo) {
    if (!canInstall()) return;
    await runOne(terminal, setInstallingId, install, `✓ Installed v${latestVersion} to ${terminal.name}`);
  }

  async function installSelected() {
    if (!canInstall()) return;
    const targets = terminals.filter(
      (t) => selectedIds.has(t.id) && (!t.is_installed || terminalStatus(t, latestVersion) === "needs-update"),
    );
    await runBatch(targets, setInstallingId, install, `Installed v${latestVersion} to`);
  }

  async function uninstallOne(terminal: TerminalInfo) {
    await runOne(terminal, setUninstallingId, uninstall, `✓ Uninstalled EA from ${terminal.name}`);
  }

  async function uninstallSelected() {
    const targets = terminals.filter((t) => selectedIds.has(t.id) && t.is_installed);
    await runBatch(targets, setUninstallingId, uninstall, "Uninstalled EA from");
  }

  // Starts from the newest selection, so two toggles between two displays both count.
  function toggleSelection(id: string) {
    setSelectedIds((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  }

  function toggleSelectAll() {
    setSelectedIds(selectedIds.size === terminals.length ? new Set() : new Set(terminals.map((t) => t.id)));
  }

  // A ref, not the dependency list, keeps the development double mount from scanning twice.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    void scanTerminals();
  }, []);

  return {
    state: {
      terminals,
      latestVersion,
      latestDownloadUrl,
      scanning,
      installingId,
      uninstallingId,
      errorText,
      successText,
      selectedIds,
      checkingVersion,
      isOffline,
    },
    flows: {
      scanTerminals,
      checkLatestVersion,
      installOne,
      installSelected,
      uninstallOne,
      uninstallSelected,
      toggleSelection,
      toggleSelectAll,
    },
  };
}

export type ManagerState = ReturnType<typeof useManager>["state"];
export type ManagerFlows = ReturnType<typeof useManager>["flows"];
