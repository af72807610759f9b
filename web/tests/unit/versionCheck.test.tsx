import { screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import {
  DOWNLOAD_URL,
  NO_URL,
  card,
  fakeBridge,
  flush,
  footerButtons,
  footerMessage,
  installed,
  renderApp,
  startApp,
  takeConsoleErrors,
  terminal,
  versionInfo,
} from "./harness";

const badge = () => screen.getByTitle("Click to check for latest version");
const button = (cardName: string, name: string) => within(card(cardName)).getByRole("button", { name });

describe("offline after a failed version check", () => {
  it("marks the badge, warns, disables installation and keeps removal", async () => {
    fakeBridge().expect("scan_mt5").resolve([terminal("A"), installed("B", "1.2")]);
    fakeBridge().expect("fetch_and_cache_latest").reject("Failed to connect: Dns Failed");
    const { user } = renderApp();
    await flush();
    expect(takeConsoleErrors()).toEqual([["Failed to fetch version:", "Failed to connect: Dns Failed"]]);

    expect(badge().textContent).toBe("Latest vOffline●");
    expect(badge().className).toBe("version clickable offline");
    expect(badge().querySelector(".offline-dot")?.textContent).toBe("●");
    expect(footerMessage().className).toBe("footer-alert warning");
    expect(footerMessage().textContent).toBe("⚠ Cannot connect to server. Check your internet connection.");

    expect(within(card("Terminal B")).getByText("✓ Up to Date (v1.2)").className).toBe("status installed");
    expect(button("Terminal A", "Install")).toHaveProperty("disabled", true);
    expect(button("Terminal B", "Uninstall")).toHaveProperty("disabled", false);
    expect(within(card("Terminal B")).queryByRole("button", { name: "Update" })).toBeNull();

    await user.click(screen.getByTitle("Select All"));
    expect(footerButtons()).toEqual(["Uninstall All (1)", "Install All (1)"]);
    expect(screen.getByRole("button", { name: "Install All (1)" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Uninstall All (1)" })).toHaveProperty("disabled", false);

    // While a new check runs the dot stays after the "...".
    const check = fakeBridge().expect("fetch_and_cache_latest");
    await user.click(badge());
    await flush();
    expect(badge().textContent).toBe("...●");
    check.resolve(versionInfo("1.3"));
    await flush();
    expect(badge().textContent).toBe("Latest v1.3");
    expect(badge().className).toBe("version clickable");
    expect(button("Terminal A", "Install")).toHaveProperty("disabled", false);
  });

  it("an error or success message is shown in place of the warning", async () => {
    fakeBridge().expect("scan_mt5").resolve([installed("B", "1.2")]);
    fakeBridge().expect("fetch_and_cache_latest").reject("offline");
    const { user } = renderApp();
    await flush();
    takeConsoleErrors();

    fakeBridge().expect("uninstall_ea", { terminalPath: installed("B", "1.2").path }).reject("Access denied");
    await user.click(button("Terminal B", "Uninstall"));
    await flush();
    expect(footerMessage().textContent).toBe("⚠ Access denied");
  });
});

describe("a version check without a version or an address", () => {
  it("'Unknown' allows installation and passes 'Unknown' on", async () => {
    const { user } = await startApp([terminal("A"), installed("B", "1.2")], versionInfo(null));
    expect(badge().textContent).toBe("Latest vUnknown");
    expect(footerMessage().textContent).toBe("Refresh Expert Advisors in MT5 Navigator to see updates.");
    expect(within(card("Terminal B")).getByText("✓ Up to Date (v1.2)")).toBeTruthy();

    fakeBridge()
      .expect("download_and_install_ea", { terminalPath: terminal("A").path, downloadUrl: DOWNLOAD_URL, version: "Unknown" })
      .resolve("Installed vUnknown: Vellomark-MT5-EA_vUnknown.ex5");
    fakeBridge().expect("scan_mt5").resolve([installed("A", "Unknown"), installed("B", "1.2")]);
    await user.click(button("Terminal A", "Install"));
    await flush(300);
    expect(footerMessage().textContent).toBe("✓ Installed vUnknown to Terminal A");
  });

  it.each([
    ["no address", versionInfo("1.3", null)],
    ["an empty address", versionInfo("1.3", "")],
  ])("%s: Install and Update show the guard text and call nothing", async (_, info) => {
    const { user } = await startApp([terminal("A"), installed("B", "1.2")], info);
    expect(badge().textContent).toBe("Latest v1.3");
    await user.click(button("Terminal A", "Install"));
    await flush(500);
    expect(footerMessage().textContent).toBe(`⚠ ${NO_URL}`);
    await user.click(button("Terminal B", "Update"));
    await user.click(screen.getByTitle("Select All"));
    await user.click(screen.getByRole("button", { name: "Install All (2)" }));
    await flush(500);
    expect(footerMessage().textContent).toBe(`⚠ ${NO_URL}`);
    // The guard touches nothing else: the selection stays and no card is busy.
    expect(document.querySelectorAll(".terminal-card.selected")).toHaveLength(2);
    expect(document.querySelector(".is-loading")).toBeNull();
  });

  it("the version badge checks again on each click, also while a check runs", async () => {
    const { user } = await startApp([installed("B", "1.2")]);
    const first = fakeBridge().expect("fetch_and_cache_latest");
    const second = fakeBridge().expect("fetch_and_cache_latest");
    await user.click(badge());
    await user.click(badge());
    await flush();
    expect(second.called).toBe(true);
    first.resolve(versionInfo("1.2"));
    await flush();
    // The first answer ends the "checking" display although the second still runs.
    expect(badge().textContent).toBe("Latest v1.2");
    expect(within(card("Terminal B")).getByText("✓ Up to Date (v1.2)")).toBeTruthy();
    second.resolve(versionInfo("1.4"));
    await flush();
    expect(within(card("Terminal B")).getByText("↑ v1.2 → v1.4").className).toBe("status needs-update");
  });
});
