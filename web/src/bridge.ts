/** The page's two ways into the native side, over the bridge the shell puts into every page. */

export interface NativeBridge {
  invoke(name: string, args: Record<string, unknown>, options?: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    __VELLOMARK_INTERNALS__?: NativeBridge;
  }
}

// Async so that a page opened outside the shell (no bridge) gets a rejection, not a throw.
export async function invokeCommand<T = unknown>(
  name: string,
  args: Record<string, unknown> = {},
  options?: unknown,
): Promise<T> {
  return (await window.__VELLOMARK_INTERNALS__!.invoke(name, args, options)) as T;
}

/** Opens an address with the system's default program; "with" is left out on purpose. */
export async function openInBrowser(url: string): Promise<void> {
  await invokeCommand("opener.open_url", { url });
}
