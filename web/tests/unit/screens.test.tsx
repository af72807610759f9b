import { screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import {
  card,
  cardActions as actions,
  fakeBridge,
  flush,
  footerButtons,
  installed,
  startApp,
  terminal,
  versionInfo,
} from "./harness";

const status = (name: string) => card(name).querySelector(".status") as HTMLElement;

describe("terminal cards", () => {
  it("show a status label and the buttons that fit it", async () => {
    await startApp([
      terminal("A"),
      installed("B", "1.2"),
      installed("C", "1.3"),
      installed("D", "1.10"),
      installed("E", ""),
    ]);
    const rows = ["A", "B", "C", "D", "E"].map((id) => [
      status(`Terminal ${id}`).className,
      status(`Terminal ${id}`).textContent,
      [...actions(`Terminal ${id}`).querySelectorAll("button")].map((b) => `${b.className}:${b.textContent}`),
    ]);
    expect(rows).toEqual([
      ["status not-installed", "○ Not Installed", ["install-button:Install"]],
      ["status needs-update", "↑ v1.2 → v1.3", ["update-button:Update", "uninstall-button:Uninstall"]],
      ["status installed", "✓ Up to Date (v1.3)", ["uninstall-button:Uninstall"]],
      ["status newer", "★ v1.10 (newer than server)", ["uninstall-button:Uninstall"]],
      ["status not-installed", "○ Not Installed", ["update-button:Update", "uninstall-button:Uninstall"]],
    ]);
    // Neither the path nor the id is shown.
    expect(document.body.textContent).not.toContain("AppData");
  });

  it("the header and the document frame are as designed", async () => {
    await startApp([terminal("A")]);
    const logo = screen.getByRole("img", { name: "Vellomark" });
    expect(logo.className).toBe("logo clickable");
    expect(logo.getAttribute("src")).toMatch(/logo/);
    expect(screen.getByRole("heading", { name: "Vellomark EA Manager" }).tagName).toBe("H1");
    expect(screen.getByText("Manage your Vellomark EA across all MT5 terminals").className).toBe("header-desc");
    const main = document.querySelector("main.container") as HTMLElement;
    expect([...main.children].map((c) => `${c.tagName.toLowerCase()}.${c.className}`)).toEqual([
      "header.header",
      "div.section-header",
      "div.terminals-list",
      "footer.footer",
    ]);
  });
});

describe("footer buttons", () => {
  it("Install Selected turns into Install All when every candidate is selected", async () => {
    const { user } = await startApp([terminal("A"), terminal("B"), installed("C", "1.3")]);
    expect(document.querySelector(".footer-buttons")?.children).toHaveLength(0);
    await user.click(card("Terminal A"));
    expect(footerButtons()).toEqual(["Install Selected (1)"]);
    await user.click(card("Terminal B"));
    expect(footerButtons()).toEqual(["Install All (2)"]);
    await user.click(card("Terminal C"));
    expect(footerButtons()).toEqual(["Uninstall All (1)", "Install All (2)"]);
  });

  it("Uninstall All turns into Uninstall Selected when an installed terminal is left out", async () => {
    const { user } = await startApp([installed("A", "1.3"), installed("B", "1.2"), terminal("C")]);
    await user.click(screen.getByTitle("Select All"));
    expect(footerButtons()).toEqual(["Uninstall All (2)", "Install All (2)"]);
    await user.click(card("Terminal B"));
    expect(footerButtons()).toEqual(["Uninstall Selected (1)", "Install Selected (1)"]);
    await user.click(card("Terminal C"));
    expect(footerButtons()).toEqual(["Uninstall Selected (1)"]);
    expect(document.querySelector(".footer-buttons button")?.className).toBe("uninstall-all-button");
  });

  it("shown for a selected empty-version terminal, which is no candidate", async () => {
    const { user } = await startApp([installed("A", ""), terminal("B")]);
    await user.click(card("Terminal A"));
    expect(footerButtons()).toEqual(["Uninstall All (1)", "Install Selected (0)"]);
  });

  it("stay, disabled, through a full scan until its answer empties the selection", async () => {
    const { user } = await startApp([installed("A", "1.2")]);
    await user.click(card("Terminal A"));
    const scan = fakeBridge().expect("scan_mt5");
    await user.click(screen.getByRole("button", { name: "↻ Refresh" }));
    await flush();
    expect(screen.getByText("Scanning for MetaTrader 5 installations...")).toBeTruthy();
    const buttons = [...document.querySelectorAll(".footer-buttons button")];
    expect(buttons.map((b) => [b.textContent, (b as HTMLButtonElement).disabled])).toEqual([
      ["Uninstall All (1)", true],
      ["Install All (1)", true],
    ]);
    scan.resolve([installed("A", "1.2")]);
    fakeBridge().expect("fetch_and_cache_latest").resolve(versionInfo("1.3"));
    await flush();
    expect(footerButtons()).toEqual([]);
    expect(within(card("Terminal A")).getByRole("button", { name: "Update" })).toBeTruthy();
  });
});
