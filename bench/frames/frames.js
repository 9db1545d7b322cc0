// Counts the page's own frames and reports them to the bench's server: a
// warm-up, then windows of frames counted by requestAnimationFrame, then the
// time from each key the bench presses to the next frame. The page then goes
// on to the next page of the run, in the same window, as a game's own pages
// would.
"use strict";

function measureFrames(page, drawFrame) {
  var report = function (path) { return fetch(path, { cache: "no-store" }); };
  var frames = 0;
  var pendingKey = null;
  var keyFrames = [];

  // The key and the moment it came, until the next frame takes it.
  window.addEventListener("keydown", function (event) {
    if (pendingKey === null && event.key.length === 1) pendingKey = event.key;
    event.preventDefault();
  }, true);

  function frame(now) {
    drawFrame(now);
    frames++;
    if (pendingKey !== null) {
      keyFrames.push(pendingKey + ":" + Date.now());
      pendingKey = null;
    }
    requestAnimationFrame(frame);
  }

  function sleep(ms) { return new Promise(function (done) { setTimeout(done, ms); }); }

  async function run() {
    var config = await (await report("/api/config?page=" + page)).json();
    requestAnimationFrame(frame);
    await sleep(config.warmupMs);
    // After the warm-up: the bench may size the window after it shows.
    await report("/api/size?page=" + page + "&w=" + window.innerWidth + "&h=" + window.innerHeight);
    if (config.windows > 0) {
      var first = frames;
      await report("/api/start?page=" + page);
      for (var i = 0; i < config.windows; i++) {
        var count = frames, began = performance.now();
        await sleep(config.windowMs);
        await report("/api/window?page=" + page + "&frames=" + (frames - count) +
                     "&ms=" + Math.round(performance.now() - began));
      }
      await report("/api/end?page=" + page + "&frames=" + (frames - first));
    }
    if (config.keys > 0) {
      keyFrames = [];
      // The server presses the keys one by one and answers when it is done.
      await report("/api/keys?page=" + page);
      await sleep(500);
      await report("/api/keyframes?page=" + page + "&k=" + keyFrames.join(","));
    }
    if (config.next) location.replace(config.next);
    else await report("/api/done");
  }

  window.addEventListener("load", function () { run(); });
}
