export default function EmptyState({ onScan }: { onScan: () => void }) {
  return (
    <div className="empty-state">
      <h2>No Terminals Found</h2>
      <p>We couldn't find any MetaTrader 5 installations on this computer.</p>
      <p className="hint">Make sure MT5 is installed and has been launched at least once.</p>
      <button className="scan-button" style={{ marginTop: "1rem" }} onClick={onScan}>
        ↻ Scan Again
      </button>
    </div>
  );
}
