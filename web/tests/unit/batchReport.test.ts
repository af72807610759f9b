import { describe, expect, it } from "vitest";
import { batchReport } from "../../src/batchReport";

const denied = { name: "Alpha", error: "Failed to delete file: Access is denied. (os error 5)" };
const missing = { name: "Beta", error: "Experts directory not found" };

describe("batchReport", () => {
  it.each([
    [1, [], { kind: "success", text: "✓ Uninstalled EA from 1 terminal" }],
    [0, [], { kind: "success", text: "✓ Uninstalled EA from 0 terminals" }],
    [0, [denied], { kind: "error", text: `Uninstalled EA from 0 of 1 terminal. Failed: Alpha: ${denied.error}` }],
    [
      2,
      [denied, missing],
      {
        kind: "error",
        text: `Uninstalled EA from 2 of 4 terminals. Failed: Alpha: ${denied.error}; Beta: Experts directory not found`,
      },
    ],
  ] as const)("%i succeeded, %j failed", (succeeded, failures, report) => {
    expect(batchReport("Uninstalled EA from", succeeded, [...failures])).toEqual(report);
  });
});
