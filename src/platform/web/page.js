// The page's half of the browser backend (web.cpp), bundled into tazzle.js before
// the compiled game. It fetches the pack, mounts the player's files from IndexedDB
// and flushes them after every write, fits the canvas to the screen, shows frames,
// plays the sound through WebAudio, and offers the browser tests a small API
// (window.tazzle). The same module runs a level from a link (#level=CODE) and
// the level workshop (workshop.html, whose workshop.js sets Module.workshop).

Module.web = (function () {
  const SCREEN_W = 240;
  const SCREEN_H = 320;
  const AUDIO_RATE = 22050;
  const AUDIO_BLOCK = 2048;
  const INTEGER_SCALE_LOSS = 0.9;  // an integer scale is taken while it keeps 90 % of the fitted size
  const HIDDEN_FRAME_MS = 100;     // a hidden page gets no animation frames: a timer stands in

  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('screen');
  const note = document.getElementById('note');
  const context = canvas.getContext('2d');
  const web = {
    virtualClock: params.get('clock') === 'virtual',
    started: false,    // main() has begun
    firstFrameMs: -1,  // milliseconds from the start of the page load to the first frame
  };

  function say(text) {
    if (note) note.textContent = text;
  }

  // ---- what the page runs: the game, a linked level, or the workshop ----
  const LEVEL_LINK = '#level=';
  const workshop = Module.workshop || null;
  web.pageMode = () => (workshop ? 2 : location.hash.startsWith(LEVEL_LINK) ? 1 : 0);
  web.levelCode = function () {
    try {
      return decodeURIComponent(location.hash.slice(LEVEL_LINK.length));
    } catch (e) {
      return location.hash.slice(LEVEL_LINK.length);
    }
  };
  web.goToGame = function () {
    history.replaceState(null, '', location.pathname + location.search);
    location.reload();
  };
  // The game's error output (to the console's warnings, as before): a linked level's refusal is shown on
  // the page as well.
  web.lastError = '';
  Module.printErr = function (text) {
    web.lastError = text;
    console.warn(text);
  };
  web.levelRefused = function () {
    say('This level link cannot be played: ' + web.lastError.replace(/^tazzle: /, ''));
  };
  web.workshopTell = function (what, text) {
    if (workshop) workshop.tell(what, text);
  };
  // Another level pasted into the address of a running page starts it; a level link taken away, the game.
  const startedAs = web.pageMode();
  window.addEventListener('hashchange', () => {
    if (!workshop && (location.hash.startsWith(LEVEL_LINK) || startedAs === 1)) location.reload();
  });

  // ---- fitting the screen: the whole 240x320 picture, as large as it fits, crisp ----
  // In the workshop, the picture fits its own box (#stage) beside the editor.
  const stage = document.getElementById('stage');
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const width = stage ? stage.clientWidth : document.documentElement.clientWidth || window.innerWidth;
    const height = stage ? stage.clientHeight : document.documentElement.clientHeight || window.innerHeight;
    let scale = Math.min(width / SCREEN_W, height / SCREEN_H);
    const device = Math.floor(scale * ratio);
    if (device >= 1 && device >= scale * ratio * INTEGER_SCALE_LOSS) scale = device / ratio;
    canvas.style.width = SCREEN_W * scale + 'px';
    canvas.style.height = SCREEN_H * scale + 'px';
  }
  window.addEventListener('resize', fit);
  window.addEventListener('orientationchange', fit);
  web.fit = fit;
  fit();
  // Touches outside the canvas must not scroll or zoom the page either (the workshop's editor may).
  if (!workshop) {
    document.addEventListener('contextmenu', (event) => event.preventDefault());
    document.addEventListener('touchmove', (event) => event.preventDefault(), { passive: false });
  }

  web.screenPoint = function (clientX, clientY) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor(((clientX - r.left) * SCREEN_W) / Math.max(1, r.width));
    const y = Math.floor(((clientY - r.top) * SCREEN_H) / Math.max(1, r.height));
    return (Math.max(0, Math.min(SCREEN_W - 1, x)) << 16) | Math.max(0, Math.min(SCREEN_H - 1, y));
  };

  web.present = function (pointer, width, height) {
    const pixels = new Uint8ClampedArray(HEAPU8.buffer, pointer, width * height * 4);
    context.putImageData(new ImageData(pixels, width, height), 0, 0);
    if (web.firstFrameMs < 0) {
      web.firstFrameMs = performance.now();
      say('');
    }
  };

  web.toggleFullscreen = function () {
    const root = document.documentElement;
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (root.requestFullscreen) {
      root.requestFullscreen().catch(() => {});
    }
  };

  web.ended = function () {
    say('The game has ended. Reload the page to play again.');
  };

  // ---- the frame loops' turns ----
  let wake = null;  // ends the current wait for a frame
  web.nextFrame = function () {
    return new Promise((resolve) => {
      const go = () => {
        if (wake === go) {
          wake = null;
          resolve();
        }
      };
      wake = go;
      requestAnimationFrame(go);
      setTimeout(go, HIDDEN_FRAME_MS);
    });
  };
  // A page that was just hidden takes its messages at once, not at the next (throttled) timer.
  web.wake = function () {
    if (wake) wake();
  };

  // A message to ourselves comes back sooner than a zero timer, which browsers stretch to 4 ms.
  const channel = new MessageChannel();
  let waiting = [];
  channel.port1.onmessage = () => {
    const run = waiting;
    waiting = [];
    run.forEach((resolve) => resolve());
  };
  web.yieldNow = function () {
    return new Promise((resolve) => {
      waiting.push(resolve);
      channel.port2.postMessage(0);
    });
  };

  // ---- the virtual clock's holds ----
  let release = null;  // lets a holding game go on
  let onHeld = [];     // who waits for the next hold
  web.holdingAt = -1;  // the virtual time of the current hold, -1 while running
  web.held = function (ms) {
    web.holdingAt = ms;
    const run = onHeld;
    onHeld = [];
    run.forEach((resolve) => resolve(ms));
  };
  web.hold = function () {
    return new Promise((resolve) => {
      release = resolve;
    });
  };
  function nextHold() {
    return new Promise((resolve) => onHeld.push(resolve));
  }

  // ---- sound: a 22050 Hz context whose node asks the mixer for each 2048-sample block ----
  let audio = null;
  let node = null;
  function unlock() {
    if (audio && audio.state === 'suspended') audio.resume();
  }
  web.audioOpen = function () {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return -1;
    try {
      audio = new Context({ sampleRate: AUDIO_RATE });
    } catch (e) {
      audio = null;
      return -1;
    }
    node = audio.createScriptProcessor(AUDIO_BLOCK, 1, 1);
    node.onaudioprocess = (event) => {
      const out = event.outputBuffer.getChannelData(0);
      const at = Module._web_audio_fill() >> 1;
      const block = HEAP16.subarray(at, at + AUDIO_BLOCK);
      for (let i = 0; i < out.length; ++i) out[i] = block[i] / 32768;
    };
    node.connect(audio.destination);
    // Browsers start sound only from a tap, a click or a key.
    ['touchend', 'mousedown', 'keydown'].forEach((type) => window.addEventListener(type, unlock, true));
    return 0;
  };
  web.audioClose = function () {
    if (node) {
      node.onaudioprocess = null;
      node.disconnect();
    }
    if (audio) audio.close();
    node = null;
    audio = null;
  };

  // ---- files: the pack in memory, the player's files in IndexedDB ----
  const pack = fetch('tazzle2.pak').then((response) => {
    if (!response.ok) throw new Error('tazzle2.pak: ' + response.status + ' ' + response.statusText);
    return response.arrayBuffer();
  });

  let syncing = false;
  let again = false;
  function flush() {
    if (syncing) {
      again = true;
      return;
    }
    syncing = true;
    FS.syncfs(false, (error) => {
      if (error) console.warn('tazzle: could not store the player files', error);
      syncing = false;
      web.flushes = (web.flushes || 0) + 1;
      if (again) {
        again = false;
        flush();
      }
    });
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdir('/game');
    FS.mkdir('/save');
    FS.mount(IDBFS, {}, '/save');
    // A file under /save that was written, or renamed into place, goes to IndexedDB at once.
    const close = FS.close;
    FS.close = function (stream) {
      const wrote = stream.path && stream.path.startsWith('/save/') && (stream.flags & 3) !== 0;
      const result = close.apply(this, arguments);
      if (wrote) flush();
      return result;
    };
    const rename = FS.rename;
    FS.rename = function (from, to) {
      const result = rename.apply(this, arguments);
      if (String(to).startsWith('/save/')) flush();
      return result;
    };
    addRunDependency('tazzle-saves');
    FS.syncfs(true, (error) => {
      if (error) console.warn('tazzle: could not read the player files', error);
      removeRunDependency('tazzle-saves');
    });
    addRunDependency('tazzle-pack');
    pack
      .then((bytes) => FS.writeFile('/game/tazzle2.pak', new Uint8Array(bytes)))
      .catch((error) => say('Could not load the game: ' + error.message))
      .finally(() => removeRunDependency('tazzle-pack'));
  });

  if ('serviceWorker' in navigator && !web.virtualClock && location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }

  // ---- for the browser tests ----
  function base64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }
  window.tazzle = {
    started: () => web.started === true,  // the pack and the player's files are in place
    frames: () => Module._web_frame_count(),
    inputs: () => Module._web_input_events(),
    firstFrameMs: () => web.firstFrameMs,
    audioState: () => (audio ? audio.state : 'none'),
    audioRate: () => (audio ? audio.sampleRate : 0),
    audioBlocks: () => Module._web_audio_blocks(),
    flushes: () => web.flushes || 0,
    virtualMs: () => Module._web_virtual_ms(),
    // Resolves with the virtual time once the game holds (at once if it holds now).
    whenHeld: () => (web.holdingAt >= 0 ? Promise.resolve(web.holdingAt) : nextHold()),
    // Lets the virtual clock run to ms; resolves with the time of the next hold.
    runUntil: async (ms) => {
      await window.tazzle.whenHeld();
      Module._web_run_until(ms);
      const next = nextHold();
      web.holdingAt = -1;
      const go = release;
      release = null;
      go();
      return next;
    },
    // The canvas as base64 RGBA bytes.
    pixels: () => base64(context.getImageData(0, 0, SCREEN_W, SCREEN_H).data),
    // A file of the game's file system as base64, or null.
    readFile: (name) => {
      try {
        return base64(FS.readFile(name));
      } catch (e) {
        return null;
      }
    },
  };
  return web;
})();
