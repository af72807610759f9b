/** What the footer says at the end of a batch: a success only when every terminal succeeded. */

export interface BatchFailure {
  name: string;
  error: string;
}

export type BatchReport = { kind: "success"; text: string } | { kind: "error"; text: string };

function terminals(count: number): string {
  return `${count} terminal${count === 1 ? "" : "s"}`;
}

/**
 * `done` is the sentence's start, as in "Installed v1.3 to". A batch with any failure must never read as
 * a success: it names each failed terminal with the command's own error text.
 */
export function batchReport(done: string, succeeded: number, failures: BatchFailure[]): BatchReport {
  if (failures.length === 0) return { kind: "success", text: `✓ ${done} ${terminals(succeeded)}` };
  const total = succeeded + failures.length;
  const failed = failures.map((f) => `${f.name}: ${f.error}`).join("; ");
  return { kind: "error", text: `${done} ${succeeded} of ${terminals(total)}. Failed: ${failed}` };
}
