// What the browser test needs, on Node's own modules (Debian's Node 18 is enough): a static server for build/web/, headless
// Chromium driven through its remote debugging protocol, and a PNG reader for its screenshots.
import { spawn } from "node:child_process";
import { createReadStream, mkdtempSync, rmSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join, normalize, sep } from "node:path";
import { inflateSync } from "node:zlib";

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".png": "image/png",
  ".webmanifest": "application/manifest+json",
};

// Serves `folder` on 127.0.0.1 at a free port (or `port`); resolves to { url, port, close,
// serve(folder) } where serve switches to another folder, as a host does when a new build lands,
// and close stops it, its open connections too, as a network that went away.
export function serveFolder(folder, { port = 0 } = {}) {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const file = join(folder, path.endsWith("/") ? path + "index.html" : path);
    if (!file.startsWith(folder + sep) && file !== folder) {
      response.writeHead(403).end();
      return;
    }
    let size = 0;
    try {
      size = statSync(file).size;
    } catch {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      "Content-Type": kTypes[extname(file)] ?? "application/octet-stream",
      "Content-Length": size,
      "Cache-Control": "no-store",
    });
    createReadStream(file).pipe(response);
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        port: server.address().port,
        serve: (other) => {
          folder = other;
        },
        close: () => {
          server.close();
          server.closeAllConnections();
        },
      });
    });
  });
}

export function findChromium() {
  for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
    for (const dir of (process.env.PATH ?? "").split(":")) {
      try {
        if (statSync(join(dir, name)).isFile()) return join(dir, name);
      } catch {}
    }
  }
  return null;
}

// One protocol connection over Chromium's debugging pipe (messages are JSON, each ended by a NUL
// byte): commands by id, events to listeners, per session (flat mode). No WebSocket is needed,
// so any Node will do.
class Connection {
  constructor(input, output) {
    this.input = input;
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    let buffered = Buffer.alloc(0);
    output.on("data", (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      for (let end = buffered.indexOf(0); end >= 0; end = buffered.indexOf(0)) {
        const message = buffered.subarray(0, end).toString("utf8");
        buffered = buffered.subarray(end + 1);
        this.receive(JSON.parse(message));
      }
    });
  }

  receive(data) {
    if (data.id !== undefined) {
      const waiting = this.pending.get(data.id);
      this.pending.delete(data.id);
      if (!waiting) return;
      if (data.error) waiting.reject(new Error(`${waiting.method}: ${data.error.message}`));
      else waiting.resolve(data.result);
      return;
    }
    for (const listener of this.listeners) listener(data);
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.input.write(JSON.stringify(message) + "\0");
    });
  }

  on(listener) {
    this.listeners.push(listener);
  }
}

// A tab of the browser, with the calls the test makes.
class Page {
  constructor(connection, sessionId) {
    this.connection = connection;
    this.sessionId = sessionId;
    this.console = [];
    connection.on((event) => {
      if (event.sessionId !== sessionId) return;
      if (event.method === "Runtime.consoleAPICalled") {
        this.console.push(event.params.args.map((a) => a.value ?? a.description ?? "").join(" "));
      } else if (event.method === "Runtime.exceptionThrown") {
        this.console.push("exception: " + (event.params.exceptionDetails.exception?.description ?? event.params.exceptionDetails.text));
      }
    });
  }

  send(method, params = {}) {
    return this.connection.send(method, params, this.sessionId);
  }

  async evaluate(expression) {
    const result = await this.send("Runtime.evaluate", { expression, returnByValue: true, awaitPromise: true });
    if (result.exceptionDetails) {
      throw new Error(`${expression}: ${result.exceptionDetails.exception?.description ?? result.exceptionDetails.text}`);
    }
    return result.result.value;
  }

  // Polls `expression` until it is truthy; returns its value, or throws after `seconds`.
  async waitFor(expression, seconds, what) {
    const end = Date.now() + seconds * 1000;
    for (;;) {
      const value = await this.evaluate(expression).catch(() => undefined);
      if (value) return value;
      if (Date.now() > end) {
        const tail = this.console.slice(-8).join("\n  ");
        throw new Error(`waited ${seconds} s for ${what}` + (tail ? `; the page's console:\n  ${tail}` : ""));
      }
      await sleep(50);
    }
  }

  async navigate(url) {
    await this.send("Page.navigate", { url });
  }

  async reload() {
    await this.send("Page.reload", { ignoreCache: true });
  }

  // A touch at CSS pixel (x, y): down, then up `holdMs` later.
  async tap(x, y, holdMs = 60) {
    await this.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y, id: 1 }] });
    await sleep(holdMs);
    await this.send("Input.dispatchTouchEvent", { type: "touchEnd", touchPoints: [] });
  }

  // A touch the browser takes away: down, then cancelled `holdMs` later.
  async cancelledTouch(x, y, holdMs = 60) {
    await this.send("Input.dispatchTouchEvent", { type: "touchStart", touchPoints: [{ x, y, id: 1 }] });
    await sleep(holdMs);
    await this.send("Input.dispatchTouchEvent", { type: "touchCancel", touchPoints: [] });
  }

  async click(x, y) {
    const base = { x, y, button: "left", clickCount: 1 };
    await this.send("Input.dispatchMouseEvent", { type: "mouseMoved", x, y });
    await this.send("Input.dispatchMouseEvent", { type: "mousePressed", ...base });
    await sleep(60);
    await this.send("Input.dispatchMouseEvent", { type: "mouseReleased", ...base });
  }

  // The page as shown, decoded: { width, height, at(x, y) -> [r, g, b], alpha(x, y) } with y from the top.
  async screenshot() {
    const { data } = await this.send("Page.captureScreenshot", { format: "png" });
    return decodePng(Buffer.from(data, "base64"));
  }
}

// Starts headless Chromium on a fresh profile; resolves to { openPage, close }.
export async function launchChromium(executable, { profile } = {}) {
  const ownProfile = !profile;
  const userDataDir = profile ?? mkdtempSync(join(tmpdir(), "cupmatch-chromium-"));
  const browser = spawn(
    executable,
    [
      "--headless=new",
      "--no-sandbox",
      "--use-angle=swiftshader",
      "--enable-unsafe-swiftshader",
      "--ignore-gpu-blocklist",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-extensions",
      "--remote-debugging-pipe",
      `--user-data-dir=${userDataDir}`,
      "about:blank",
    ],
    { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] },
  );
  let stderr = "";
  browser.stderr.on("data", (chunk) => {
    stderr = (stderr + chunk).slice(-4000);
  });
  const connection = new Connection(browser.stdio[3], browser.stdio[4]);
  const started = new Promise((resolve, reject) => {
    browser.once("error", reject);
    browser.once("exit", (code) => reject(new Error(`Chromium exited (${code}) before it could be driven:\n${stderr}`)));
  });
  const timeout = new Promise((_, reject) => {
    const timer = setTimeout(() => reject(new Error("Chromium did not answer on its debugging pipe in 30 s:\n" + stderr)), 30000);
    timer.unref();
  });
  await Promise.race([connection.send("Browser.getVersion"), started, timeout]);
  started.catch(() => {});
  const exited = new Promise((resolve) => browser.once("exit", resolve));

  return {
    async openPage({ width, height, deviceScaleFactor }) {
      const { targetId } = await connection.send("Target.createTarget", { url: "about:blank" });
      const { sessionId } = await connection.send("Target.attachToTarget", { targetId, flatten: true });
      const page = new Page(connection, sessionId);
      page.close = () => connection.send("Target.closeTarget", { targetId });
      await page.send("Page.enable");
      await page.send("Runtime.enable");
      await page.send("Emulation.setDeviceMetricsOverride", { width, height, deviceScaleFactor, mobile: true });
      await page.send("Emulation.setTouchEmulationEnabled", { enabled: true, maxTouchPoints: 5 });
      return page;
    },
    async close() {
      try {
        await connection.send("Browser.close");
      } catch {}
      const timer = setTimeout(() => browser.kill("SIGKILL"), 5000);
      await exited;
      clearTimeout(timer);
      if (ownProfile) rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// 8-bit RGB or RGBA PNGs, not interlaced: what Chromium writes.
export function decodePng(bytes) {
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error("not a PNG");
  let offset = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const compressed = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString("latin1", offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const depth = body[8];
      const colour = body[9];
      if (depth !== 8 || (colour !== 2 && colour !== 6) || body[12] !== 0) {
        throw new Error(`PNG of depth ${depth}, colour type ${colour}, interlace ${body[12]} is not read here`);
      }
      channels = colour === 6 ? 4 : 3;
    } else if (type === "IDAT") {
      compressed.push(body);
    } else if (type === "IEND") {
      break;
    }
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(compressed));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = pixels.subarray(y * stride, (y + 1) * stride);
    const above = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; ++i) {
      const left = i >= channels ? out[i - channels] : 0;
      const up = above[i];
      const upLeft = i >= channels ? above[i - channels] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - upLeft);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      } else if (filter !== 0) throw new Error(`PNG filter ${filter} on line ${y}`);
      out[i] = (line[i] + predicted) & 0xff;
    }
  }
  return {
    width,
    height,
    at(x, y) {
      const cx = Math.min(Math.max(Math.floor(x), 0), width - 1);
      const cy = Math.min(Math.max(Math.floor(y), 0), height - 1);
      const i = (cy * width + cx) * channels;
      return [pixels[i], pixels[i + 1], pixels[i + 2]];
    },
    alpha(x, y) {
      return channels === 4 ? pixels[(Math.floor(y) * width + Math.floor(x)) * 4 + 3] : 255;
    },
  };
}
