/** Serves the built page on the loopback host and opens it in Debian's Chromium with a fake bridge. */
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { build } from "vite";

export const WEB_DIR = fileURLToPath(new URL("../..", import.meta.url));

export interface Terminal {
  id: string;
  name: string;
  path: string;
  is_installed: boolean;
  installed_version: string | null;
}

export interface Scenario {
  terminals: Terminal[];
  version: string | null;
  /** Installations and removals never answer, so their busy state can be looked at. */
  holdOperations?: boolean;
  /** Installations and removals on these terminal ids fail with the given text. */
  failOperations?: Record<string, string>;
}

export function terminal(id: string, name: string, installedVersion: string | null = null): Terminal {
  return {
    id,
    name,
    path: `C:\\Users\\trader\\AppData\\Roaming\\MetaQuotes\\Terminal\\${id}`,
    is_installed: installedVersion !== null,
    installed_version: installedVersion,
  };
}

/** The portal address of a page built here: a loopback one, so no test names the real portal. */
const TEST_PORTAL = "http://127.0.0.1:9";

/**
 * Builds the page into a temp folder, unless VELLOMARK_WEB_DIST names a build to check, and says
 * which portal address the page was built with (the CMake build records its own in portal_url.txt
 * beside its web-dist folder).
 */
export async function builtPage(): Promise<{ dir: string; portal: string; dispose: () => Promise<void> }> {
  const given = process.env.VELLOMARK_WEB_DIST;
  if (given) {
    const portal = (await readFile(join(given, "..", "portal_url.txt"), "utf8")).trim();
    return { dir: resolve(given), portal, dispose: async () => {} };
  }
  const dir = await mkdtemp(join(tmpdir(), "vellomark-web-dist-"));
  // The build takes VITE_ settings from the environment.
  process.env.VITE_PORTAL_URL = TEST_PORTAL;
  await build({
    root: WEB_DIR,
    configFile: join(WEB_DIR, "vite.config.ts"),
    logLevel: "warn",
    build: { outDir: dir, emptyOutDir: true },
  });
  return { dir, portal: TEST_PORTAL, dispose: () => rm(dir, { recursive: true, force: true }) };
}

const TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
};

/** Like the shell: a known file is served, every other path gets the document. */
export async function serve(dir: string): Promise<{ url: string; server: Server }> {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url ?? "/", "http://x").pathname));
    let file = join(dir, path);
    let body: Buffer;
    try {
      if (!file.startsWith(dir) || path === "/") throw new Error("document");
      body = await readFile(file);
    } catch {
      file = join(dir, "index.html");
      body = await readFile(file);
    }
    response.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" });
    response.end(body);
  });
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address() as AddressInfo;
  return { url: `http://127.0.0.1:${port}`, server };
}

export async function launchChromium(): Promise<{ context: BrowserContext; dispose: () => Promise<void> }> {
  const profile = await mkdtemp(join(tmpdir(), "vellomark-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
    viewport: { width: 700, height: 550 },
  });
  return {
    context,
    dispose: async () => {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

// Runs in the page before its own scripts, as the shell's bridge does.
function installFakeBridge(scenario: Scenario) {
  const calls: Array<{ name: string; args: unknown }> = [];
  const bridge = {
    invoke(name: string, args: Record<string, unknown>) {
      calls.push({ name, args });
      switch (name) {
        case "scan_mt5":
          return Promise.resolve(scenario.terminals);
        case "fetch_and_cache_latest":
          if (scenario.version === "Offline") return Promise.reject("Failed to connect: Dns Failed");
          return Promise.resolve({
            fileName: "Vellomark-MT5-EA.zip",
            fileSize: 1,
            version: scenario.version,
            downloadUrl: "https://portal.example.test/ea.zip",
          });
        case "download_and_install_ea":
        case "uninstall_ea": {
          if (scenario.holdOperations) return new Promise(() => {});
          const target = scenario.terminals.find((t) => t.path === args.terminalPath);
          const failure = target && scenario.failOperations?.[target.id];
          return failure ? Promise.reject(failure) : Promise.resolve("done");
        }
        case "opener.open_url":
          return Promise.resolve(null);
        default:
          return Promise.reject(`Command ${name} not found`);
      }
    },
  };
  Object.assign(window, { __bridgeCalls: calls, __VELLOMARK_INTERNALS__: bridge });
}

export async function openPage(
  context: BrowserContext,
  url: string,
  scenario: Scenario,
  size = { width: 700, height: 550 },
): Promise<Page> {
  const page = await context.newPage();
  await page.setViewportSize(size);
  await page.addInitScript(installFakeBridge, scenario);
  await page.goto(url);
  await page.waitForSelector(scenario.terminals.length > 0 ? ".terminal-card" : ".empty-state");
  return page;
}
