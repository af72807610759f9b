/** The page's root component: header, one body and footer, drawn from the state alone. */
import EmptyState from "./components/EmptyState";
import Footer from "./components/Footer";
import Header from "./components/Header";
import Loading from "./components/Loading";
import TerminalList from "./components/TerminalList";
import { useManager } from "./useManager";

export default function App() {
  const { state, flows } = useManager();

  let body;
  if (state.scanning) body = <Loading />;
  else if (state.terminals.length === 0) body = <EmptyState onScan={flows.scanTerminals} />;
  else body = <TerminalList state={state} flows={flows} />;

  return (
    <main className="container">
      <Header
        latestVersion={state.latestVersion}
        checkingVersion={state.checkingVersion}
        isOffline={state.isOffline}
        onCheckVersion={flows.checkLatestVersion}
      />
      {body}
      <Footer state={state} flows={flows} />
    </main>
  );
}
