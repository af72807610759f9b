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
  it("removes the selected installed terminals one after another and goes on after a failure", async () => {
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
    expect(footerMessage().className).toBe("footer-alert error");
    expect(footerMessage().textContent).toBe(
      "⚠ Uninstalled EA from 1 of 2 terminals. Failed: Terminal A: Failed to delete file: Access is denied. (os error 5)",
    );
  });
});

// The three batches share one shape: two selected terminals, some of whose calls fail.
const batches = [
  {
    flow: "install",
    button: "Install All (2)",
    before: (id: string) => terminal(id),
    after: (id: string) => installed(id, "1.3"),
    call: (id: string) => ["download_and_install_ea", installArgs(id)] as const,
    status: { before: "○ Not Installed", after: "✓ Up to Date (v1.3)" },
    done: "Installed v1.3 to",
    errors: { A: "Failed to create file: Permission denied (os error 13)", B: "Failed to connect: Dns Failed" },
  },
  {
    flow: "update",
    button: "Install All (2)",
    before: (id: string) => installed(id, "1.2"),
    after: (id: string) => installed(id, "1.3"),
    call: (id: string) => ["download_and_install_ea", installArgs(id)] as const,
    status: { before: "↑ v1.2 → v1.3", after: "✓ Up to Date (v1.3)" },
    done: "Installed v1.3 to",
    errors: {
      A: "Failed to extract Vellomark-MT5-DLL.dll: Access is denied. (os error 5)",
      B: "Failed to read ZIP: invalid Zip archive: Could not find EOCD",
    },
  },
  {
    flow: "uninstall",
    button: "Uninstall All (2)",
    before: (id: string) => installed(id, "1.3"),
    after: (id: string) => terminal(id),
    call: (id: string) => ["uninstall_ea", removeArgs(id)] as const,
    status: { before: "✓ Up to Date (v1.3)", after: "○ Not Installed" },
    done: "Uninstalled EA from",
    errors: { A: "Failed to delete file: Access is denied. (os error 5)", B: "Experts directory not found" },
  },
];

type Batch = (typeof batches)[number];
type Id = "A" | "B";

const outcomes: Array<{ failing: Id[]; message: (b: Batch) => [string, string] }> = [
  { failing: [], message: (b) => ["footer-alert success", `✓ ${b.done} 2 terminals`] },
  {
    failing: ["A"],
    message: (b) => ["footer-alert error", `⚠ ${b.done} 1 of 2 terminals. Failed: Terminal A: ${b.errors.A}`],
  },
  {
    failing: ["B"],
    message: (b) => ["footer-alert error", `⚠ ${b.done} 1 of 2 terminals. Failed: Terminal B: ${b.errors.B}`],
  },
  {
    failing: ["A", "B"],
    message: (b) => [
      "footer-alert error",
      `⚠ ${b.done} 0 of 2 terminals. Failed: Terminal A: ${b.errors.A}; Terminal B: ${b.errors.B}`,
    ],
  },
];

describe.each(batches)("the $flow batch", (batch) => {
  it.each(outcomes)("with $failing failing, the footer tells what became of each terminal", async (outcome) => {
    const { failing, message } = outcome;
    const ids: Id[] = ["A", "B"];
    const { user } = await startApp(ids.map(batch.before));
    await user.click(screen.getByTitle("Select All"));

    // Each success is followed by a re-scan that shows it; a failure by none.
    const done = new Set<string>();
    const list = () => ids.map((id) => (done.has(id) ? batch.after(id) : batch.before(id)));
    for (const id of ids) {
      const [name, args] = batch.call(id);
      const call = fakeBridge().expect(name, args);
      if (failing.includes(id)) {
        call.reject(batch.errors[id]);
        continue;
      }
      call.resolve("done");
      done.add(id);
      fakeBridge().expect("scan_mt5").resolve(list());
    }
    const last = fakeBridge().expect("scan_mt5").resolve(list());

    await user.click(screen.getByRole("button", { name: batch.button }));
    await flush(600);
    expect(last.called).toBe(true);
    expect(takeConsoleErrors()).toEqual(failing.map((id) => [batch.errors[id]]));
    expect([footerMessage().className, footerMessage().textContent]).toEqual(message(batch));
    // The cards come from the re-scans: a failed terminal keeps its former state.
    expect(ids.map((id) => card(`Terminal ${id}`).querySelector(".status")?.textContent)).toEqual(
      ids.map((id) => (failing.includes(id) ? batch.status.before : batch.status.after)),
    );

    // A success fades after 3 s; an error stays until the next flow clears it.
    await flush(3000);
    const [kind, text] = message(batch);
    if (kind === "footer-alert error") expect(footerMessage().textContent).toBe(text);
    else expect(footerMessage().className).toBe("footer-hint");
  });
});
