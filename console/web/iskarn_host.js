// The programs' side of the page's host object (Module.iskarnHost): each import the web console
// calls, forwarded to the host. The waits and the chronicle's lock are asynchronous: Asyncify
// unwinds the program while the host's promise is pending and rewinds it when it resolves.
// Without a host (a run under node with the scripted console) the calls that need none do
// nothing.
mergeInto(LibraryManager.library, {
  $iskarnHost: function () {
    return Module["iskarnHost"] || null;
  },

  iskarn_host_present__deps: ["$iskarnHost"],
  iskarn_host_present: function (cells, row, col, shown) {
    var host = iskarnHost();
    if (host) host.present(HEAPU8.slice(cells, cells + 4000), row, col, !!shown);
  },

  // Keys the host gave that did not fit the program's buffer yet.
  $iskarnKeys: [],
  iskarn_host_take_keys__deps: ["$iskarnHost", "$iskarnKeys"],
  iskarn_host_take_keys: function (buffer, capacity) {
    var host = iskarnHost();
    if (host) {
      var arrived = host.takeKeys();
      for (var i = 0; i < arrived.length; i++) iskarnKeys.push(arrived[i]);
    }
    var used = 0;
    while (iskarnKeys.length && used + 1 + iskarnKeys[0].length <= capacity) {
      var key = iskarnKeys.shift();
      HEAPU8[buffer + used++] = key.length;
      for (var j = 0; j < key.length; j++) HEAPU8[buffer + used++] = key.charCodeAt(j) & 255;
    }
    return used;
  },

  iskarn_host_discard_keys__deps: ["$iskarnHost", "$iskarnKeys"],
  iskarn_host_discard_keys: function () {
    iskarnKeys.length = 0;
    var host = iskarnHost();
    if (host) host.discardKeys();
  },

  iskarn_host_now_ms__deps: ["$iskarnHost"],
  iskarn_host_now_ms: function () {
    return iskarnHost().nowMs();
  },

  // Sleeps until the host's promise settles, and returns what it resolved with (a number, else
  // 0). A promise that rejects wakes the program too, with -1 and the reason on standard error:
  // a program never sleeps for good on the page's failure. The program may end (exit) in the
  // stack that wakes up, and its ExitStatus is then no error: the instance has ended as it should.
  $iskarnAwait: function (start) {
    // For the checks that every function on the stack of a wait is one Asyncify instruments.
    if (Module["iskarnWaitStack"]) Module["iskarnWaitStack"](new Error().stack);
    return Asyncify.handleSleep(function (wakeUp) {
      Promise.resolve()
        .then(start)
        .then(
          function (value) {
            return typeof value === "number" ? value : 0;
          },
          function (error) {
            err("the page failed the program: " + ((error && error.message) || error));
            return -1;
          }
        )
        .then(function (value) {
          try {
            wakeUp(value);
          } catch (e) {
            if (!(e instanceof ExitStatus) && e !== "unwind") throw e;
          }
        });
    });
  },

  iskarn_host_wait__deps: ["$iskarnHost", "$iskarnAwait"],
  iskarn_host_wait: function (deadlineMs, wakeOnKey) {
    return iskarnAwait(function () {
      return iskarnHost().wait(deadlineMs, !!wakeOnKey);
    });
  },

  iskarn_host_sound_play__deps: ["$iskarnHost"],
  iskarn_host_sound_play: function (pairs, count) {
    var host = iskarnHost();
    if (!host) return;
    var entries = [];
    for (var i = 0; i < count; i++) {
      entries.push({ hz: HEAP32[(pairs >> 2) + 2 * i], samples: HEAP32[(pairs >> 2) + 2 * i + 1] });
    }
    host.soundPlay(entries);
  },

  iskarn_host_sound_stop__deps: ["$iskarnHost"],
  iskarn_host_sound_stop: function () {
    var host = iskarnHost();
    if (host) host.soundStop();
  },

  iskarn_host_hand_over__deps: ["$iskarnHost"],
  iskarn_host_hand_over: function (program, env, count) {
    var carried = {};
    for (var i = 0; i < count; i++) {
      var entry = UTF8ToString(HEAP32[(env >> 2) + i]);
      var equals = entry.indexOf("=");
      carried[entry.substring(0, equals)] = entry.substring(equals + 1);
    }
    var host = iskarnHost();
    if (host) host.handOver(UTF8ToString(program), carried);
  },

  iskarn_host_finished__deps: ["$iskarnHost"],
  iskarn_host_finished: function (status) {
    var host = iskarnHost();
    if (host && host.finished) host.finished(status);
  },

  iskarn_host_lock_chronicle__deps: ["$iskarnHost", "$iskarnAwait"],
  iskarn_host_lock_chronicle: function (waitMs) {
    return iskarnAwait(function () {
      var host = iskarnHost();
      return host && host.lockChronicle ? host.lockChronicle(waitMs) : 0;
    });
  },

  iskarn_host_give_up_chronicle_lock__deps: ["$iskarnHost"],
  iskarn_host_give_up_chronicle_lock: function () {
    var host = iskarnHost();
    if (host && host.giveUpChronicleLock) host.giveUpChronicleLock();
  },

  iskarn_host_unlock_chronicle__deps: ["$iskarnHost", "$iskarnAwait"],
  iskarn_host_unlock_chronicle: function () {
    return iskarnAwait(function () {
      var host = iskarnHost();
      return host && host.unlockChronicle ? host.unlockChronicle() : 0;
    });
  },

  iskarn_host_replay_state__deps: ["$iskarnHost"],
  iskarn_host_replay_state: function (state) {
    var host = iskarnHost();
    if (host && host.showReplayState) host.showReplayState(["playing", "paused", "ended"][state]);
  },

  // fsync: the instance's disk is memory; what makes a chronicle durable is the page's storing
  // it when the game unlocks the chronicle. (The library's own fd_sync would flush a mounted
  // IndexedDB file system asynchronously, and fails on the real file system of a run in node.)
  fd_sync: function (fd) {
    return 0;
  },
});
