import { screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import {
  card,
  cardActions as actions,
  fakeBridge,
  flush,
  footerMessage,
  installArgs,
  installed,
  removeArgs,
  startApp,
  takeConsoleErrors,
  terminal,
  versionInfo,
} from "./harness";

describe("installOne", () => {
  it("shows the busy button for at least 300 ms, then the message, then refreshes", async () => {
    const { user } = await startApp([terminal("A"), installed("B", "1.3")]);
    const install = fakeBridge().expect("download_and_install_ea", installArgs("A"));
    await user.click(within(card("Terminal A")).getByRole("button", { name: "Install" }));
    await flush();

    const busy = within(card("Terminal A")).getByRole("button", { name: "Installing..." });
    expect(busy.className).toBe("install-button is-loading");
    expect(busy.innerHTML).toBe('<span class="btn-spinner"></span> Installing...');
    expect(busy).toHaveProperty("disabled", true);
    // Only the card being worked on is busy.
    expect(within(card("Terminal B")).getByRole("button", { name: "Uninstall" })).toHaveProperty("disabled", false);

    await flush(100);
    install.resolve("Installed v1.3: Vellomark-MT5-EA_v1.3.ex5");
    await flush(199);
    expect(footerMessage().className).toBe("footer-hint");
    expect(busy.className).toBe("install-button is-loading");

    const refresh = fakeBridge().expect("scan_mt5");
    await flush(1);
    expect(refresh.called).toBe(true);
    expect(footerMessage().className).toBe("footer-alert success");
    expect(footerMessage().textContent).toBe("✓ Installed v1.3 to Terminal A");
    // The card changes only with the re-scanned records, and stays busy until then.
    expect(actions("Terminal A").textContent).toBe("○ Not Installed Installing...");

    refresh.resolve([installed("A", "1.3"), installed("B", "1.3")]);
    await flush();
    expect(actions("Terminal A").textContent).toBe("✓ Up to Date (v1.3)Uninstall");

    await flush(2999);
    expect(footerMessage().textContent).toBe("✓ Installed v1.3 to Terminal A");
    await flush(1);
    expect(footerMessage().textContent).toBe("Refresh Expert Advisors in MT5 Navigator to see updates.");
  });

  it("adds no wait after a call that took longer than 300 ms", async () => {
    const { user } = await startApp([installed("A", "1.2")]);
    const install = fakeBridge().expect("download_and_install_ea", installArgs("A"));
    await user.click(within(card("Terminal A")).getByRole("button", { name: "Update" }));
    await flush();
    expect(within(card("Terminal A")).getByRole("button", { name: "Installing..." }).className).toBe(
      "update-button is-loading",
    );
    // The uninstall button of a busy card is disabled too.
    expect(within(card("Terminal A")).getByRole("button", { name: "Uninstall" })).toHaveProperty("disabled", true);
    await flush(400);
    const refresh = fakeBridge().expect("scan_mt5");
    install.resolve("Installed");
    await flush();
    expect(refresh.called).toBe(true);
  });

  it("a failure shows the command's text at once and skips the refresh", async () => {
    const { user } = await startApp([terminal("A")]);
    fakeBridge().expect("download_and_install_ea", installArgs("A")).reject("Failed to open ZIP: invalid Zip archive");
    await user.click(within(card("Terminal A")).getByRole("button", { name: "Install" }));
    await flush();
    expect(footerMessage().className).toBe("footer-alert error");
    expect(footerMessage().textContent).toBe("⚠ Failed to open ZIP: invalid Zip archive");
    expect(within(card("Terminal A")).getByRole("button", { name: "Install" })).toHaveProperty("disabled", false);
    expect(takeConsoleErrors()).toEqual([]);
  });

  it("keeps the version it started with when the badge changes it meanwhile", async () => {
    const { user } = await startApp([terminal("A")]);
    const install = fakeBridge().expect("download_and_install_ea", installArgs("A"));
    fakeBridge().expect("fetch_and_cache_latest").resolve(versionInfo("1.4"));
    await user.click(within(card("Terminal A")).getByRole("button", { name: "Install" }));
    await user.click(screen.getByTitle("Click to check for latest version"));
    await flush();
    expect(screen.getByTitle("Click to check for latest version").textContent).toBe("Latest v1.4");
    fakeBridge().expect("scan_mt5").resolve([installed("A", "1.3")]);
    install.resolve("Installed");
    await flush(300);
    expect(footerMessage().textContent).toBe("✓ Installed v1.3 to Terminal A");
    expect(actions("Terminal A").textContent).toBe("↑ v1.3 → v1.4UpdateUninstall");
  });

  it("a failed refresh goes to the console only and keeps the cards", async () => {
    const { user } = await startApp([terminal("A")]);
    fakeBridge().expect("download_and_install_ea", installArgs("A")).resolve("Installed");
    fakeBridge().expect("scan_mt5").reject("Could not find AppData directory");
    await user.click(within(card("Terminal A")).getByRole("button", { name: "Install" }));
    await flush(300);
    expect(takeConsoleErrors()).toEqual([["Failed to refresh terminals:", "Could not find AppData directory"]]);
    expect(footerMessage().textContent).toBe("✓ Installed v1.3 to Terminal A");
    expect(actions("Terminal A").textContent).toBe("○ Not InstalledInstall");
  });
});

describe("uninstallOne", () => {
  it("shows the busy button for at least 300 ms, then the message, then refreshes", async () => {
    const { user } = await startApp([installed("A", "1.3")]);
    const remove = fakeBridge().expect("uninstall_ea", removeArgs("A"));
    await user.click(within(card("Terminal A")).getByRole("button", { name: "Uninstall" }));
    await flush();
    const busy = within(card("Terminal A")).getByRole("button", { name: "Removing..." });
    expect(busy.className).toBe("uninstall-button is-loading");
    expect(busy.innerHTML).toBe('<span class="btn-spinner"></span> Removing...');
    expect(busy).toHaveProperty("disabled", true);

    remove.resolve("Deleted 2 file(s)");
    await flush(299);
    expect(footerMessage().className).toBe("footer-hint");
    const refresh = fakeBridge().expect("scan_mt5");
    await flush(1);
    expect(footerMessage().textContent).toBe("✓ Uninstalled EA from Terminal A");
    refresh.resolve([terminal("A")]);
    await flush();
    expect(actions("Terminal A").textContent).toBe("○ Not InstalledInstall");
    await flush(3000);
    expect(footerMessage().textContent).toBe("Select terminals and click Install to get started.");
  });

  it("works offline, and its failure replaces an earlier error", async () => {
    const { user } = await startApp([installed("A", "1.3")], new Error("offline"));
    fakeBridge().expect("uninstall_ea", removeArgs("A")).reject("Experts directory not found");
    await user.click(within(card("Terminal A")).getByRole("button", { name: "Uninstall" }));
    await flush();
    expect(footerMessage().textContent).toBe("⚠ Experts directory not found");
    expect(within(card("Terminal A")).getByRole("button", { name: "Uninstall" })).toHaveProperty("disabled", false);

    fakeBridge().expect("uninstall_ea", removeArgs("A"));
    await user.click(within(card("Terminal A")).getByRole("button", { name: "Uninstall" }));
    await flush();
    // Cleared as the second removal starts.
    expect(footerMessage().className).toBe("footer-alert warning");
  });

  it("an installation starting clears the last success message", async () => {
    const { user } = await startApp([terminal("A"), installed("B", "1.3")]);
    fakeBridge().expect("uninstall_ea", removeArgs("B")).resolve("Deleted 1 file(s)");
    fakeBridge().expect("scan_mt5").resolve([terminal("A"), terminal("B")]);
    await user.click(within(card("Terminal B")).getByRole("button", { name: "Uninstall" }));
    await flush(300);
    expect(footerMessage().textContent).toBe("✓ Uninstalled EA from Terminal B");
    fakeBridge().expect("download_and_install_ea", installArgs("A"));
    await user.click(within(card("Terminal A")).getByRole("button", { name: "Install" }));
    await flush();
    expect(footerMessage().textContent).toBe("Select terminals and click Install to get started.");
  });
});
