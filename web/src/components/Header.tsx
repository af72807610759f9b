import { openInBrowser } from "../bridge";
import { PORTAL_URL } from "../config";
import logoUrl from "../assets/logo.png";

interface Props {
  latestVersion: string;
  checkingVersion: boolean;
  isOffline: boolean;
  onCheckVersion: () => void;
}

export default function Header({ latestVersion, checkingVersion, isOffline, onCheckVersion }: Props) {
  return (
    <header className="header">
      <div className="header-content">
        {/* A failure to open the portal is not shown to the user. */}
        <img src={logoUrl} className="logo clickable" alt="Vellomark" onClick={() => void openInBrowser(PORTAL_URL)} />
        <div>
          <h1>Vellomark EA Manager</h1>
          <p className="header-desc">Manage your Vellomark EA across all MT5 terminals</p>
        </div>
      </div>
      <span
        className={isOffline ? "version clickable offline" : "version clickable"}
        title="Click to check for latest version"
        onClick={onCheckVersion}
      >
        {checkingVersion ? "..." : `Latest v${latestVersion}`}
        {isOffline && <span className="offline-dot">●</span>}
      </span>
    </header>
  );
}
