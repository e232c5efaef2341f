// A picture of the browser build on a phone-sized page (390 x 844 CSS pixels at 2x), taken once
// a ball is in the air: the README's picture.
//   node tests/web/picture.mjs [build/web-test] [docs/web.png]
import { writeFileSync } from "node:fs";
import { resolve } from "node:path";

import { findChromium, launchChromium, serveFolder, sleep } from "./browser.mjs";

const folder = resolve(process.argv[2] ?? "build/web-test");
const out = process.argv[3] ?? "docs/web.png";
const chromium = findChromium();
if (!chromium) {
  console.error("chromium is not installed");
  process.exit(1);
}
const server = await serveFolder(folder);
const browser = await launchChromium(chromium);
try {
  const page = await browser.openPage({ width: 390, height: 844, deviceScaleFactor: 2 });
  await page.navigate(server.url + "?seed=1");
  await page.waitFor("window.cupmatchFirstFrameMs", 30, "the first frame");
  await page.waitFor(
    `(() => { const s = JSON.parse(UTF8ToString(Module._cupmatch_state()));
              return s.balls.some((b) => b.x > 60 && b.x < s.width - 60); })()`, 30, "a ball in view");
  await page.evaluate("Module._cupmatch_hold(1)");
  await sleep(100);
  const { data } = await page.send("Page.captureScreenshot", { format: "png" });
  writeFileSync(out, Buffer.from(data, "base64"));
  console.log(`wrote ${out}`);
} finally {
  await browser.close();
  server.close();
}
