// Runs before the game: mounts the save folder on the browser's IndexedDB and loads it before
// main starts, and writes it back after each save, queued so that syncs never overlap.
performance.mark("cupmatch:runtime");
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir("/save");
  FS.mount(IDBFS, {}, "/save");
  addRunDependency("cupmatch-saves");
  FS.syncfs(true, function (error) {
    if (error) console.error("cupmatch: the saved progress cannot be read from IndexedDB: " + error);
    removeRunDependency("cupmatch-saves");
  });
});

(function () {
  var syncing = false;
  var again = false;
  Module.cupmatchSyncs = 0;
  function sync() {
    if (syncing) {
      again = true;
      return;
    }
    syncing = true;
    FS.syncfs(false, function (error) {
      syncing = false;
      Module.cupmatchSyncs += 1;
      if (error) console.error("cupmatch: the progress cannot be written to IndexedDB: " + error);
      if (again) {
        again = false;
        sync();
      }
    });
  }
  Module.cupmatchSyncSaves = sync;
  // Whatever a frame wrote just before the tab goes away.
  document.addEventListener("visibilitychange", function () {
    if (document.visibilityState === "hidden" && Module.calledRun) sync();
  });
  window.addEventListener("pagehide", function () {
    if (Module.calledRun) sync();
  });
  // Idle once every queued sync has finished: what a test waits for before it reloads.
  Module.cupmatchSaved = function () {
    return !syncing && !again;
  };
})();

// A phone may take the graphics away from a page in the background. What was saved is kept, so
// the page starts again once the saves are written back.
(function () {
  if (!Module.canvas) return;
  Module.canvas.addEventListener("webglcontextlost", function (event) {
    event.preventDefault();
    if (Module.pauseMainLoop) Module.pauseMainLoop();
    if (Module.cupmatchContextLost) Module.cupmatchContextLost();
    if (Module.calledRun) Module.cupmatchSyncSaves();
    var waited = 0;
    var timer = setInterval(function () {
      waited += 50;
      if (!Module.calledRun || Module.cupmatchSaved() || waited >= 3000) {
        clearInterval(timer);
        location.reload();
      }
    }, 50);
  });
})();
