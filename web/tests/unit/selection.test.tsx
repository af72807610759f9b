import { act, fireEvent, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { card, fakeBridge, flush, installArgs, installed, removeArgs, startApp, terminal, versionInfo } from "./harness";

const selectAll = () => screen.getByTitle("Select All").querySelector("input") as HTMLInputElement;
const cardBox = (name: string) => card(name).querySelector("input") as HTMLInputElement;
const selectedNames = () =>
  [...document.querySelectorAll(".terminal-card.selected h3")].map((h) => h.textContent);

describe("selection by pointer", () => {
  it("a click on the card, its checkbox or its label toggles the card once", async () => {
    const { user } = await startApp([terminal("A"), terminal("B")]);
    await user.click(screen.getByRole("heading", { name: "Terminal A" }));
    expect(selectedNames()).toEqual(["Terminal A"]);
    expect(cardBox("Terminal A").checked).toBe(true);

    await user.click(cardBox("Terminal A"));
    expect(selectedNames()).toEqual([]);
    expect(cardBox("Terminal A").checked).toBe(false);

    await user.click(card("Terminal B").querySelector(".checkmark") as HTMLElement);
    expect(selectedNames()).toEqual(["Terminal B"]);
    await user.click(card("Terminal B").querySelector("label") as HTMLElement);
    expect(selectedNames()).toEqual([]);

    // The card's checkbox carries no tooltip; only Select All does.
    expect(card("Terminal B").querySelector("label")?.hasAttribute("title")).toBe(false);
  });

  it("a click on a card button starts its flow without toggling the card", async () => {
    const { user } = await startApp([terminal("A"), installed("B", "1.3")]);
    fakeBridge().expect("download_and_install_ea", installArgs("A"));
    await user.click(within(card("Terminal A")).getByRole("button", { name: "Install" }));
    fakeBridge().expect("uninstall_ea", removeArgs("B"));
    await user.click(within(card("Terminal B")).getByRole("button", { name: "Uninstall" }));
    await flush();
    expect(selectedNames()).toEqual([]);
    // A busy button ignores the pointer by its class, so the card behind it takes the click.
    expect(within(card("Terminal A")).getByRole("button", { name: "Installing..." }).classList).toContain("is-loading");
    await user.click(card("Terminal A"));
    expect(selectedNames()).toEqual(["Terminal A"]);
  });

  it("two toggles before the next display both take effect", async () => {
    await startApp([terminal("A"), terminal("B")]);
    act(() => {
      fireEvent.click(card("Terminal A"));
      fireEvent.click(card("Terminal B"));
    });
    expect(selectedNames()).toEqual(["Terminal A", "Terminal B"]);
  });
});

describe("Select All", () => {
  it("selects every terminal unless all are selected, then clears", async () => {
    const { user } = await startApp([terminal("A"), terminal("B"), terminal("C")]);
    expect(selectAll().checked).toBe(false);
    await user.click(card("Terminal B"));
    await user.click(selectAll());
    expect(selectedNames()).toEqual(["Terminal A", "Terminal B", "Terminal C"]);
    expect(selectAll().checked).toBe(true);
    await user.click(screen.getByTitle("Select All"));
    expect(selectedNames()).toEqual([]);
    expect(selectAll().checked).toBe(false);
  });

  it("counts the id of a terminal that a refresh dropped", async () => {
    const { user } = await startApp([installed("A", "1.3"), terminal("B")]);
    await user.click(selectAll());
    fakeBridge().expect("uninstall_ea", removeArgs("A")).resolve("Deleted 1 file(s)");
    fakeBridge().expect("scan_mt5").resolve([terminal("B")]);
    await user.click(within(card("Terminal A")).getByRole("button", { name: "Uninstall" }));
    await flush(300);
    expect(selectedNames()).toEqual(["Terminal B"]);
    // Two ids for one terminal: not ticked, and a click selects all rather than clearing.
    expect(selectAll().checked).toBe(false);
    await user.click(selectAll());
    expect(selectedNames()).toEqual(["Terminal B"]);
    expect(selectAll().checked).toBe(true);
    await user.click(selectAll());
    expect(selectedNames()).toEqual([]);
  });

  it("a full scan empties the selection", async () => {
    const { user } = await startApp([terminal("A")]);
    await user.click(selectAll());
    fakeBridge().expect("scan_mt5").resolve([terminal("A")]);
    fakeBridge().expect("fetch_and_cache_latest").resolve(versionInfo("1.3"));
    await user.click(screen.getByRole("button", { name: "↻ Refresh" }));
    await flush();
    expect(selectedNames()).toEqual([]);
  });
});
