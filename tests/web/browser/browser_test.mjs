// The spectator's page in a real browser: Debian's chromium driven by
// puppeteer-core (nothing downloaded). Two checks:
//   live    a headless match with --web: the page shows the robots in their
//           colours on the canvas, at the screen's pixel density, and the log
//   export  gorview --export-html: the file plays from disk, pauses and seeks
// Usage: node browser_test.mjs GORVIK GORVIEW SOURCE_DIR OUT_DIR
// Exit status 0 passed, 1 failed, 77 skipped (no browser or no puppeteer-core).
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";

const [gorvik, gorview, source, outDir] = process.argv.slice(2);
const chromium = process.env.GORVIK_CHROMIUM || "/usr/bin/chromium";

let puppeteer;
try {
  puppeteer = (await import("puppeteer-core")).default;
} catch {
  console.log("SKIP: puppeteer-core is not installed (tests/web/browser/install.sh)");
  process.exit(77);
}
if (!fs.existsSync(chromium)) {
  console.log("SKIP: no chromium at " + chromium);
  process.exit(77);
}

let failures = 0;
function check(ok, what) {
  console.log((ok ? "ok   " : "FAIL ") + what);
  if (!ok) failures++;
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), "gorvik-browser-"));
fs.mkdirSync(outDir, { recursive: true });
const robots = ["gunner.jsr", "scout.vbr", "sniper.vbr", "learner.vbr"].map((r) => path.join(source, "robots", r));

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// Starts gorvik and waits until it serves the page. A headless match runs as
// fast as the machine allows (hundreds of games a second with these robots),
// so it is given games enough to outlast the checks; they end it.
function startMatch(port) {
  const args = ["--headless", "--folder", tmp, "--games", "1000000", "--seed", "5", "--quiet", "--web", String(port), ...robots];
  return serving(spawn(gorvik, args, { stdio: ["ignore", "ignore", "pipe"] }));
}

// The arena window (offscreen) playing a short match with its own settings:
// a new program folder, so "Broadcast recording" is off.
function startWindowMatch(port) {
  const folder = path.join(tmp, "window");
  fs.mkdirSync(folder, { recursive: true });
  const args = ["--folder", folder, "--start", "--games", "2", "--animation", "fast", "--web", String(port), ...robots];
  const env = { ...process.env, QT_QPA_PLATFORM: "offscreen" };
  return serving(spawn(gorvik, args, { stdio: ["ignore", "ignore", "pipe"], env }));
}

function serving(child) {
  return new Promise((resolve, reject) => {
    let err = "";
    const timer = setTimeout(() => reject(new Error("gorvik did not serve: " + err)), 30000);
    child.stderr.on("data", (d) => {
      err += d;
      if (err.includes("watch in a browser at")) {
        clearTimeout(timer);
        resolve(child);
      }
    });
    child.on("exit", (code) => reject(new Error("gorvik ended with " + code + ": " + err)));
  });
}

// Pixels of the canvas: how many are near each colour, and how many are not
// white. Without colours: those of the coloured robots in the live page's
// frame at that moment (black aside: the log and lines of other robots are
// black too), returned with the census.
function canvasCensus(page, colours) {
  return page.evaluate((colours) => {
    colours ??= [...new Set(window.gorvik.liveRobots().map((r) => r.body).filter((c) => c !== 0))];
    const c = document.getElementById("arena");
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    const near = colours.map(() => 0);
    let inked = 0;
    for (let i = 0; i < d.length; i += 4) {
      const r = d[i], g = d[i + 1], b = d[i + 2];
      if (r < 250 || g < 250 || b < 250) inked++;
      colours.forEach((col, k) => {
        const cr = col & 255, cg = (col >> 8) & 255, cb = (col >> 16) & 255;
        if (Math.abs(r - cr) + Math.abs(g - cg) + Math.abs(b - cb) < 40) near[k]++;
      });
    }
    return { colours, near, inked, width: c.width, height: c.height, cssWidth: c.getBoundingClientRect().width };
  }, colours ?? null);
}

const browser = await puppeteer.launch({
  executablePath: chromium,
  headless: true,
  userDataDir: path.join(tmp, "profile"),
  args: [
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--allow-file-access-from-files",
  ],
});

let match;
try {
  // ---- live -----------------------------------------------------------------
  const port = await freePort();
  match = await startMatch(port);
  const page = await browser.newPage();
  await page.setViewport({ width: 1100, height: 700, deviceScaleFactor: 2 });
  await page.goto(`http://127.0.0.1:${port}/`, { waitUntil: "load" });
  // Robots take their colours in their first turns: wait for a moment with
  // two coloured robots (not the first frame of some game), and keep that
  // moment's colours (the match runs on meanwhile).
  const waited = await page.waitForFunction(
    () => {
      const colours = [...new Set(window.gorvik.liveRobots().map((r) => r.body).filter((c) => c !== 0))];
      return (
        window.gorvik.frameCount() > 10 &&
        colours.length >= 2 &&
        document.getElementById("log").textContent.includes("games remaining") &&
        colours
      );
    },
    { timeout: 30000 }
  );
  // The body colours of the robots in play, black aside (the log and lines
  // of other robots are black too).
  const colours = await waited.jsonValue();
  check(colours.length >= 2, "robots in play with colours of their own: " + colours.map((c) => c.toString(16)).join(", "));
  // The match runs on at hundreds of games a second, and a spectator who
  // falls behind sees mostly the games' last frames: look, for a while, for
  // a drawn frame with two coloured robots in play, each in its colour.
  let best = null;
  for (const until = Date.now() + 15000; Date.now() < until && !(best && best.found >= 2); ) {
    await new Promise((r) => setTimeout(r, 50));
    const census = await canvasCensus(page);
    const found = census.near.filter((n) => n >= 5).length;
    if (!best || found > best.found) best = { ...census, found };
  }
  check(
    best.found >= 2,
    `the canvas shows the robots' colours (${best.near.join(", ")} pixels of ${best.colours.map((c) => c.toString(16)).join(", ")})`
  );
  check(best.inked > 50, "the canvas is drawn on (" + best.inked + " pixels not white)");
  check(Math.abs(best.width - Math.round(best.cssWidth * 2)) <= 2, `the canvas has the screen's pixel density (${best.width} pixels for ${best.cssWidth} CSS pixels at 2x)`);
  const log = await page.$eval("#log", (e) => e.textContent);
  check(/\d+ games remaining/.test(log), "the log shows the match's lines");
  const spectators = await page.$eval("#spectators", (e) => e.textContent);
  check(spectators === "1 spectator", "one spectator counted: " + JSON.stringify(spectators));
  // The picture for the README: a moment with robots in the arena.
  await page.waitForFunction(() => window.gorvik.shownRobots() >= 3, { timeout: 20000, polling: "raf" });
  const shot = path.join(outDir, "web-live.png");
  await page.screenshot({ path: shot });
  check(fs.statSync(shot).size > 10000, "a screenshot of the live page: " + shot);
  await page.close();
  match.kill("SIGTERM");
  match = null;

  // ---- live, the log only ---------------------------------------------------
  // The window keeps running after its match; the page must still say the
  // match is over although no end of the arena's stream ever comes.
  const windowPort = await freePort();
  match = await startWindowMatch(windowPort);
  const logOnly = await browser.newPage();
  await logOnly.goto(`http://127.0.0.1:${windowPort}/`, { waitUntil: "load" });
  await logOnly.waitForFunction(() => document.getElementById("status").textContent.includes("the match is over"), { timeout: 60000 })
    .catch(() => {});
  const status = await logOnly.$eval("#status", (e) => e.textContent);
  check(status === "Live: the match is over", "with the arena not broadcast, the page says the match is over: " + JSON.stringify(status));
  check((await logOnly.evaluate(() => window.gorvik.frameCount())) === 0, "no frames came while the arena is not broadcast");
  check(match.exitCode === null, "the window is still open after its match");
  check(/games remaining|Results thus far/.test(await logOnly.$eval("#log", (e) => e.textContent)), "the log came all the same");
  await logOnly.close();
  match.kill("SIGTERM");
  match = null;

  // ---- export ---------------------------------------------------------------
  const rec = path.join(tmp, "match.rec");
  const html = path.join(tmp, "match.html");
  const played = spawnSync(gorvik, ["--headless", "--folder", tmp, "--games", "1", "--seed", "9", "--quiet", "--record", rec, ...robots]);
  check(played.status === 0, "a recorded match");
  const exported = spawnSync(gorview, ["--export-html", html, rec]);
  check(exported.status === 0, "gorview --export-html: " + exported.stderr);
  const view = await browser.newPage();
  await view.setViewport({ width: 1000, height: 700, deviceScaleFactor: 1 });
  // Nothing but the file itself: any request elsewhere would fail the test.
  const requests = [];
  view.on("request", (r) => requests.push(r.url()));
  await view.goto("file://" + html, { waitUntil: "load" });
  await view.waitForFunction(() => window.gorvik.mode() === "recording" && window.gorvik.frameIndex() > 20, { timeout: 10000 });
  check(requests.every((u) => u.startsWith("file://") || u.startsWith("data:")), "the exported page loads nothing from elsewhere");
  const total = await view.evaluate(() => window.gorvik.frameCount());
  check(total > 100, "the recording's frames are read: " + total);
  await view.evaluate(() => window.gorvik.pause());
  const stopped = await view.evaluate(() => window.gorvik.frameIndex());
  await new Promise((r) => setTimeout(r, 300));
  check((await view.evaluate(() => window.gorvik.frameIndex())) === stopped, "pause holds the frame");
  const target = Math.floor(total / 2);
  await view.evaluate((t) => window.gorvik.seek(t), target);
  check((await view.evaluate(() => window.gorvik.frameIndex())) === target, "seek goes to the frame asked for");
  check(Number(await view.$eval("#seek", (e) => e.value)) === target, "the seek bar follows");
  const census = await canvasCensus(view, [0]);
  check(census.near[0] > 20, "the sought frame is drawn (" + census.near[0] + " black pixels)");
  check((await view.$eval("#log", (e) => e.textContent)).includes("games remaining"), "the log up to the sought frame");
  await view.evaluate(() => {
    window.gorvik.setSpeed(16);
    window.gorvik.play();
  });
  await view.waitForFunction((t) => window.gorvik.frameIndex() > t + 50, { timeout: 5000 }, target);
  check(true, "playing again from there");
  const viewShot = path.join(outDir, "web-recording.png");
  await view.screenshot({ path: viewShot });
  check(fs.statSync(viewShot).size > 5000, "a screenshot of the exported page: " + viewShot);
} catch (e) {
  check(false, String(e && e.stack ? e.stack : e));
} finally {
  if (match) match.kill("SIGTERM");
  await browser.close();
  fs.rmSync(tmp, { recursive: true, force: true });
}
console.log(failures ? failures + " check(s) failed" : "all checks passed");
process.exit(failures ? 1 : 0);
