// The game's page against the least a WebGL2 page can be (bench/web/minimal_page.cpp, built by
// the same emscripten into build/web-minimal/), in one run: headless Chromium on a 390 x 844
// screen at 2x, a fresh profile for every load (nothing cached), the two pages taking turns so
// that the machine's load falls on both alike.
//   node bench/web/start.mjs [build/web] [build/web-minimal] [runs] [query]
// For each page: the time from navigation to its first frame, the median interval between the
// frames after it, and the main thread's busy time per frame; then game / minimal for the first
// two, against the 1.3x the start aims at. A query ("?seed=7&autoplay") goes to both (the minimal page ignores it).
import { resolve } from "node:path";

import { findChromium, launchChromium, serveFolder } from "../../tests/web/browser.mjs";

const folders = { game: resolve(process.argv[2] ?? "build/web"), minimal: resolve(process.argv[3] ?? "build/web-minimal") };
const runs = Number(process.argv[4] ?? 7);
const query = process.argv[5] ?? "";
const kStartRatio = 1.3;
// Frames counted after the first, and the longest the count may take.
const kIntervals = 120;
const kIntervalSeconds = 8;

// Both pages get the same observer: the browser's own frame callbacks from the first frame on.
const kObserver = `(() => {
  const times = [];
  window.cupmatchFrameTimes = times;
  const tick = (now) => {
    if (window.cupmatchFirstFrameMs) times.push(now);
    if (times.length <= ${kIntervals}) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
})();`;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// The renderer's main thread's time in tasks so far (scripts, style, layout, paint), in ms.
async function busyMs(page) {
  const { metrics } = await page.send("Performance.getMetrics");
  return 1000 * metrics.find((m) => m.name === "TaskDuration").value;
}

async function measure(chromium, url) {
  const browser = await launchChromium(chromium);
  try {
    const page = await browser.openPage({ width: 390, height: 844, deviceScaleFactor: 2 });
    await page.send("Page.addScriptToEvaluateOnNewDocument", { source: kObserver });
    await page.navigate(url);
    const firstFrame = await page.waitFor("window.cupmatchFirstFrameMs", 30, "the first frame");
    await page.send("Performance.enable");
    const busyBefore = await busyMs(page);
    await page
      .waitFor(`window.cupmatchFrameTimes.length > ${kIntervals}`, kIntervalSeconds, "the frames after the first")
      .catch(() => {});
    const busy = (await busyMs(page)) - busyBefore;
    const times = await page.evaluate("window.cupmatchFrameTimes");
    const intervals = times.slice(1).map((t, i) => t - times[i]);
    if (intervals.length < 10) throw new Error(`${url}: only ${intervals.length} frames after the first`);
    return { firstFrame, interval: median(intervals), busy: busy / intervals.length };
  } finally {
    await browser.close();
  }
}

const chromium = findChromium();
if (!chromium) {
  console.log("skipped: chromium is not installed");
  process.exit(0);
}
const servers = { game: await serveFolder(folders.game), minimal: await serveFolder(folders.minimal) };
const results = { game: [], minimal: [] };
try {
  for (let run = 0; run < runs; ++run) {
    const order = run % 2 ? ["minimal", "game"] : ["game", "minimal"];
    const line = [];
    for (const name of order) {
      const result = await measure(chromium, servers[name].url + query);
      results[name].push(result);
      line.push(`${name} ${result.firstFrame.toFixed(0)} ms, frames every ${result.interval.toFixed(1)} ms ` +
                `(${result.busy.toFixed(1)} ms busy)`);
    }
    console.log(`run ${run + 1}: ${line.join("; ")}`);
  }
} finally {
  for (const server of Object.values(servers)) server.close();
}

const summary = {};
for (const name of ["game", "minimal"]) {
  summary[name] = {
    firstFrame: median(results[name].map((r) => r.firstFrame)),
    interval: median(results[name].map((r) => r.interval)),
    busy: median(results[name].map((r) => r.busy)),
  };
  console.log(`${name}: first frame ${summary[name].firstFrame.toFixed(0)} ms, ` +
              `frame interval ${summary[name].interval.toFixed(1)} ms, main thread busy ` +
              `${summary[name].busy.toFixed(1)} ms a frame (medians over ${runs} runs)`);
}
const startRatio = summary.game.firstFrame / summary.minimal.firstFrame;
const frameRatio = summary.game.interval / summary.minimal.interval;
console.log(`first frame game / minimal: ${startRatio.toFixed(2)}x (target ${kStartRatio}x: ` +
            `${startRatio <= kStartRatio ? "met" : "missed"})`);
console.log(`frame interval game / minimal: ${frameRatio.toFixed(2)}x`);
