// The time from opening the page to the first frame of the game, in headless Chromium on a fresh
// profile each run (nothing cached): what a player waits on a first visit, served locally.
//   node bench/web/first_frame.mjs [build/web] [runs]
// Prints each run, the median and the worst, against the 2 s the browser build aims at.
import { resolve } from "node:path";

import { findChromium, launchChromium, serveFolder } from "../../tests/web/browser.mjs";

const folder = resolve(process.argv[2] ?? "build/web");
const runs = Number(process.argv[3] ?? 5);
const kTargetMs = 2000;

const chromium = findChromium();
if (!chromium) {
  console.log("skipped: chromium is not installed");
  process.exit(0);
}
const server = await serveFolder(folder);
const times = [];
try {
  for (let run = 0; run < runs; ++run) {
    const browser = await launchChromium(chromium);
    try {
      const page = await browser.openPage({ width: 390, height: 844, deviceScaleFactor: 2 });
      await page.navigate(server.url);
      times.push(await page.waitFor("window.cupmatchFirstFrameMs", 30, "the first frame"));
      console.log(`run ${run + 1}: first frame ${times.at(-1).toFixed(0)} ms after the page was opened`);
    } finally {
      await browser.close();
    }
  }
} finally {
  server.close();
}
times.sort((a, b) => a - b);
const median = times[times.length >> 1];
const worst = times.at(-1);
console.log(`first frame: median ${median.toFixed(0)} ms, worst ${worst.toFixed(0)} ms over ${runs} runs; ` +
            `target ${kTargetMs} ms: ${worst <= kTargetMs ? "met" : "missed"}`);
