// The browser build end to end in headless Chromium, on a phone-sized page: the first frame, the
// pictures against what the camera projects, touch and mouse taps, the sound started by the first
// touch and suspended while the page is hidden, resizing, a hidden page, the tutorial played by
// touch to its game-over panel, saves that outlast a reload (and a damaged save file set aside),
// vibration, the settings popup by touch (the level stands while it shows; vibration switched off
// outlasts a reload and then stays quiet), the loading bar, and the message a browser without
// WebGL2 shows.
//   node tests/web/web_e2e.mjs [build/web-test] [pattern of the parts to run]
// It drives the test page (the game with the hooks it reads the state through) and checks that
// the shipped page beside it, build/web, has none of those hooks.
// Skips, and says why, where Chromium is not installed. Exits 1 when a check fails.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { appendFileSync, copyFileSync, cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { decodePng, findChromium, launchChromium, serveFolder, sleep } from "./browser.mjs";

const folder = resolve(process.argv[2] ?? "build/web-test");
const shipped = folder.replace(/-test$/, "");
const kPhone = { width: 390, height: 844, deviceScaleFactor: 2 };
// What stages a built page for the web: its version, its service worker, its manifest.
const kStage = join(dirname(fileURLToPath(import.meta.url)), "../../web/stage");

const failures = [];
function check(what, ok, detail = "") {
  console.log(`${ok ? "ok  " : "FAIL"} ${what}${ok || !detail ? "" : ": " + detail}`);
  if (!ok) failures.push(what);
  return ok;
}

const text = (p) => `(${p.join(", ")})`;
const distance = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);

// The median of each channel over a small square, so one stray edge pixel does not decide.
function sample(picture, x, y, half = 2) {
  const channels = [[], [], []];
  for (let dy = -half; dy <= half; ++dy)
    for (let dx = -half; dx <= half; ++dx) {
      const p = picture.at(x + dx, y + dy);
      for (let c = 0; c < 3; ++c) channels[c].push(p[c]);
    }
  return channels.map((v) => v.sort((a, b) => a - b)[v.length >> 1]);
}

// Lit or in shade, a surface keeps its colour's order of channels.
function sameHue(pixel, color) {
  for (let i = 0; i < 3; ++i)
    for (let j = 0; j < 3; ++j) if (color[i] - color[j] > 64 && pixel[i] - pixel[j] < 12) return false;
  return true;
}

function neutralAndLight(p) {
  return Math.max(...p) - Math.min(...p) <= 45 && (p[0] + p[1] + p[2]) / 3 >= 90;
}

// The state of the AudioContext the game's sound plays in.
const audioState = (page) => page.evaluate("UTF8ToString(Module._cupmatch_audio_state())");

async function state(page) {
  return JSON.parse(await page.evaluate("UTF8ToString(Module._cupmatch_state())"));
}

// A probe's drawable pixel, bottom-left origin, in the screenshot's top-left pixels.
const pixelOf = (probe, picture) => [Math.floor(probe.x), picture.height - 1 - Math.floor(probe.y)];

// A screenshot and the state of one and the same frame: the game holds still between them.
async function still(page) {
  await page.evaluate("Module._cupmatch_hold(1)");
  await sleep(100);
  const picture = await page.screenshot();
  const s = await state(page);
  await page.evaluate("Module._cupmatch_hold(0)");
  return [picture, s];
}

async function load(page, url) {
  await page.navigate(url);
  await page.waitFor("window.cupmatchFirstFrameMs", 30, "the first frame");
  return page.evaluate("window.cupmatchFirstFrameMs");
}

async function waitForFrames(page, frames) {
  const start = (await state(page)).frames;
  await page.waitFor(`JSON.parse(UTF8ToString(Module._cupmatch_state())).frames >= ${start + frames}`, 20,
                     `${frames} more frames`);
}

// Every sync the saves asked for has reached IndexedDB.
async function waitForSync(page) {
  await page.waitFor("Module.cupmatchSaved() && Module.cupmatchSyncs > 0", 20, "the saves to reach IndexedDB");
}

// Every button shown now, by its object's name, where it is drawn (drawable pixels from the bottom left).
async function buttons(page) {
  return JSON.parse(await page.evaluate("UTF8ToString(Module._cupmatch_buttons())"));
}

// A touch where the shown button on the object `name` is drawn; throws when none shows. It is held
// over a few frames, so that the press and the release never fall in one frame.
async function tapButton(page, name) {
  const at = (await buttons(page))[name];
  if (!at) throw new Error(`no button ${name} shows`);
  const s = await state(page);
  await page.send("Input.dispatchTouchEvent", {
    type: "touchStart", touchPoints: [{ x: at.x / kPhone.deviceScaleFactor, y: (s.height - at.y) / kPhone.deviceScaleFactor, id: 1 }],
  });
  await waitForFrames(page, 2);
  await page.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
}

const kSettingsPopup = 1;
const kInGamePanel = 102;

async function picturesAndInput(page, url) {
  const firstFrame = await load(page, url);
  console.log(`first frame shown ${firstFrame.toFixed(0)} ms after the page was opened`);
  await waitForFrames(page, 3);
  // The crossfade's cover darkens the scene while it shows.
  await page.waitFor("!JSON.parse(UTF8ToString(Module._cupmatch_state())).covered", 10, "the crossfade to go");
  let [picture, s] = await still(page);
  check("the canvas has the device's pixels", s.width === kPhone.width * kPhone.deviceScaleFactor &&
        s.height === kPhone.height * kPhone.deviceScaleFactor, `${s.width} x ${s.height}`);
  check("the screenshot is the page's size", picture.width === s.width && picture.height === s.height,
        `${picture.width} x ${picture.height}`);
  // The sky shows between what stands and floats in it along the top row.
  let sky = null;
  for (let x = 4; x < picture.width; x += 8) {
    const p = sample(picture, x, 4, 0);
    if (sky === null || distance(p, s.background) < distance(sky, s.background)) sky = p;
  }
  check("the sky along the top is the background", distance(sky, s.background) <= 2, `at best ${text(sky)}`);
  if (check("a cup is in view", s.cup !== null && s.cup.material === "Empty Cup", JSON.stringify(s.cup))) {
    const [x, y] = pixelOf(s.cup, picture);
    const p = sample(picture, x, y);
    check("the empty cup shows light and neutral", neutralAndLight(p), `at ${x}, ${y}: ${text(p)}`);
    check("the cup is not the sky", distance(p, s.background) > 40, text(p));
  }
  if (!check("the character's hand is in view", s.hand !== null, "no hand")) return;
  const restAt = pixelOf(s.hand, picture);
  check("the hand at rest shows its colour", sameHue(sample(picture, ...restAt, 1), s.hand.color),
        `at ${restAt}: ${text(sample(picture, ...restAt, 1))}, skin ${text(s.hand.color)}`);
  check("nothing is pressed before a tap", s.presses === 0, `${s.presses} presses`);
  // The browser keeps the sound suspended until the page is touched.
  check("the sound waits for a touch", (await audioState(page)) === "suspended", await audioState(page));

  // One touch in the middle of the page: one press, and the hands swing out.
  await page.tap(kPhone.width / 2, kPhone.height / 2);
  const swung = await page.waitFor(
    `(() => { const s = JSON.parse(UTF8ToString(Module._cupmatch_state()));
              return s.hand && Math.hypot(s.hand.x - ${s.hand.x}, s.hand.y - ${s.hand.y}) > 8 ? s : null; })()`,
    10, "the hands to swing after a touch").catch((e) => (check("a touch swings the hands", false, e.message), null));
  const unlocked = await page.waitFor(`UTF8ToString(Module._cupmatch_audio_state()) === "running"`, 5,
    "the sound to run").catch(() => false);
  check("a touch starts the sound", unlocked === true, await audioState(page));
  if (swung) {
    const [after, now] = await still(page);
    const at = pixelOf(now.hand, after);
    check("a touch swings the hands", true);
    check("the swung hand shows its colour", sameHue(sample(after, ...at, 1), now.hand.color),
          `at ${at}: ${text(sample(after, ...at, 1))}`);
    check("one touch is one press", now.presses === 1, `${now.presses} presses`);
  }

  await page.click(kPhone.width / 2, kPhone.height / 3);
  await waitForFrames(page, 3);
  s = await state(page);
  check("one mouse click is one press", s.presses === 2, `${s.presses} presses in all`);

  // A bigger phone at another pixel ratio: the canvas follows the page.
  await page.send("Emulation.setDeviceMetricsOverride", { width: 430, height: 932, deviceScaleFactor: 1.5, mobile: true });
  const resized = await page.waitFor(
    `(() => { const s = JSON.parse(UTF8ToString(Module._cupmatch_state()));
              return s.width === 645 && s.height === 1398 ? s : null; })()`, 10, "the canvas to follow the page")
    .catch((e) => e);
  check("a resized page resizes the canvas", !(resized instanceof Error), resized.message);
  // Turned to landscape, the canvas takes the whole page, its width too.
  await page.send("Emulation.setDeviceMetricsOverride", { width: 844, height: 390, deviceScaleFactor: 2, mobile: true });
  const turned = await page.waitFor(
    `(() => { const s = JSON.parse(UTF8ToString(Module._cupmatch_state()));
              return s.height === 780 ? s : null; })()`, 10, "the canvas to fill the landscape page's height")
    .catch((e) => e);
  check("a landscape page shows a canvas as wide as the page", !(turned instanceof Error) && turned.width === 1688,
        turned instanceof Error ? turned.message : `${turned.width} x ${turned.height}`);
  await page.send("Emulation.setDeviceMetricsOverride", { ...kPhone, mobile: true });

  // Hidden, the page stops; shown again, it goes on from where it stood.
  await waitForFrames(page, 2);
  const before = await state(page);
  await page.evaluate(`Object.defineProperty(document, "hidden", { value: true, configurable: true });
    Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));`);
  const hiddenAt = await state(page);
  const quiet = await page.waitFor(`UTF8ToString(Module._cupmatch_audio_state()) === "suspended"`, 5,
    "the sound to stop").catch(() => false);
  check("a hidden page suspends its sound", quiet === true, await audioState(page));
  await sleep(1000);
  const stillHidden = await state(page);
  check("a hidden page runs no frames", stillHidden.frames - hiddenAt.frames <= 1 && stillHidden.time === hiddenAt.time,
        `${stillHidden.frames - hiddenAt.frames} frames, ${(stillHidden.time - hiddenAt.time).toFixed(3)} s of game time`);
  await page.evaluate(`delete document.hidden; delete document.visibilityState;
    document.dispatchEvent(new Event("visibilitychange"));`);
  await waitForFrames(page, 3);
  const shown = await state(page);
  const back = await page.waitFor(`UTF8ToString(Module._cupmatch_audio_state()) === "running"`, 5,
    "the sound to run again").catch(() => false);
  check("shown again, its sound runs again", back === true, await audioState(page));
  const gameSeconds = shown.time - before.time;
  check("shown again, the game goes on without catching up", gameSeconds < 0.9,
        `${gameSeconds.toFixed(3)} s of game time over a second hidden`);
}

// Taps by touch when a ball comes down to the hands, as a player would, until the game-over
// panel opens; returns the state then.
async function playToGameOver(page, seconds) {
  const end = Date.now() + seconds * 1000;
  let lastTap = 0;
  for (;;) {
    const s = await state(page);
    if (s.gameOver) return s;
    if (Date.now() > end) throw new Error(`no game-over panel after ${seconds} s`);
    // A ball on its way in, near the hand across as well as up; a ball just out of its launcher
    // is not near it yet, however close above the hand it is drawn.
    const coming = s.hand && s.balls.some((b) => b.y - s.hand.y < 220 && b.y > s.hand.y - 50 && Math.abs(b.x - s.hand.x) < 300);
    if (coming && Date.now() - lastTap > 500) {
      await page.tap(kPhone.width / 2, kPhone.height / 2, 30);
      lastTap = Date.now();
    }
    await sleep(15);
  }
}

// A player who taps as soon as the game shows: the cover fading away lets the tap through.
async function earlyTouch(page, url) {
  await load(page, url);
  await page.waitFor("performance.now() >= window.cupmatchFirstFrameMs + 150", 10, "150 ms after the first frame");
  const before = await state(page);
  await page.tap(kPhone.width / 2, kPhone.height / 2);
  await waitForFrames(page, 3);
  const after = await state(page);
  check("a touch 150 ms after the first frame is a press", after.presses === before.presses + 1,
        `${before.presses} presses before, ${after.presses} after, panel ${after.panel}, uiAtCenter ${after.uiAtCenter}`);
}

// Plays the tutorial by touch, a few times if need be, tapping the game-over panel's button each
// time; returns the last game-over state (null when no button showed).
async function winTutorial(page) {
  let result = null;
  for (let attempt = 1; attempt <= 4 && !result?.success; ++attempt) {
    result = await playToGameOver(page, 60);
    result.attempts = attempt;
    console.log(`tutorial attempt ${attempt}: ${result.success ? "won" : "lost"} at ${result.time.toFixed(2)} s`);
    check("the game-over panel is open", result.gameOver);
    // The panel's button, tapped by touch where it is drawn once the crossfade has gone.
    await sleep(1200);
    const button = JSON.parse(await page.evaluate("UTF8ToString(Module._cupmatch_panel_button())"));
    if (!check("the panel shows a button to press", button !== null)) return null;
    const s = await state(page);
    const [bx, by] = [button.x / kPhone.deviceScaleFactor, (s.height - button.y) / kPhone.deviceScaleFactor];
    // A touch the browser cancels (a scroll, a gesture) presses no button.
    await page.cancelledTouch(bx, by, 30);
    await waitForFrames(page, 10);
    check("a cancelled touch on the button leaves the panel open", (await state(page)).gameOver);
    await page.tap(bx, by, 30);
    await page.waitFor("!JSON.parse(UTF8ToString(Module._cupmatch_state())).gameOver", 30, "the panel to close");
  }
  return result;
}

async function tutorialAndSaves(page, url) {
  await load(page, url);
  let s = await state(page);
  check("a first start begins with the tutorial", s.level === 1 && !s.tutorialCompleted, JSON.stringify(s));
  const result = await winTutorial(page);
  if (!check("the tutorial is won by touch", result?.success === true)) return;
  await page.waitFor("JSON.parse(UTF8ToString(Module._cupmatch_state())).tutorialCompleted", 20, "the tutorial's end to be saved");
  await waitForFrames(page, 5);
  await waitForSync(page);
  const saved = await state(page);
  check("the won tutorial is saved", saved.saves > 0 && saved.failedSaves === 0, JSON.stringify(saved));
  // A lost attempt before the win vibrates the hit's long pattern (a list); each coin a pulse.
  const vibrations = await page.evaluate("window.cupmatchVibrations");
  const pulses = vibrations.filter((v) => !Array.isArray(v));
  const hits = vibrations.length - pulses.length;
  check("the coins' arrival vibrates, and only each lost attempt's hit besides",
        pulses.length > 0 && pulses.every((v) => v > 0) && hits === result.attempts - 1,
        `${JSON.stringify(vibrations)} over ${result.attempts} attempts`);

  await page.reload();
  await page.waitFor("window.cupmatchFirstFrameMs", 30, "the first frame after the reload");
  const reloaded = await state(page);
  for (const key of ["level", "tutorialCompleted", "softCurrency", "nickname"]) {
    check(`after a reload, ${key} is kept`, reloaded[key] === saved[key], `${saved[key]} before, ${reloaded[key]} after`);
  }
  const analytics = await page.evaluate("FS.readFile('/save/analytics.jsonl', { encoding: 'utf8' })");
  check("the analytics events outlast the reload", /"status":"complete"/.test(analytics), analytics.slice(0, 200));

  // The graphics taken away: the page starts again by itself, with the progress.
  await page.evaluate(`window.cupmatchBeforeLoss = true;
    document.getElementById("canvas").getContext("webgl2").getExtension("WEBGL_lose_context").loseContext();`);
  await page.waitFor("!window.cupmatchBeforeLoss && window.cupmatchFirstFrameMs", 30,
                     "the page to start again after losing its graphics");
  const restarted = await state(page);
  check("after the graphics are lost, the game starts again with the progress",
        restarted.level === saved.level && restarted.tutorialCompleted, JSON.stringify(restarted));

  // A damaged save is set aside whole, and the game starts afresh, as on the desktop.
  const damaged = '{"PlayerLevel": 7, "IsTutorialComp';
  await page.evaluate(`FS.writeFile("/save/prefs.json", ${JSON.stringify(damaged)}); Module.cupmatchSyncSaves();`);
  await waitForSync(page);
  await page.reload();
  await page.waitFor("window.cupmatchFirstFrameMs", 30, "the first frame with a damaged save");
  s = await state(page);
  check("with a damaged save the game starts afresh", s.level === 1 && !s.tutorialCompleted, JSON.stringify(s));
  await waitForSync(page);
  await page.reload();
  await page.waitFor("window.cupmatchFirstFrameMs", 30, "the first frame after setting the save aside");
  const files = await page.evaluate("FS.readdir('/save')");
  const kept = files.includes("prefs.json.corrupt")
    ? await page.evaluate("FS.readFile('/save/prefs.json.corrupt', { encoding: 'utf8' })") : null;
  check("the damaged save is kept aside in IndexedDB", kept === damaged, `files ${files.join(", ")}`);
}

// The settings popup by touch: it holds the level still, its vibration switch turned off outlasts
// a reload, and a win's coin burst then asks the browser for no vibration at all.
async function settingsAndVibrationOff(page, url) {
  const on = { vibration: true, sfx: true, music: true };
  const open = async (when) => {
    await page.waitFor("!JSON.parse(UTF8ToString(Module._cupmatch_state())).covered", 10, "the crossfade to go");
    await tapButton(page, "SettingsButton");
    await page.waitFor(`JSON.parse(UTF8ToString(Module._cupmatch_state())).popup === ${kSettingsPopup}`, 5,
                       `the settings popup to open ${when}`);
    // The switches take their stored states as the popup shows.
    await waitForFrames(page, 2);
    return state(page);
  };
  const close = async () => {
    await tapButton(page, "CloseButton");
    await page.waitFor("JSON.parse(UTF8ToString(Module._cupmatch_state())).popup === 0", 5, "the settings popup to close");
  };

  await load(page, url);
  let s = await open("on a first start");
  check("the gear opens the settings popup", s.popup === kSettingsPopup, `popup ${s.popup}`);
  check("on a first start every switch shows on and is stored on",
        JSON.stringify(s.switches) === JSON.stringify(on) && JSON.stringify(s.stored) === JSON.stringify(on),
        `shown ${JSON.stringify(s.switches)}, stored ${JSON.stringify(s.stored)}`);

  // Two seconds with the popup open: frames go on, the level's time does not.
  const openedAt = await state(page);
  await sleep(2000);
  const later = await state(page);
  check("with the settings popup open, game time stands while the frames go on",
        later.time === openedAt.time && later.frames - openedAt.frames > 2,
        `${(later.time - openedAt.time).toFixed(3)} s of game time over ${later.frames - openedAt.frames} frames`);

  await tapButton(page, "Vibration");
  s = await page.waitFor(`(() => { const s = JSON.parse(UTF8ToString(Module._cupmatch_state()));
                                   return s.switches.vibration === false ? s : null; })()`, 5,
                         "the vibration switch to show off").catch(() => state(page));
  check("a touch on the vibration switch shows it off and stores it off, and only it",
        JSON.stringify(s.switches) === JSON.stringify({ ...on, vibration: false }) &&
        JSON.stringify(s.stored) === JSON.stringify({ ...on, vibration: false }),
        `shown ${JSON.stringify(s.switches)}, stored ${JSON.stringify(s.stored)}`);

  await close();
  // From the frame the game stops standing still (the popup's way out may take a few frames).
  // Standing still, game time does not move at all; running, it moves by the frames' time, at
  // a quarter of it while the tutorial's first ball comes in slow motion, and headless frames may come
  // at any pace: a tenth of a second over a second of frames tells the two apart either way.
  await page.waitFor("!JSON.parse(UTF8ToString(Module._cupmatch_state())).paused", 5, "the game to run again");
  const closedAt = await state(page);
  await sleep(1000);
  await waitForFrames(page, 10);
  const running = await state(page);
  const frames = running.frames - closedAt.frames;
  check("closed, the popup lets game time run again", running.time - closedAt.time >= 0.1,
        `${(running.time - closedAt.time).toFixed(3)} s of game time over ${frames} frames`);

  await waitForSync(page);
  await page.reload();
  await page.waitFor("window.cupmatchFirstFrameMs", 30, "the first frame after the reload");
  s = await open("after the reload");
  check("after a reload the popup shows vibration off, as stored",
        s.switches.vibration === false && s.stored.vibration === false && s.switches.sfx && s.switches.music,
        `shown ${JSON.stringify(s.switches)}, stored ${JSON.stringify(s.stored)}`);
  await close();

  // The tutorial won with vibration off: by the next level the coins have all arrived.
  const result = await winTutorial(page);
  if (!check("the tutorial is won by touch with vibration off", result?.success === true)) return;
  await page.waitFor(`(() => { const s = JSON.parse(UTF8ToString(Module._cupmatch_state()));
                               return s.panel === ${kInGamePanel} && !s.covered && s.tutorialCompleted; })()`, 20,
                     "the next level after the coins");
  const vibrations = await page.evaluate("window.cupmatchVibrations");
  check("with vibration off, the coins' arrival does not vibrate", vibrations.length === 0, JSON.stringify(vibrations));
}

// On a slow line the bar fills as the files come in, and the cover goes once the game draws.
async function loadingProgress(page, url) {
  await page.send("Network.enable");
  await page.send("Network.emulateNetworkConditions", {
    offline: false, latency: 20, downloadThroughput: 800 * 1024, uploadThroughput: 800 * 1024,
  });
  await page.navigate(url);
  const widths = [];
  const end = Date.now() + 30000;
  while (Date.now() < end && !(await page.evaluate("!!window.cupmatchFirstFrameMs"))) {
    widths.push(await page.evaluate("parseFloat(document.getElementById('fill').style.width) || 0"));
    await sleep(100);
  }
  const between = widths.filter((w) => w > 0 && w < 100);
  check("the loading bar shows part of the download", between.length >= 2, `widths ${widths.join(", ")}`);
  check("the loading bar never goes back", widths.every((w, i) => i === 0 || w >= widths[i - 1]),
        `widths ${widths.join(", ")}`);
  check("the cover goes with the first frame",
        await page.evaluate("!!window.cupmatchFirstFrameMs && document.getElementById('cover').classList.contains('gone')"));
  await page.send("Network.emulateNetworkConditions", { offline: false, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
}

async function withoutWebGL2(page, url) {
  await page.send("Page.addScriptToEvaluateOnNewDocument", {
    source: `const real = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
        return kind === "webgl2" ? null : real.call(this, kind, ...rest);
      };`,
  });
  await page.navigate(url);
  const message = await page.waitFor("window.cupmatchNoWebGL2 && document.getElementById('status').textContent", 10,
                                     "the page to tell that WebGL2 is missing").catch((e) => e);
  check("without WebGL2 the page says so", typeof message === "string" && /WebGL 2/.test(message), String(message));
  check("without WebGL2 the game is not loaded", !(await page.evaluate("typeof Module !== 'undefined' && !!Module.calledRun")));
}

// What a launcher reads: the manifest the page links, as the browser parsed it, with its icons
// drawn at the sizes it names, the maskable one's art inside the circle a launcher may cut.
async function manifestAndIcons(page, url) {
  await load(page, url);
  const got = await page.send("Page.getAppManifest");
  check("the page links a manifest the browser reads without errors", got.url.endsWith("/manifest.webmanifest") &&
        got.errors.length === 0, `${got.url}: ${JSON.stringify(got.errors)}`);
  const manifest = JSON.parse(got.data || "{}");
  for (const key of ["name", "short_name", "start_url", "theme_color", "background_color"])
    check(`the manifest has a ${key}`, typeof manifest[key] === "string" && manifest[key] !== "", JSON.stringify(manifest[key]));
  check("the manifest opens the app full screen or standalone", ["fullscreen", "standalone"].includes(manifest.display),
        manifest.display);
  check("the manifest holds the app upright", manifest.orientation === "portrait", manifest.orientation);
  const icons = manifest.icons ?? [];
  const has = (size, purpose) => icons.some((i) => i.sizes === size && (i.purpose ?? "any").split(" ").includes(purpose));
  check("the manifest has icons of 192 and 512 px, one maskable", has("192x192", "any") && has("512x512", "any") &&
        icons.some((i) => (i.purpose ?? "").includes("maskable")), JSON.stringify(icons));
  for (const icon of icons) {
    const picture = decodePng(readFileSync(`${folder}/${icon.src}`));
    check(`${icon.src} is the ${icon.sizes} the manifest says`, `${picture.width}x${picture.height}` === icon.sizes,
          `${picture.width} x ${picture.height}`);
    if (!(icon.purpose ?? "").includes("maskable")) continue;
    // Full bleed, and outside the centre 80% nothing but the background, which changes only
    // from top to bottom.
    const [w, h] = [picture.width, picture.height];
    let opaque = true;
    let stray = null;
    for (let y = 0; y < h; y += 2)
      for (let x = 0; x < w; x += 2) {
        opaque &&= picture.alpha(x, y) === 255;
        if (Math.hypot(x + 0.5 - w / 2, y + 0.5 - h / 2) <= 0.4 * w) continue;
        if (stray === null && distance(picture.at(x, y), picture.at(0, y)) > 6) stray = [x, y];
      }
    check(`${icon.src} fills its square`, opaque);
    check(`${icon.src} keeps its art inside the centre 80%`, stray === null, `art at ${stray}`);
  }
}

// The page hidden, or shown again, as a phone does it.
async function setHidden(page, hidden) {
  await page.evaluate(hidden
    ? `Object.defineProperty(document, "hidden", { value: true, configurable: true });
       Object.defineProperty(document, "visibilityState", { value: "hidden", configurable: true });
       document.dispatchEvent(new Event("visibilitychange"));`
    : `delete document.hidden; delete document.visibilityState; document.dispatchEvent(new Event("visibilitychange"));`);
}

const cacheKeys = (page) => page.evaluate("caches.keys()");

// Every file the worker keeps, by its address, with the SHA-256 of what it holds.
function cachedFiles(page) {
  return page.evaluate(`(async () => {
    const out = {};
    for (const name of await caches.keys()) {
      const cache = await caches.open(name);
      for (const request of await cache.keys()) {
        const bytes = await (await cache.match(request)).arrayBuffer();
        const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
        out[name + " " + request.url] = Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
      }
    }
    return out;
  })()`);
}

// The bundle's files the page loaded, by the version each address names.
async function loadedVersions(page) {
  const names = await page.evaluate(`performance.getEntriesByType("resource").map((e) => e.name)
    .filter((n) => /cupmatch\\.(js|wasm|data)/.test(n))`);
  return names.map((n) => new URL(n).searchParams.get("v"));
}

const activeWorker = (page) => page.waitFor(
  "navigator.serviceWorker.controller && navigator.serviceWorker.controller.state === 'activated'", 30,
  "the service worker to control the page");

// The hands swing at a touch: the game runs.
async function touchSwings(page) {
  await page.waitFor("!JSON.parse(UTF8ToString(Module._cupmatch_state())).covered", 10, "the crossfade to go");
  const before = await state(page);
  if (!before.hand) return false;
  await page.tap(kPhone.width / 2, kPhone.height / 2);
  return page.waitFor(`(() => { const s = JSON.parse(UTF8ToString(Module._cupmatch_state()));
    return s.hand && Math.hypot(s.hand.x - ${before.hand.x}, s.hand.y - ${before.hand.y}) > 8; })()`, 10,
    "the hands to swing").catch(() => false);
}

// Installed once online, the game starts with no server at all, and plays.
async function offline(page) {
  const server = await serveFolder(folder);
  const url = server.url + "?seed=1";
  try {
    await load(page, url);
    const active = await activeWorker(page).catch((e) => e);
    if (!check("a service worker is active and controls the page", active === true, active.message)) return;
    check("it keeps one cache, of the page's version", JSON.stringify(await cacheKeys(page)) ===
          JSON.stringify([`cupmatch-${await page.evaluate("window.cupmatchVersion")}`]), JSON.stringify(await cacheKeys(page)));
  } finally {
    server.close();
  }
  const ms = await load(page, url).catch((e) => e);
  if (!check("with the server gone, a reload draws the game", typeof ms === "number", ms.message)) return;
  // The level comes in under the crossfade's cover, a few frames after the first.
  await waitForFrames(page, 3);
  await page.waitFor("!JSON.parse(UTF8ToString(Module._cupmatch_state())).covered", 10, "the crossfade to go");
  const [picture, s] = await still(page);
  const [x, y] = pixelOf(s.hand, picture);
  check("offline, the hand shows its colour", sameHue(sample(picture, x, y, 1), s.hand.color), text(sample(picture, x, y, 1)));
  check("offline, a touch swings the hands", await touchSwings(page));
}

// A host that gets a new build while a phone holds the old one: the phone ends with every file
// of the new version, never some of each, and its saves as they were.
async function newVersion(page) {
  const work = mkdtempSync(join(tmpdir(), "cupmatch-versions-"));
  const [a, b] = [join(work, "a"), join(work, "b")];
  for (const dir of [a, b]) {
    mkdirSync(dir);
    for (const name of ["cupmatch.js", "cupmatch.wasm", "cupmatch.data"]) copyFileSync(join(folder, name), join(dir, name));
  }
  // Another program: the script differs by a line.
  appendFileSync(join(b, "cupmatch.js"), "\n// the next build\n");
  execFileSync("python3", [kStage, a, b]);
  const server = await serveFolder(a);
  const url = server.url + "?seed=1";
  const sha = (file) => createHash("sha256").update(readFileSync(file)).digest("hex");
  try {
    await load(page, url);
    const versionA = await page.evaluate("window.cupmatchVersion");
    await activeWorker(page);
    await page.evaluate(`FS.writeFile("/save/kept.txt", "from A"); Module.cupmatchSyncSaves();`);
    await waitForSync(page);
    const prefs = await page.evaluate("FS.readdir('/save').includes('prefs.json') ? FS.readFile('/save/prefs.json', { encoding: 'utf8' }) : null");

    // First a new version the host got half of: one file is not what its worker was staged
    // with. It never installs, and the old version goes on whole.
    const half = join(work, "half");
    mkdirSync(half);
    for (const name of ["index.html", "sw.js", "cupmatch.js", "cupmatch.wasm", "manifest.webmanifest"]) copyFileSync(join(b, name), join(half, name));
    cpSync(join(b, "icons"), join(half, "icons"), { recursive: true });
    writeFileSync(join(half, "cupmatch.data"), Buffer.concat([readFileSync(join(b, "cupmatch.data")), Buffer.from("torn")]));
    server.serve(half);
    await load(page, url);
    await setHidden(page, true);
    await sleep(5000);
    await setHidden(page, false);
    await load(page, url);
    check("a new version the host has only half of leaves the old one whole",
          (await page.evaluate("window.cupmatchVersion")) === versionA &&
          JSON.stringify(await cacheKeys(page)) === JSON.stringify([`cupmatch-${versionA}`]),
          `page ${await page.evaluate("window.cupmatchVersion")}, caches ${JSON.stringify(await cacheKeys(page))}`);

    server.serve(b);
    const versionB = readFileSync(join(b, "index.html"), "utf8").match(/"version": "([0-9a-f]+)"/)[1];
    const seen = [];
    let mixed = null;
    for (let reload = 1; reload <= 6; ++reload) {
      await load(page, url);
      const version = await page.evaluate("window.cupmatchVersion");
      const loaded = await loadedVersions(page);
      seen.push(version === versionA ? "A" : version === versionB ? "B" : version);
      if (loaded.length !== 3 || loaded.some((v) => v !== version)) mixed ??= `page ${version}, files ${loaded.join(", ")}`;
      const keys = await cacheKeys(page);
      if (version === versionB && keys.length === 1 && keys[0] === `cupmatch-${versionB}`) break;
      // The old page has asked for the new worker, which installs and takes over. Headless
      // Chromium draws on the CPU, and a game in play leaves its page no time to start the new
      // worker: the player puts the page away for a while, as between games.
      await setHidden(page, true);
      await page.waitFor(`caches.keys().then((k) => k.join() === "cupmatch-${versionB}")`, 30,
                         "the new version's cache to be the only one").catch(() => {});
      await setHidden(page, false);
    }
    console.log(`versions loaded, reload after reload: ${seen.join(" ")}`);
    check("every page loaded its own version's files", mixed === null, mixed);
    check("a reload ends on the new version", seen.at(-1) === "B", seen.join(" "));
    const cached = await cachedFiles(page);
    const wrong = Object.entries(cached).filter(([key, digest]) => {
      const [cache, address] = key.split(" ");
      const path = new URL(address).pathname.slice(1) || "index.html";
      return cache !== `cupmatch-${versionB}` || (new URL(address).searchParams.get("v") ?? versionB) !== versionB ||
             digest !== sha(join(b, path));
    });
    check("every cached file is the new version's", Object.keys(cached).length === 8 && wrong.length === 0,
          `${Object.keys(cached).length} cached; not the new one's: ${wrong.map(([k]) => k).join(", ")}`);
    check("the saves outlast the update", (await page.evaluate("FS.readFile('/save/kept.txt', { encoding: 'utf8' })")) === "from A" &&
          (await page.evaluate("FS.readdir('/save').includes('prefs.json') ? FS.readFile('/save/prefs.json', { encoding: 'utf8' }) : null")) === prefs);
    check("the new version plays", await touchSwings(page));

    // A first visit while the host swaps the files: the old page with the new script under
    // its address stops with a message instead of running the two together.
    const swapped = join(work, "swapped");
    mkdirSync(swapped);
    for (const name of ["index.html", "cupmatch.wasm", "cupmatch.data"]) copyFileSync(join(a, name), join(swapped, name));
    copyFileSync(join(b, "cupmatch.js"), join(swapped, "cupmatch.js"));
    // On an origin of its own, which no worker controls yet.
    const host = await serveFolder(swapped);
    try {
      await page.navigate(host.url + "?seed=1");
      const message = await page.waitFor("document.getElementById('cover').classList.contains('failed') && " +
                                         "document.getElementById('status').textContent", 20, "the page to stop").catch((e) => e);
      check("a page never runs another version's script", typeof message === "string" &&
            !(await page.evaluate("!!window.cupmatchFirstFrameMs")), String(message));
    } finally {
      host.close();
    }
  } finally {
    server.close();
    rmSync(work, { recursive: true, force: true });
  }
}

// The first tap asks for the whole screen, unless the app runs installed; the screen stays on
// while a level is in play, and not while the settings stand the level still or the page is
// hidden.
async function fullScreenAndAwake(page, url) {
  await page.send("Browser.setPermission", { permission: { name: "screen-wake-lock" }, setting: "granted",
                                            origin: new URL(url).origin }).catch(() => {});
  await page.send("Page.addScriptToEvaluateOnNewDocument", {
    source: `window.cupmatchLocks = [];
      if (navigator.wakeLock) {
        const real = navigator.wakeLock.request.bind(navigator.wakeLock);
        navigator.wakeLock.request = (type) => real(type).then((lock) => (window.cupmatchLocks.push(lock), lock));
      }`,
  });
  const held = "window.cupmatchLocks.filter((l) => !l.released).length";
  await load(page, url);
  check("no full screen before a tap", await page.evaluate("document.fullscreenElement === null"));
  await page.tap(kPhone.width / 2, kPhone.height / 2);
  const full = await page.waitFor("document.fullscreenElement === document.documentElement", 5, "full screen")
    .catch(() => false);
  check("the first tap takes the whole screen", full === true);
  const awake = await page.waitFor(`${held} === 1`, 10, "a wake lock").catch(() => false);
  check("a level in play keeps the screen awake", awake === true, await page.evaluate("JSON.stringify(window.cupmatchLocks.map((l) => l.released))"));

  await setHidden(page, true);
  check("hidden, the page lets the screen sleep", await page.waitFor(`${held} === 0`, 5, "the lock to go").catch(() => false));
  await setHidden(page, false);
  check("shown again mid-level, it keeps the screen awake again",
        await page.waitFor(`${held} === 1 && window.cupmatchLocks.length === 2`, 5, "a new lock").catch(() => false));

  await page.waitFor("!JSON.parse(UTF8ToString(Module._cupmatch_state())).covered", 10, "the crossfade to go");
  await tapButton(page, "SettingsButton");
  await page.waitFor(`JSON.parse(UTF8ToString(Module._cupmatch_state())).popup === ${kSettingsPopup}`, 5, "the settings popup");
  check("with the level stood still by the settings, the screen may sleep",
        await page.waitFor(`${held} === 0`, 5, "the lock to go").catch(() => false));
  await tapButton(page, "CloseButton");
  check("back in play, the screen stays awake",
        await page.waitFor(`${held} === 1`, 5, "a lock again").catch(() => false));

  // Started from the home screen, the app has the screen already. (Chromium emulates no
  // display mode, so the page is told it as the media query would.)
  await page.evaluate("document.fullscreenElement && document.exitFullscreen()");
  await page.send("Page.addScriptToEvaluateOnNewDocument", {
    source: `const real = window.matchMedia.bind(window);
      window.matchMedia = (query) => /display-mode: *(fullscreen|standalone)/.test(query)
        ? { matches: true, media: query, addEventListener() {}, removeEventListener() {} } : real(query);`,
  });
  await load(page, url);
  await page.tap(kPhone.width / 2, kPhone.height / 2);
  await sleep(500);
  check("installed, a tap asks for no full screen", await page.evaluate("document.fullscreenElement === null"));
}

// A notch and a home bar (the page's env(safe-area-inset-*)): the top bar's button keeps clear
// of them, upright and turned.
async function safeArea(page, url) {
  const cases = [
    { what: "upright, a notch at the top", screen: kPhone, insets: { top: 47, bottom: 34, left: 0, right: 0 }, shift: [0, -47] },
    { what: "turned, the notch on the right", screen: { width: 844, height: 390, deviceScaleFactor: 2 },
      insets: { top: 0, bottom: 21, left: 0, right: 47 }, shift: [-47, 0] },
  ];
  for (const c of cases) {
    await page.send("Emulation.setDeviceMetricsOverride", { ...c.screen, mobile: true });
    const at = [];
    for (const insets of [{ top: 0, bottom: 0, left: 0, right: 0 }, c.insets]) {
      await page.send("Emulation.setSafeAreaInsetsOverride", { insets });
      await load(page, url);
      await waitForFrames(page, 3);
      at.push((await buttons(page)).SettingsButton);
    }
    const [dx, dy] = [(at[1].x - at[0].x) / 2, (at[1].y - at[0].y) / 2];
    check(`${c.what}: the settings button moves clear by the inset`,
          Math.abs(dx - c.shift[0]) < 1 && Math.abs(dy - c.shift[1]) < 1, `moved ${dx.toFixed(1)}, ${dy.toFixed(1)} CSS px`);
  }
  await page.send("Emulation.setSafeAreaInsetsOverride", { insets: {} });
  await page.send("Emulation.setDeviceMetricsOverride", { ...kPhone, mobile: true });
}

async function main() {
  const chromium = findChromium();
  if (!chromium) {
    console.log("SKIPPED: chromium is not installed, so the browser build cannot be tested here (scripts/web installs it, from cmake/packages-web.txt)");
    return 0;
  }
  if (!existsSync(`${folder}/index.html`) || !existsSync(`${folder}/cupmatch.wasm`)) {
    console.log(`FAIL no browser build in ${folder}: scripts/web makes one`);
    return 1;
  }
  // The shipped page: none of the test's hooks in its code.
  if (shipped !== folder && existsSync(`${shipped}/cupmatch.wasm`)) {
    for (const file of ["cupmatch.wasm", "cupmatch.js"]) {
      const code = readFileSync(`${shipped}/${file}`).toString("latin1");
      const found = ["cupmatch_state", "cupmatch_panel_button", "cupmatch_buttons", "cupmatch_hold", "cupmatch_audio_state", "PressCounter"].filter((n) => code.includes(n));
      check(`the shipped ${file} has no test hooks`, found.length === 0, found.join(", "));
    }
  } else {
    check("the shipped page is there beside the test page", false, `no ${shipped}/cupmatch.wasm`);
  }
  const server = await serveFolder(folder);
  const browser = await launchChromium(chromium);
  const sections = [
    ["pictures and input", picturesAndInput],
    ["a touch right after the first frame", earlyTouch],
    ["the tutorial and the saves", tutorialAndSaves],
    ["the settings popup and vibration off", settingsAndVibrationOff],
    ["loading on a slow line", loadingProgress],
    ["without WebGL2", withoutWebGL2],
    ["the manifest and its icons", manifestAndIcons],
    ["offline", offline],
    ["a new version over the old", newVersion],
    ["full screen and awake", fullScreenAndAwake],
    ["the safe area", safeArea],
  ];
  // A pattern as the second argument runs only the parts whose names match it.
  const only = process.argv[3] ? new RegExp(process.argv[3]) : null;
  try {
    for (const [name, run] of sections.filter(([name]) => !only || only.test(name))) {
      console.log(`== ${name} ==`);
      const page = await browser.openPage(kPhone);
      // Each part starts as a first visit.
      await page.send("Storage.clearDataForOrigin", { origin: new URL(server.url).origin, storageTypes: "all" });
      await page.send("Page.addScriptToEvaluateOnNewDocument", {
        source: `window.cupmatchVibrations = [];
          if (navigator.vibrate) {
            const real = navigator.vibrate.bind(navigator);
            navigator.vibrate = (pattern) => { window.cupmatchVibrations.push(pattern); return real(pattern); };
          }`,
      });
      try {
        // One seed, so that every run plays the same levels.
        await run(page, server.url + "?seed=1");
      } catch (error) {
        check(`${name} ran to its end`, false, error.message);
      }
      const errors = page.console.filter((line) => /^exception|abort|cannot/i.test(line));
      check(`${name}: no exceptions in the page`, errors.length === 0, errors.join("; "));
      for (const line of page.console.filter((l) => /\[error/.test(l))) console.log(`note: the game logged ${line}`);
      await page.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
  console.log(failures.length === 0 ? "browser end to end: all checks passed"
                                    : `browser end to end: ${failures.length} failed: ${failures.join("; ")}`);
  return failures.length === 0 ? 0 : 1;
}

process.exitCode = await main();
