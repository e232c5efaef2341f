// The page's service worker: one cache per version of the bundle, filled whole at install (each
// file checked against the hash it was staged with) before it may take over, and the caches of
// other versions deleted once it has. Saves live in IndexedDB, which it never touches.
// web/stage writes the version and the files in.
const kVersion = "@VERSION@";
const kFiles = @FILES@;
const kCache = "cupmatch-" + kVersion;

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(kCache);
    try {
      await Promise.all(kFiles.map(async ({ url, integrity }) => {
        // Past the HTTP cache's copy, which may be an older version's.
        const response = await fetch(new Request(url, { cache: "no-cache", integrity }));
        if (!response.ok) throw new Error(`${url}: ${response.status}`);
        await cache.put(url, response);
      }));
    } catch (error) {
      // Half a version is no version: the old one stays in charge.
      await caches.delete(kCache);
      throw error;
    }
  })());
});

// The page asks once it holds every file of its own version, so a page still loading never has
// its files swept away under it.
self.addEventListener("message", (event) => {
  if (event.data === "take over") self.skipWaiting();
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith("cupmatch-") && name !== kCache) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith((async () => {
    const cache = await caches.open(kCache);
    // Any address of the page (its query carries the seed and the bot) is the one page.
    const cached = await cache.match(request.mode === "navigate" ? "./" : request);
    return cached ?? fetch(request);
  })());
});
