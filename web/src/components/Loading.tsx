export default function Loading() {
  return (
    <div className="loading">
      <div className="spinner" />
      <p>Scanning for MetaTrader 5 installations...</p>
    </div>
  );
}
