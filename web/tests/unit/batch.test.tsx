import { screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import {
  card,
  fakeBridge,
  flush,
  footerMessage,
  installArgs,
  installed,
  removeArgs,
  startApp,
  takeConsoleErrors,
  terminal,
} from "./harness";

const busyCards = () =>
  [...document.querySelectorAll(".terminal-card")].filter((c) => c.querySelector(".btn-spinner")).map((c) => c.textContent);

describe("installSelected", () => {
  it("installs the selected targets one after another, refreshing after each and at the end", async () => {
    const list = [terminal("A"), installed("B", "1.2"), installed("C", "1.3"), terminal("D")];
    const { user } = await startApp(list);
    for (const name of ["Terminal A", "Terminal B", "Terminal C"]) await user.click(card(name));
    expect(screen.getByRole("button", { name: "Install Selected (2)" })).toBeTruthy();

    const first = fakeBridge().expect("download_and_install_ea", installArgs("A"));
    await user.click(screen.getByRole("button", { name: "Install Selected (2)" }));
    await flush();
    expect(busyCards()).toEqual(["Terminal A○ Not Installed Installing..."]);
    expect(within(card("Terminal B")).getByRole("button", { name: "Update" })).toHaveProperty("disabled", false);
    expect(within(card("Terminal D")).getByRole("button", { name: "Install" })).toHaveProperty("disabled", false);
    for (const button of document.querySelectorAll(".footer-buttons button"))
      expect(button).toHaveProperty("disabled", true);

    first.resolve("Installed");
    // The re-scan already shows B up to date: the targets fixed at the start still include it.
    fakeBridge().expect("scan_mt5").resolve([installed("A", "1.3"), installed("B", "1.3"), list[2], list[3]]);
    const second = fakeBridge().expect("download_and_install_ea", installArgs("B"));
    await flush(299);
    expect(second.called).toBe(false);
    await flush(1);
    expect(second.called).toBe(true);
    // B's card now has no install button to carry the spinner, but its buttons are held.
    expect(busyCards()).toEqual([]);
    expect(within(card("Terminal B")).getByRole("button", { name: "Uninstall" })).toHaveProperty("disabled", true);
    expect(within(card("Terminal A")).getByRole("button", { name: "Uninstall" })).toHaveProperty("disabled", false);

    second.resolve("Installed");
    fakeBridge().expect("scan_mt5").resolve([installed("A", "1.3"), installed("B", "1.3"), list[2], list[3]]);
    fakeBridge().expect("scan_mt5").resolve([installed("A", "1.3"), installed("B", "1.3"), list[2], list[3]]);
    await flush(300);
    expect(busyCards()).toEqual([]);
    expect(footerMessage().textContent).toBe("✓ Installed v1.3 to 2 terminals");
    // The selection survives the re-scans.
    expect(document.querySelectorAll(".terminal-card.selected")).toHaveLength(3);
    expect(takeConsoleErrors()).toEqual([]);
  });

  it("a failing terminal goes to the console only, and the count holds the successes", async () => {
    const { user } = await startApp([terminal("A"), terminal("B")]);
    await user.click(screen.getByTitle("Select All"));
    fakeBridge().expect("download_and_install_ea", installArgs("A")).reject("Failed to create file: Permission denied");
    const second = fakeBridge().expect("download_and_install_ea", installArgs("B"));
    await user.click(screen.getByRole("button", { name: "Install All (2)" }));
    await flush();
    // No wait and no re-scan after the failure.
    expect(second.called).toBe(true);
    expect(takeConsoleErrors()).toEqual([["Failed to create file: Permission denied"]]);

    second.resolve("Installed");
    fakeBridge().expect("scan_mt5").resolve([terminal("A"), installed("B", "1.3")]);
    fakeBridge().expect("scan_mt5").resolve([terminal("A"), installed("B", "1.3")]);
    await flush(300);
    expect(footerMessage().className).toBe("footer-alert success");
    expect(footerMessage().textContent).toBe("✓ Installed v1.3 to 1 terminal");
  });

  it("does not install a terminal with an empty version, which the button does not count", async () => {
    const { user } = await startApp([installed("A", ""), terminal("B")]);
    await user.click(screen.getByTitle("Select All"));
    expect(screen.getByRole("button", { name: "Install All (1)" })).toBeTruthy();
    fakeBridge().expect("download_and_install_ea", installArgs("B")).resolve("Installed");
    fakeBridge().expect("scan_mt5").resolve([installed("A", ""), installed("B", "1.3")]);
    fakeBridge().expect("scan_mt5").resolve([installed("A", ""), installed("B", "1.3")]);
    await user.click(screen.getByRole("button", { name: "Install All (1)" }));
    await flush(300);
    expect(footerMessage().textContent).toBe("✓ Installed v1.3 to 1 terminal");
  });
});

describe("uninstallSelected", () => {
  it("removes the selected installed terminals one after another and counts the successes", async () => {
    const { user } = await startApp([installed("A", "1.3"), terminal("B"), installed("C", "1.2"), installed("D", "1.0")]);
    for (const name of ["Terminal A", "Terminal B", "Terminal C"]) await user.click(card(name));
    expect(screen.getByRole("button", { name: "Uninstall Selected (2)" })).toBeTruthy();

    const first = fakeBridge().expect("uninstall_ea", removeArgs("A"));
    await user.click(screen.getByRole("button", { name: "Uninstall Selected (2)" }));
    await flush();
    expect(busyCards()).toEqual(["Terminal A✓ Up to Date (v1.3) Removing..."]);
    first.reject("Failed to delete file: Access is denied. (os error 5)");
    const second = fakeBridge().expect("uninstall_ea", removeArgs("C"));
    await flush();
    expect(second.called).toBe(true);
    expect(takeConsoleErrors()).toEqual([["Failed to delete file: Access is denied. (os error 5)"]]);

    second.resolve("Deleted 1 file(s)");
    const after = [installed("A", "1.3"), terminal("B"), terminal("C"), installed("D", "1.0")];
    fakeBridge().expect("scan_mt5").resolve(after);
    fakeBridge().expect("scan_mt5").resolve(after);
    await flush(300);
    expect(footerMessage().textContent).toBe("✓ Uninstalled EA from 1 terminal");
  });

  it("reports a count of 0 when every removal fails", async () => {
    const { user } = await startApp([installed("A", "1.3"), installed("B", "1.3")]);
    await user.click(screen.getByTitle("Select All"));
    fakeBridge().expect("uninstall_ea", removeArgs("A")).reject("Experts directory not found");
    fakeBridge().expect("uninstall_ea", removeArgs("B")).reject("Experts directory not found");
    fakeBridge().expect("scan_mt5").resolve([installed("A", "1.3"), installed("B", "1.3")]);
    await user.click(screen.getByRole("button", { name: "Uninstall All (2)" }));
    await flush();
    expect(takeConsoleErrors()).toHaveLength(2);
    expect(footerMessage().textContent).toBe("✓ Uninstalled EA from 0 terminals");
  });
});
