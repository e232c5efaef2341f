// Where the game's start goes: for each load on a fresh profile (headless Chromium, 390 x 844 at
// 2x, as bench/web/start.mjs), the page's own marks ("cupmatch:...", set by the page and the
// game) and when each of its files began and ended downloading, in ms from navigation; then the
// medians over the runs, in time order.
//   node bench/web/start_phases.mjs [build/web] [runs] [query]
import { resolve } from "node:path";

import { findChromium, launchChromium, serveFolder } from "../../tests/web/browser.mjs";

const folder = resolve(process.argv[2] ?? "build/web");
const runs = Number(process.argv[3] ?? 5);
const query = process.argv[4] ?? "";

const kEntries = `JSON.stringify([
  ...performance.getEntriesByType("mark").filter((m) => m.name.startsWith("cupmatch:"))
    .map((m) => [m.name.slice(9), m.startTime]),
  ...performance.getEntriesByType("resource").flatMap((r) => {
    const file = new URL(r.name).pathname.slice(1);
    return [[file + " requested", r.startTime], [file + " in", r.responseEnd]];
  }),
  ["first frame", window.cupmatchFirstFrameMs],
])`;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const chromium = findChromium();
if (!chromium) {
  console.log("skipped: chromium is not installed");
  process.exit(0);
}
const server = await serveFolder(folder);
const seen = new Map();
try {
  for (let run = 0; run < runs; ++run) {
    const browser = await launchChromium(chromium);
    try {
      const page = await browser.openPage({ width: 390, height: 844, deviceScaleFactor: 2 });
      await page.navigate(server.url + query);
      await page.waitFor("window.cupmatchFirstFrameMs", 30, "the first frame");
      const entries = JSON.parse(await page.evaluate(kEntries));
      for (const [name, ms] of entries) {
        if (!seen.has(name)) seen.set(name, []);
        seen.get(name).push(ms);
      }
      console.log(`run ${run + 1}: first frame ${entries.at(-1)[1].toFixed(0)} ms`);
    } finally {
      await browser.close();
    }
  }
} finally {
  server.close();
}
const rows = [...seen].map(([name, times]) => [name, median(times)]).sort((a, b) => a[1] - b[1]);
for (const [name, ms] of rows) console.log(`${ms.toFixed(0).padStart(6)} ms  ${name}`);
