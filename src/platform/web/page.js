// The page's half of the browser backend (web.cpp), bundled into tazzle.js before
// the compiled game. It keeps the game to one tab, fetches the wasm and the pack with a
// loading bar, restores the player's files from IndexedDB and stores each changed file
// again, fits the canvas to the screen with even pixels, shows frames, plays the sound
// through WebAudio, shows what went wrong with a way to try again, and offers the browser
// tests a small API (window.tazzle). The same module runs a level from a link (#level=CODE),
// and the level workshop (workshop.html, whose workshop.js sets Module.workshop).
//
// The sections: marks, panels, the screen, the frame loops' turns, the virtual clock, sound,
// the one-tab lock, files, start-up, the test API. Each start-up step is a function of its own,
// so that another way of starting (a shared level, the workshop) can add a step.

Module.web = (function () {
  const SCREEN_W = 240;
  const SCREEN_H = 320;
  const AUDIO_RATE = 22050;
  const AUDIO_BLOCK = 2048;
  const HIDDEN_FRAME_MS = 100;     // a hidden page gets no animation frames: a timer stands in
  const LETTERBOX_BUTTON = 52;     // CSS pixels of letterbox the fullscreen button needs
  const SMALL_GAME_SHARE = 0.5;    // below this share of the screen, a phone is told to turn
  const DB_NAME = '/save';         // the IndexedDB layout of earlier versions, kept so their players stay
  const DB_STORE = 'FILE_DATA';
  const DB_VERSION = 21;
  const SAVE_DIR = '/save/';
  const LOCK_NAME = 'tazzle-game';
  const TAB_CHANNEL = 'tazzle-tabs';
  const TAB_ANSWER_MS = 250;       // without Web Locks: how long a new tab waits for a running one
  const TAKE_OVER_KEY = 'tazzle-take-over';

  const params = new URLSearchParams(location.search);
  // An element of the page. The workshop's page has no letterbox, panels or loading bar: those
  // are stand-ins there, never shown.
  const $ = (id) => document.getElementById(id) || document.createElement('div');
  const canvas = $('screen');
  const screenContext = canvas.getContext('2d');
  const frame = document.createElement('canvas');  // the game's own 240x320 picture
  frame.width = SCREEN_W;
  frame.height = SCREEN_H;
  const frameContext = frame.getContext('2d');
  const web = {
    // The test switch works only under a test driver that declared itself before the page ran,
    // so that a shared link with it can never leave the game waiting.
    virtualClock: params.get('clock') === 'virtual' && window.tazzleTest === true,
    started: false,    // main() has begun
    stopped: false,    // another tab took the game over
    firstFrameMs: -1,  // milliseconds from the start of the page load to the first frame
    marks: {},         // start-up phases: name -> milliseconds since the start of the page load
    flushes: 0,        // files stored into IndexedDB
    lastError: '',     // the game's last line on stderr
  };

  // ---- marks: the start-up phases, for the tests and the browser's own profiler ----
  function mark(name) {
    if (web.marks[name] !== undefined) return;
    web.marks[name] = performance.now();
    if (performance.mark) performance.mark('tazzle-' + name);
  }
  mark('script');

  // ---- panels: loading, errors, the other tab ----
  function say(text) {
    $('note').textContent = text;
  }
  // Shows a message over the page, with one button (or none when label is empty).
  function panel(text, label, action) {
    if (!document.getElementById('panel')) {
      say(text);  // the workshop: its note says it
      return;
    }
    $('panel-text').textContent = text;
    const button = $('panel-button');
    button.textContent = label || '';
    button.hidden = !label;
    button.onclick = action || null;
    $('panel').hidden = false;
    $('bar').hidden = true;
    say('');
  }
  function hidePanel() {
    $('panel').hidden = true;
  }
  // Trying again after a failure fetches every file anew: the kept copies may be what failed.
  const retry = () => {
    const forget = window.caches
      ? caches.keys().then((names) => Promise.all(names.filter((n) => n.startsWith('tazzle')).map((n) => caches.delete(n))))
      : Promise.resolve();
    const unregister = navigator.serviceWorker && navigator.serviceWorker.getRegistration
      ? navigator.serviceWorker.getRegistration().then((r) => r && r.unregister())
      : Promise.resolve();
    Promise.all([forget, unregister]).catch(() => {}).then(() => location.reload());
  };
  function failed(text) {
    panel(text, 'Try again', retry);
  }

  // ---- what the page runs: the game, a linked level, or the workshop ----
  const LEVEL_LINK = '#level=';
  const workshop = Module.workshop || null;
  web.pageMode = () => (workshop ? 2 : location.hash.startsWith(LEVEL_LINK) ? 1 : 0);
  const startedAs = web.pageMode();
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
  web.levelRefused = function () {
    say('This level link cannot be played: ' + web.lastError);
  };
  web.workshopTell = function (what, text) {
    if (workshop) workshop.tell(what, text);
  };
  // Another level pasted into the address of a running page starts it; a level link taken away, the game.
  window.addEventListener('hashchange', () => {
    if (!workshop && (location.hash.startsWith(LEVEL_LINK) || startedAs === 1)) location.reload();
  });

  // The loading bar: bytes received of the files still coming, shown once an animation frame
  // (the downloads arrive in many small pieces, and the page has more to do meanwhile).
  const loading = { got: 0, total: 0, shown: false };
  const kb = (n) => String(Math.round(n / 1024)).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  function showProgress() {
    loading.shown = false;
    if (web.firstFrameMs >= 0 || $('bar').hidden) return;  // started, failed or waiting for the other tab
    const total = Math.max(loading.total, loading.got);
    $('bar-fill').style.width = (total > 0 ? (100 * loading.got) / total : 0) + '%';
    say(loading.total > 0 ? `Loading… ${kb(loading.got)} KB of ${kb(total)} KB` : `Loading… ${kb(loading.got)} KB`);
  }
  function progress(bytes) {
    loading.got += bytes;
    if (loading.shown) return;
    loading.shown = true;
    requestAnimationFrame(showProgress);
  }
  // The raw sizes of the wasm and the pack, written into the page by the build.
  for (const size of [document.body.dataset.wasmBytes, document.body.dataset.packBytes]) {
    if (Number(size) > 0) loading.total += Number(size);
  }

  // Counts a body's bytes into the loading bar as they arrive.
  function countBody(body) {
    if (!body || !body.getReader) return;
    const reader = body.getReader();
    const count = () => reader.read().then((chunk) => {
      if (chunk.done) return undefined;
      progress(chunk.value.byteLength);
      return count();
    });
    count().catch(() => {});  // a failed download is told by the one that waits for it
  }
  // A fetch whose body counts into the loading bar. The bytes are counted on a copy, and the caller
  // gets the network's own response: the wasm compiles while it arrives, as if nothing counted it.
  async function fetchCounted(name) {
    const response = await fetch(name, { credentials: 'same-origin' });
    if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`.trim());
    if (response.body) countBody(response.clone().body);
    return response;
  }

  // ---- the screen: a whole-number enlargement of the picture, then one smooth step to the fitted size ----
  let enlarged = 0;  // the whole number the canvas holds the picture at
  function drawEnlarged() {
    screenContext.imageSmoothingEnabled = false;
    screenContext.drawImage(frame, 0, 0, canvas.width, canvas.height);
  }
  // In the workshop, the picture fits its own box (#stage) beside the editor.
  const stage = document.getElementById('stage');
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const width = stage ? stage.clientWidth : document.documentElement.clientWidth || window.innerWidth;
    const height = stage ? stage.clientHeight : document.documentElement.clientHeight || window.innerHeight;
    const scale = Math.max(0.1, Math.min(width / SCREEN_W, height / SCREEN_H));  // CSS pixels a game pixel
    const whole = Math.max(1, Math.floor(scale * ratio));
    if (whole !== enlarged) {
      enlarged = whole;
      canvas.width = SCREEN_W * whole;
      canvas.height = SCREEN_H * whole;
      drawEnlarged();
    }
    canvas.style.width = SCREEN_W * scale + 'px';
    canvas.style.height = SCREEN_H * scale + 'px';
    // The letterbox: a fullscreen button where the browser allows one, a hint to turn a phone.
    const band = Math.max(height - SCREEN_H * scale, width - SCREEN_W * scale) / 2;
    const fullscreen = document.fullscreenElement || matchMedia('(display-mode: fullscreen)').matches;
    $('fullscreen').hidden = !(document.fullscreenEnabled && !fullscreen && band >= LETTERBOX_BUTTON);
    const phone = matchMedia('(pointer: coarse)').matches;
    const share = (SCREEN_W * SCREEN_H * scale * scale) / (width * height);
    $('turn').hidden = !(phone && width > height && share < SMALL_GAME_SHARE);
  }
  window.addEventListener('resize', fit);
  window.addEventListener('orientationchange', fit);
  document.addEventListener('fullscreenchange', fit);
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
    frameContext.putImageData(new ImageData(pixels, width, height), 0, 0);
    drawEnlarged();
    if (web.firstFrameMs < 0) {
      web.firstFrameMs = performance.now();
      mark('first-frame');
      $('bar').hidden = true;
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
  $('fullscreen').addEventListener('click', () => web.toggleFullscreen());

  // The game's end. In a browser there is nothing to go back to, so a failure shows its reason.
  web.ended = function (status) {
    if (web.stopped) return;
    if (status !== 0) {
      failed('Could not start the game' + (web.lastError ? ': ' + web.lastError : '.'));
    } else {
      panel('The game has ended.', 'Play again', () => location.reload());
    }
  };
  Module.printErr = function (text) {
    web.lastError = String(text).replace(/^tazzle:\s*/, '');
    console.warn(text);
  };

  // ---- the frame loops' turns ----
  const never = new Promise(() => {});  // what a stopped game waits for
  let wake = null;  // ends the current wait for a frame
  web.nextFrame = function () {
    if (web.stopped) return never;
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
    if (web.stopped) return never;
    return new Promise((resolve) => {
      waiting.push(resolve);
      channel.port2.postMessage(0);
    });
  };
  // The game's end in a browser: it waits here for good, and nothing unwinds through the page.
  web.forever = () => never;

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
    if (web.stopped) return never;
    return new Promise((resolve) => {
      release = resolve;
    });
  };
  function nextHold() {
    return new Promise((resolve) => onHeld.push(resolve));
  }

  // ---- sound: a 22050 Hz context, made at the first tap, click or key (browsers start sound only
  // from one, and making it costs time the first frame should not wait for); its node asks the
  // mixer for each 2048-sample block; it sleeps while the page is hidden ----
  let wanted = false;  // the game has opened its sound
  let audio = null;
  let node = null;
  const Context = window.AudioContext || window.webkitAudioContext;
  function makeAudio() {
    try {
      audio = new Context({ sampleRate: AUDIO_RATE });
    } catch (e) {
      audio = null;
      wanted = false;
      console.warn('tazzle: no sound at 22050 Hz in this browser', e);
      return;
    }
    node = audio.createScriptProcessor(AUDIO_BLOCK, 1, 1);
    node.onaudioprocess = (event) => {
      const out = event.outputBuffer.getChannelData(0);
      const at = Module._web_audio_fill() >> 1;
      const block = HEAP16.subarray(at, at + AUDIO_BLOCK);
      for (let i = 0; i < out.length; ++i) out[i] = block[i] / 32768;
    };
    node.connect(audio.destination);
  }
  function unlock() {
    if (!wanted || web.stopped || document.hidden) return;
    if (!audio) makeAudio();
    if (audio && audio.state === 'suspended') audio.resume().catch(() => {});
  }
  ['touchend', 'mousedown', 'keydown', 'click'].forEach((type) => window.addEventListener(type, unlock, true));
  document.addEventListener('visibilitychange', () => {
    if (!audio) return;
    if (document.hidden) {
      audio.suspend().catch(() => {});
    } else if (!web.stopped) {
      audio.resume().catch(() => {});
    }
  });
  web.audioOpen = function () {
    if (!Context) return -1;
    wanted = true;
    return 0;
  };
  web.audioClose = function () {
    wanted = false;
    if (node) {
      node.onaudioprocess = null;
      node.disconnect();
    }
    if (audio) audio.close().catch(() => {});
    node = null;
    audio = null;
  };

  // ---- one tab at a time: Web Locks, else a BroadcastChannel handshake ----
  const tabs = window.BroadcastChannel ? new BroadcastChannel(TAB_CHANNEL) : null;
  let holding = false;
  // The game of this tab stops: another tab has it now.
  function takenOver() {
    if (web.stopped) return;
    web.stopped = true;
    holding = false;
    if (audio) audio.suspend().catch(() => {});
    panel('The game was taken over by another tab.', 'Play here', () => {
      sessionStorage.setItem(TAKE_OVER_KEY, '1');
      location.reload();
    });
  }
  if (tabs) {
    tabs.onmessage = (event) => {
      if (!holding) return;
      if (event.data === 'who') tabs.postMessage('here');
      if (event.data === 'take' && !navigator.locks) takenOver();
    };
  }
  // Resolves true once this tab holds the game, false when another tab holds it (unless stealing).
  function claim(steal) {
    if (navigator.locks && navigator.locks.request) {
      return new Promise((resolve) => {
        navigator.locks
          .request(LOCK_NAME, steal ? { steal: true } : { ifAvailable: true }, (lock) => {
            if (!lock) {
              resolve(false);
              return undefined;
            }
            holding = true;
            resolve(true);
            return never;  // held as long as the page lives
          })
          .catch((error) => {
            if (error && error.name === 'AbortError') takenOver();
            else resolve(true);  // no lock to be had: play on alone
          });
      });
    }
    if (!tabs) return Promise.resolve(true);
    return new Promise((resolve) => {
      let answered = false;
      const listen = (event) => {
        if (event.data === 'here') answered = true;
      };
      tabs.addEventListener('message', listen);
      tabs.postMessage(steal ? 'take' : 'who');
      setTimeout(() => {
        tabs.removeEventListener('message', listen);
        holding = steal || !answered;
        resolve(holding);
      }, steal ? 0 : TAB_ANSWER_MS);
    });
  }
  async function oneTab() {
    const steal = sessionStorage.getItem(TAKE_OVER_KEY) === '1';
    sessionStorage.removeItem(TAKE_OVER_KEY);
    if (await claim(steal)) return;
    await new Promise((resolve) => {
      panel('The game is already open in another tab.', 'Play here', () => {
        hidePanel();
        $('bar').hidden = false;
        claim(true).then(resolve);
      });
    });
  }

  // ---- files: the pack in memory, the player's files in IndexedDB, one record a file ----
  let db = null;
  let restoring = false;  // the stored files are being put in place: nothing is stored meanwhile
  function openDb() {
    return new Promise((resolve) => {
      let request;
      try {
        request = indexedDB.open(DB_NAME, DB_VERSION);
      } catch (e) {
        resolve(null);
        return;
      }
      request.onupgradeneeded = () => {
        const made = request.result;
        if (!made.objectStoreNames.contains(DB_STORE)) {
          made.createObjectStore(DB_STORE).createIndex('timestamp', 'timestamp', { unique: false });
        }
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => resolve(null);
      request.onblocked = () => resolve(null);
    });
  }
  // A stored name the game may have: a file name right under the save folder.
  function savedName(key) {
    if (typeof key !== 'string' || !key.startsWith(SAVE_DIR)) return null;
    const name = key.slice(SAVE_DIR.length);
    return name && !name.includes('/') && name !== '.' && name !== '..' ? name : null;
  }
  // Reads every stored file, as [key, record] pairs, from the database once opened (null: none).
  async function readStored(opened) {
    db = await opened;
    if (!db) {
      console.warn('tazzle: no browser storage; the players will not be kept');
      return [];
    }
    return new Promise((resolve) => {
      const found = [];
      const request = db.transaction(DB_STORE, 'readonly').objectStore(DB_STORE).openCursor();
      request.onsuccess = () => {
        const cursor = request.result;
        if (!cursor) {
          resolve(found);
          return;
        }
        found.push([cursor.key, cursor.value]);
        cursor.continue();
      };
      request.onerror = () => resolve(found);
    });
  }
  // Puts the stored player files into /save before the game starts.
  function restore(entries) {
    restoring = true;
    try {
      // (no destructuring in loops here: the build's older minifier drops it)
      entries.forEach((entry) => {
        const name = savedName(entry[0]);
        const value = entry[1];
        if (name && value && value.contents instanceof Uint8Array) FS.writeFile(SAVE_DIR + name, value.contents);
      });
    } finally {
      restoring = false;
    }
    mark('saves');
  }
  // Stores changes in one transaction; transactions complete in the order made.
  function store(puts, deletes) {
    if (!db || restoring || web.stopped) return;
    let transaction;
    try {
      transaction = db.transaction(DB_STORE, 'readwrite');
      const files = transaction.objectStore(DB_STORE);
      deletes.forEach((key) => files.delete(key));
      puts.forEach((put) => files.put(put[1], put[0]));
    } catch (e) {
      console.warn('tazzle: could not store the player files', e);
      return;
    }
    transaction.oncomplete = () => {
      web.flushes += 1;
    };
    transaction.onerror = () => console.warn('tazzle: could not store the player files', transaction.error);
  }
  // The record of a file as it is now, or null when it is not a regular file.
  function record(path) {
    try {
      const stat = FS.stat(path);
      if (!FS.isFile(stat.mode)) return null;
      return { timestamp: stat.mtime, mode: stat.mode, contents: FS.readFile(path) };
    } catch (e) {
      return null;
    }
  }
  function saved(path) {
    path = String(path);
    return savedName(path) ? path : null;
  }
  // The files under /save changed since the game last gave the browser its turn. A save writes a
  // temporary file and renames it into place in one go: stored at the turn, that is one put.
  const dirty = new Set();
  function touched(path) {
    if (!path) return;
    if (dirty.size === 0) Promise.resolve().then(storeDirty);
    dirty.add(path);
  }
  function storeDirty() {
    const puts = [];
    const deletes = [];
    dirty.forEach((path) => {
      const now = record(path);
      if (now) puts.push([path, now]);
      else deletes.push(path);
    });
    dirty.clear();
    store(puts, deletes);
  }
  // Every file under /save that is closed after writing, renamed or removed goes to IndexedDB at once.
  function watchSaves() {
    const close = FS.close;
    FS.close = function (stream) {
      const path = stream.path && saved(stream.path);
      const wrote = path && (stream.flags & 3) !== 0;
      const result = close.apply(this, arguments);
      if (wrote) touched(path);
      return result;
    };
    const rename = FS.rename;
    FS.rename = function (from, to) {
      const result = rename.apply(this, arguments);
      touched(saved(from));
      touched(saved(to));
      return result;
    };
    const unlink = FS.unlink;
    FS.unlink = function (path) {
      const result = unlink.apply(this, arguments);
      touched(saved(path));
      return result;
    };
  }

  // ---- start-up: the downloads, the wasm's compilation and the one-tab lock at once; the player's
  // files are read once the lock is held (nothing is written before), then the game starts ----
  const steps = [];  // start-up steps that must end before main() runs
  web.addStartStep = (promise) => steps.push(promise);
  // Only the game writes the player's files: a linked level and the workshop need no lock.
  const tabReady = (startedAs === 0 ? oneTab() : Promise.resolve()).then(() => mark('tab'));

  // The runtime asks for the wasm as soon as tazzle.js runs: it compiles while it downloads.
  function streamWasm(imports) {
    return fetchCounted('tazzle.wasm').then((response) =>
      WebAssembly.instantiateStreaming
        ? WebAssembly.instantiateStreaming(response, imports).catch(async (error) => {
          if (String(error).includes('MIME')) {
            return WebAssembly.instantiate(await (await fetch('tazzle.wasm')).arrayBuffer(), imports);
          }
          throw error;
        })
        : response.arrayBuffer().then((bytes) => WebAssembly.instantiate(bytes, imports)));
  }
  // The module the page compiled before this script came (index.html), or the usual way when
  // there is none or it failed.
  function earlyWasm(imports) {
    const early = window.tazzleEarly;
    if (!early || !early.response || !early.module) return streamWasm(imports);
    return early.response
      .then((response) => {
        if (response.ok) countBody(response.body);
        return early.module;
      })
      .then((module) => WebAssembly.instantiate(module, imports).then((instance) => ({ instance, module })))
      .catch(() => streamWasm(imports));
  }
  Module.instantiateWasm = function (imports, receive) {
    earlyWasm(imports)
      .then((result) => {
        mark('wasm');
        receive(result.instance, result.module);
      })
      .catch((error) => failed('Could not load the game: ' + (error && error.message ? error.message : error)));
    return {};
  };

  // The pack downloads beside the wasm; the stored files are read once this tab holds the game,
  // so that what another tab wrote before it let go is what this one reads.
  const packBytes = fetchCounted('tazzle2.pak')
    .then((response) => response.arrayBuffer())
    .then((bytes) => {
      mark('pack');
      return bytes;
    });
  // Opening the database reads and writes none of the player's files: it need not wait for the lock.
  const dbOpened = openDb();
  const storedFiles = tabReady.then(() => readStored(dbOpened));
  packBytes.catch(() => {});  // a failure is shown once, below
  storedFiles.catch(() => {});

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdir('/game');
    FS.mkdir('/save');
    addRunDependency('tazzle-start');
    const pack = packBytes.then((bytes) => FS.writeFile('/game/tazzle2.pak', new Uint8Array(bytes)));
    Promise.all([storedFiles.then(restore), pack, ...steps])
      .then(() => {
        watchSaves();
        if (web.stopped) return;
        $('bar').hidden = true;
        removeRunDependency('tazzle-start');
        activateNewVersion();
      })
      .catch((error) => failed('Could not load the game: ' + (error && error.message ? error.message : error)));
  });

  // The service worker keeps the files of one version; a new version, fetched meanwhile, is
  // switched to once this page has all its files, so that the next start uses it whole.
  function activateNewVersion() {
    if (!navigator.serviceWorker || !navigator.serviceWorker.getRegistration) return;
    navigator.serviceWorker.getRegistration().then((registration) => {
      if (!registration) return;
      const take = (worker) => worker && worker.postMessage('activate');
      take(registration.waiting);
      registration.addEventListener('updatefound', () => {
        const worker = registration.installing;
        if (worker) worker.addEventListener('statechange', () => worker.state === 'installed' && take(worker));
      });
    }).catch(() => {});
  }
  if ('serviceWorker' in navigator && !web.virtualClock && location.protocol !== 'file:') {
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
  window.addEventListener('unhandledrejection', (event) => {
    if (web.stopped) event.preventDefault();
  });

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
    stopped: () => web.stopped,
    frames: () => Module._web_frame_count(),
    inputs: () => Module._web_input_events(),
    firstFrameMs: () => web.firstFrameMs,
    marks: () => Object.assign({}, web.marks),
    audioState: () => (audio ? audio.state : 'none'),
    audioRate: () => (audio ? audio.sampleRate : 0),
    audioBlocks: () => Module._web_audio_blocks(),
    flushes: () => web.flushes,
    virtualMs: () => Module._web_virtual_ms(),
    enlarged: () => enlarged,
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
    // The game's picture as base64 RGBA bytes.
    pixels: () => base64(frameContext.getImageData(0, 0, SCREEN_W, SCREEN_H).data),
    // The canvas as shown before its last smooth step, as base64 RGBA bytes.
    enlargedPixels: () => base64(screenContext.getImageData(0, 0, canvas.width, canvas.height).data),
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
