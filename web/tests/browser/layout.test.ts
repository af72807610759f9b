import { mkdtempSync } from "node:fs";
import { readdir, readFile } from "node:fs/promises";
import type { Server } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { builtPage, launchChromium, openPage, serve, terminal, type Scenario } from "./page";

const LONG_NAME =
  "Global Prime Brokerage Markets International Limited Live Trading Terminal Number Twelve For Testing Names";
const SHOTS = mkdtempSync(join(tmpdir(), "vellomark-web-shots-"));

let dist: Awaited<ReturnType<typeof builtPage>>;
let server: Server;
let url: string;
let browser: Awaited<ReturnType<typeof launchChromium>>;
let context: BrowserContext;
let page: Page | undefined;

beforeAll(async () => {
  dist = await builtPage();
  ({ url, server } = await serve(dist.dir));
  browser = await launchChromium();
  context = browser.context;
  console.log(`screenshots: ${SHOTS}`);
});

afterEach(async () => {
  await page?.close();
  page = undefined;
});

afterAll(async () => {
  await browser?.dispose();
  await new Promise((done) => server?.close(done));
  await dist?.dispose();
});

async function open(scenario: Scenario, size?: { width: number; height: number }) {
  page = await openPage(context, url, scenario, size);
  return page;
}

const manyTerminals = Array.from({ length: 30 }, (_, i) =>
  terminal(`T${i}`, `Terminal ${i + 1}`, i % 3 === 0 ? null : i % 3 === 1 ? "1.2" : "1.3"),
);

describe("the built files", () => {
  it("are the document, one script, one stylesheet and the logo, named by content", async () => {
    expect((await readdir(dist.dir)).sort()).toEqual(["assets", "index.html"]);
    const assets = await readdir(join(dist.dir, "assets"));
    const named = (pattern: RegExp) => assets.filter((name) => pattern.test(name));
    const [script] = named(/^index-[\w-]{8}\.js$/);
    const [logo] = named(/^logo-[\w-]{8}\.png$/);
    expect([named(/^index-[\w-]{8}\.css$/).length, script && 1, logo && 1, assets.length]).toEqual([1, 1, 1, 3]);
    expect(await readFile(join(dist.dir, "assets", script), "utf8")).toContain(`/assets/${logo}`);
    expect(await readFile(join(dist.dir, "index.html"), "utf8")).toContain(`src="/assets/${script}"`);
  });

  it("the document holds exactly the frame the page needs", async () => {
    const html = await readFile(join(dist.dir, "index.html"), "utf8");
    const p = await open({ terminals: [terminal("A", "A")], version: "1.3" });
    const frame = await p.evaluate((source) => {
      const doc = new DOMParser().parseFromString(source, "text/html");
      const describe = (e: Element) =>
        [e.tagName.toLowerCase(), ...[...e.attributes].map((a) => `${a.name}=${a.value.replace(/-[\w-]{8}\./, "-#.")}`)].join(" ");
      return {
        doctype: source.slice(0, 15),
        lang: doc.documentElement.getAttribute("lang"),
        head: [...doc.head.children].map(describe),
        title: doc.title,
        body: doc.body.innerHTML.trim(),
      };
    }, html);
    expect(frame).toEqual({
      doctype: "<!doctype html>",
      lang: "en",
      head: [
        "meta charset=UTF-8",
        "link rel=icon type=image/x-icon href=/favicon.ico",
        "meta name=viewport content=width=device-width, initial-scale=1.0",
        "title",
        "script",
        "script type=module crossorigin= src=/assets/index-#.js",
        "link rel=stylesheet crossorigin= href=/assets/index-#.css",
      ],
      title: "Vellomark Manager",
      body: '<div id="root"></div>',
    });
    expect(/[^\x00-\x7f]/.test(html)).toBe(false);
  });
});

describe("layout", () => {
  it("never scrolls the page; only the list scrolls, with 30 terminals", async () => {
    const p = await open({ terminals: manyTerminals, version: "1.3" });
    await p.click(".terminal-card >> nth=1");
    await p.click(".terminal-card >> nth=2");
    await p.screenshot({ path: join(SHOTS, "list-700x550.png") });

    await p.mouse.move(350, 300);
    await p.mouse.wheel(0, 3000);
    await p.mouse.move(350, 30);
    await p.mouse.wheel(0, 3000);
    await p.waitForFunction(() => document.querySelector(".terminals-list")!.scrollTop > 0);

    const m = await p.evaluate(() => {
      const root = document.scrollingElement!;
      const list = document.querySelector(".terminals-list")!;
      const footer = document.querySelector(".footer")!.getBoundingClientRect();
      return {
        pageOverflow: root.scrollHeight - root.clientHeight,
        pageScrolled: window.scrollY,
        scrollbarWidth: window.innerWidth - document.documentElement.clientWidth,
        listOverflows: list.scrollHeight > list.clientHeight,
        listScrolled: list.scrollTop > 0,
        footerBottom: footer.bottom,
        cards: document.querySelectorAll(".terminal-card").length,
      };
    });
    expect(m).toEqual({
      pageOverflow: 0,
      pageScrolled: 0,
      scrollbarWidth: 0,
      listOverflows: true,
      listScrolled: true,
      footerBottom: 550,
      cards: 30,
    });
  });

  it("a long name ends in an ellipsis at 480 px and wraps at 700 px", async () => {
    const terminals = [terminal("A", LONG_NAME, "1.2"), terminal("B", "Short")];
    const measure = (p: Page) =>
      p.evaluate(() => {
        const name = document.querySelector(".terminal-card h3") as HTMLElement;
        const style = getComputedStyle(name);
        const card = name.closest(".terminal-card")!.getBoundingClientRect();
        return {
          lines: Math.round(name.getBoundingClientRect().height / parseFloat(style.lineHeight || "0") || 0),
          height: name.getBoundingClientRect().height,
          fontSize: parseFloat(style.fontSize),
          cut: name.scrollWidth > name.clientWidth,
          ellipsis: style.textOverflow,
          nameInsideCard: name.getBoundingClientRect().right <= card.right,
          cardInsideWindow: card.right <= document.documentElement.clientWidth,
          pageScrollsSideways: document.scrollingElement!.scrollWidth > document.scrollingElement!.clientWidth,
        };
      });

    const narrow = await open({ terminals, version: "1.3" }, { width: 480, height: 550 });
    await narrow.screenshot({ path: join(SHOTS, "long-name-480.png") });
    const n = await measure(narrow);
    expect(n).toMatchObject({
      cut: true,
      ellipsis: "ellipsis",
      nameInsideCard: true,
      cardInsideWindow: true,
      pageScrollsSideways: false,
    });
    expect(n.height).toBeLessThan(n.fontSize * 2);
    await narrow.close();

    const wide = await open({ terminals, version: "1.3" });
    await wide.screenshot({ path: join(SHOTS, "long-name-700.png") });
    const w = await measure(wide);
    expect(w).toMatchObject({ cut: false, nameInsideCard: true, cardInsideWindow: true, pageScrollsSideways: false });
    expect(w.height).toBeGreaterThan(w.fontSize * 2);
  });

  it("both footer buttons share the footer's width at 480 px", async () => {
    const p = await open(
      { terminals: [terminal("A", "Alpha", "1.2"), terminal("B", "Beta")], version: "1.3" },
      { width: 480, height: 550 },
    );
    await p.click(".section-header .checkbox-container");
    await p.waitForSelector(".install-all-button");
    // Lets the 0.2 s transitions settle so the screenshot shows the ticked look.
    await p.waitForTimeout(300);
    await p.screenshot({ path: join(SHOTS, "footer-480.png") });
    const m = await p.evaluate(() => {
      const box = (s: string) => document.querySelector(s)!.getBoundingClientRect();
      const area = box(".footer-buttons");
      const left = box(".uninstall-all-button");
      const right = box(".install-all-button");
      return { area: area.width, left: left.width, right: right.width, gap: right.left - left.right, row: left.top + left.height / 2 - (right.top + right.height / 2) };
    });
    // Equal shares of the free width; only the uninstall button's own 1 px border sides differ.
    expect(Math.abs(m.left - m.right)).toBeLessThanOrEqual(2);
    expect(Math.abs(m.left + m.right + m.gap - m.area)).toBeLessThanOrEqual(1);
    expect(m.row).toBe(0);
    expect(m.area).toBeGreaterThan(400);
  });

  it("a busy button lets a click through to its card", async () => {
    const p = await open({ terminals: [terminal("A", "Alpha"), terminal("B", "Beta")], version: "1.3", holdOperations: true });
    await p.click(".terminal-card >> nth=0 >> .install-button");
    const busy = p.locator(".terminal-card >> nth=0 >> .install-button.is-loading");
    await busy.waitFor();
    await p.screenshot({ path: join(SHOTS, "busy-700x550.png") });
    // Its look settles after the 0.2 s transition.
    await expect.poll(() => busy.evaluate((b) => getComputedStyle(b).opacity)).toBe("0.8");
    const box = (await busy.boundingBox())!;
    await p.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    expect(await p.locator(".terminal-card.selected").count()).toBe(1);
    expect(await p.locator(".terminal-card >> nth=0").getAttribute("class")).toBe("terminal-card selected");
  });

  it("the offline look at 360 px keeps the cyan badge", async () => {
    const p = await open(
      { terminals: [terminal("A", LONG_NAME, "1.2"), terminal("B", "Beta")], version: "Offline" },
      { width: 360, height: 550 },
    );
    await p.screenshot({ path: join(SHOTS, "offline-360.png") });
    const m = await p.evaluate(() => {
      const style = (s: string) => getComputedStyle(document.querySelector(s)!);
      return {
        badge: style(".version.offline").backgroundColor,
        dot: style(".offline-dot").color,
        warning: style(".footer-alert.warning").color,
        pageScrollsSideways: document.scrollingElement!.scrollWidth > document.scrollingElement!.clientWidth,
      };
    });
    expect(m).toEqual({
      badge: "rgb(36, 194, 255)",
      dot: "rgb(26, 26, 36)",
      warning: "rgb(240, 240, 245)",
      pageScrollsSideways: false,
    });
  });
});

describe("a batch with failures", () => {
  it("ends with the error footer naming each failed terminal, at 480 px", async () => {
    const denied = "Failed to create Vellomark-MT5-EA_v1.3.ex5: Permission denied (os error 13)";
    const p = await open(
      {
        terminals: [terminal("A", "Alpha"), terminal("B", "Beta"), terminal("C", LONG_NAME, "1.2")],
        version: "1.3",
        failOperations: { A: denied, C: "Failed to read ZIP: invalid Zip archive: Could not find EOCD" },
      },
      { width: 480, height: 550 },
    );
    await p.click(".section-header .checkbox-container");
    await p.click(".install-all-button");
    const alert = p.locator(".footer-alert.error");
    await alert.waitFor();
    await p.screenshot({ path: join(SHOTS, "batch-failed-480.png") });
    const m = await alert.evaluate((e) => ({
      text: e.textContent,
      color: getComputedStyle(e).color,
      insideWindow: e.getBoundingClientRect().right <= document.documentElement.clientWidth,
      footerBottom: document.querySelector(".footer")!.getBoundingClientRect().bottom,
      pageScrolls: document.scrollingElement!.scrollHeight > document.scrollingElement!.clientHeight,
      pageScrollsSideways: document.scrollingElement!.scrollWidth > document.scrollingElement!.clientWidth,
    }));
    expect(m).toEqual({
      text:
        `⚠ Installed v1.3 to 1 of 3 terminals. Failed: Alpha: ${denied}; ` +
        `${LONG_NAME}: Failed to read ZIP: invalid Zip archive: Could not find EOCD`,
      color: "rgb(239, 68, 68)",
      insideWindow: true,
      footerBottom: 550,
      pageScrolls: false,
      pageScrollsSideways: false,
    });
    // Every terminal was tried, in list order, and the list was re-scanned after the success and at the end.
    const calls = await p.evaluate(() =>
      (window as unknown as { __bridgeCalls: Array<{ name: string }> }).__bridgeCalls.map((c) => c.name),
    );
    expect(calls.slice(2)).toEqual([
      "download_and_install_ea",
      "download_and_install_ea",
      "scan_mt5",
      "download_and_install_ea",
      "scan_mt5",
    ]);
  });
});

describe("native-window behaviour", () => {
  it("a right click opens no menu anywhere", async () => {
    const p = await open({ terminals: [terminal("A", "Alpha", "1.3")], version: "1.3" });
    await p.evaluate(() => {
      const seen: boolean[] = [];
      Object.assign(window, { __menus: seen });
      window.addEventListener("contextmenu", (e) => seen.push(e.defaultPrevented));
    });
    for (const target of ["h1", ".terminal-card h3", ".uninstall-button", ".version", ".footer"])
      await p.click(target, { button: "right" });
    expect(await p.evaluate(() => (window as unknown as { __menus: boolean[] }).__menus)).toEqual([
      true,
      true,
      true,
      true,
      true,
    ]);
  });

  it("cancels Ctrl or Meta with P, S, F and G, and no other key", async () => {
    const p = await open({ terminals: [terminal("A", "Alpha")], version: "1.3" });
    await p.evaluate(() => {
      const seen: string[] = [];
      Object.assign(window, { __keys: seen });
      window.addEventListener("keydown", (e) => {
        if (!["Control", "Meta", "Shift", "Alt"].includes(e.key)) seen.push(`${e.key}:${e.defaultPrevented}`);
      });
    });
    const cancelled = ["Control+p", "Control+s", "Control+f", "Control+g", "Control+Shift+P", "Control+Alt+s", "Meta+f", "Meta+Shift+G"];
    const left = ["Control+a", "Control+c", "Control+Equal", "p", "Shift+S", "Alt+g"];
    for (const key of [...cancelled, ...left]) await p.keyboard.press(key);
    const seen = await p.evaluate(() => (window as unknown as { __keys: string[] }).__keys);
    expect(seen).toEqual([
      "p:true",
      "s:true",
      "f:true",
      "g:true",
      "P:true",
      "s:true",
      "f:true",
      "G:true",
      "a:false",
      "c:false",
      "=:false",
      "p:false",
      "S:false",
      "g:false",
    ]);
    // Ctrl+A did its usual work.
    expect(await p.evaluate(() => window.getSelection()!.toString())).toContain("Vellomark EA Manager");
  });

  it("the logo asks the shell to open the portal", async () => {
    const p = await open({ terminals: [terminal("A", "Alpha")], version: "1.3" });
    await p.click(".logo");
    const calls = await p.evaluate(() => (window as unknown as { __bridgeCalls: unknown[] }).__bridgeCalls);
    expect(calls).toEqual([
      { name: "scan_mt5", args: {} },
      { name: "fetch_and_cache_latest", args: {} },
      { name: "opener.open_url", args: { url: dist.portal } },
    ]);
  });
});
