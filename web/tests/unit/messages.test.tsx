import { within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { card, fakeBridge, flush, footerMessage, installed, removeArgs, startApp, terminal } from "./harness";

describe("success messages", () => {
  it("a message shown 2 s after another is cleared 1 s later by the first one's timer", async () => {
    const { user } = await startApp([installed("A", "1.3"), installed("B", "1.3")]);
    fakeBridge().expect("uninstall_ea", removeArgs("A")).resolve("Deleted 1 file(s)");
    fakeBridge().expect("scan_mt5").resolve([terminal("A"), installed("B", "1.3")]);
    await user.click(within(card("Terminal A")).getByRole("button", { name: "Uninstall" }));
    await flush(300);
    expect(footerMessage().textContent).toBe("✓ Uninstalled EA from Terminal A");

    await flush(1700);
    fakeBridge().expect("uninstall_ea", removeArgs("B")).resolve("Deleted 1 file(s)");
    fakeBridge().expect("scan_mt5").resolve([terminal("A"), terminal("B")]);
    await user.click(within(card("Terminal B")).getByRole("button", { name: "Uninstall" }));
    await flush(300);
    expect(footerMessage().textContent).toBe("✓ Uninstalled EA from Terminal B");

    await flush(999);
    expect(footerMessage().textContent).toBe("✓ Uninstalled EA from Terminal B");
    await flush(1);
    expect(footerMessage().textContent).toBe("Select terminals and click Install to get started.");
  });
});
