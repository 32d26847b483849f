// How soon the exported page of a recording starts playing in a browser
// (Debian's chromium through puppeteer-core from tests/web/browser): from the
// start of navigation to the first frame played, for a file written by
//   GORVIK_BENCH_PAGE=/tmp/page.html build/bench/bench_web --benchmark_filter=ExportedPage
// Usage: node bench/web_page.mjs /tmp/page.html [runs]
import { createRequire } from "node:module";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, "..", "tests", "web", "browser", "package.json"));
const puppeteer = require("puppeteer-core");
const [file, runsText] = process.argv.slice(2);
const runs = Number(runsText) || 5;
const profile = fs.mkdtempSync(path.join(os.tmpdir(), "gorvik-bench-"));
const browser = await puppeteer.launch({
  executablePath: process.env.GORVIK_CHROMIUM || "/usr/bin/chromium",
  headless: true,
  userDataDir: profile,
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
const times = [];
for (let i = 0; i < runs; i++) {
  const page = await browser.newPage();
  await page.goto("file://" + path.resolve(file), { waitUntil: "domcontentloaded" });
  await page.waitForFunction(() => window.gorvik && window.gorvik.playing() && window.gorvik.frameIndex() > 0, { polling: "raf" });
  // Milliseconds since navigation began, on the page's own clock.
  times.push(await page.evaluate(() => performance.now()));
  await page.close();
}
await browser.close();
fs.rmSync(profile, { recursive: true, force: true });
times.sort((a, b) => a - b);
const size = fs.statSync(file).size;
console.log(`page ${(size / 1024 / 1024).toFixed(2)} MB; first frame played after ${times.map((t) => t.toFixed(0)).join(", ")} ms (median ${times[Math.floor(times.length / 2)].toFixed(0)} ms)`);
