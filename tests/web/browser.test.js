// The browser build in headless Chromium, against the native build: the page loads
// cleanly, taps play through the menus and win level 1 with every compared frame
// equal to tazzle-headless's, the player survives a reload, the sound runs after a
// tap, and the WebAssembly world gives the native golden hash under node. Then the
// page around the game: the stored players through reloads and a second tab, a failed
// load, Quit, the sound while hidden, even pixels, the letterbox, the test switch, and
// a start from the kept files on a network that never answers.
// Needs build/ (native release), build-emcc/ and build-web/ (tools/web/build.sh).
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const { readPng, closers, browserTest, recordProblems, pagePoint } = require('./common.js');

const ROOT = path.resolve(__dirname, '..', '..');
const NATIVE = path.join(ROOT, 'build');
const WEB = path.join(ROOT, 'build-web');
const puppeteer = require(path.join(ROOT, 'tools', 'web', 'node_modules', 'puppeteer-core'));
const { serve } = require(path.join(ROOT, 'tools', 'web', 'serve.js'));

const GOLDEN_HASH = 'a930b897d6d6d2e6';
const PHONE = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';

// ---- native runs ----

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tazzle_web_'));
after(() => fs.rmSync(work, { recursive: true, force: true }));

function run(program, args) {
  return execFileSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
}

// Runs tazzle-headless on a script in dir; returns the folder of its shots.
function headless(dir, script, name) {
  const shots = path.join(dir, name + '-shots');
  fs.mkdirSync(shots, { recursive: true });
  const file = path.join(dir, name + '.script');
  const lines = script.filter((e) => !e.what.startsWith('finger')).map((e) => `${e.ms} ${e.what}`);
  fs.writeFileSync(file, lines.join('\n') + '\n');
  const end = Math.max(...script.map((e) => e.ms));
  run(path.join(NATIVE, 'tazzle-headless'),
    ['--dir', dir, '--script', file, '--shots', shots, '--until', String(end / 1000 + 1)]);
  return shots;
}


// ---- the scripts ----

// The first run up to the win of level 1, as tazzle-level plays it, with the player named "web",
// every tap as a touch and a lift in the same frame, and a shot before each step worth comparing.
function firstRunScript() {
  const all = path.join(work, 'playthrough.script');
  run(path.join(NATIVE, 'tazzle-level'), ['playthrough', all]);
  const keys = { 'key a': 'down 36 153', 'key c': 'down 60 153', 'key e': 'down 108 201' };  // w, e, b
  const script = [];
  for (const line of fs.readFileSync(all, 'utf8').split('\n')) {
    if (line.startsWith('# level 2')) break;
    const m = /^(\d+) (tap|down|up) (\d+) (\d+)\s*(?:# (.*))?$/.exec(line);
    if (!m) continue;
    const ms = Number(m[1]);
    const note = (m[5] || '').trim();
    let where = `${m[3]} ${m[4]}`;
    if (keys[note]) where = keys[note].slice(5);
    if (['title', 'new player', 'done', 'instructions', 'begin'].includes(note)) {
      script.push({ ms: ms - 400, what: `shot before-${note.replace(' ', '-')}` });
    }
    if (note === 'scissors') {
      script.push({ ms: ms + 1, what: 'finger-up' }, { ms: ms + 300, what: 'shot falling' });
    }
    if (note.startsWith('won')) script.push({ ms: ms - 100, what: 'shot success' });
    if (m[2] === 'tap') {
      script.push({ ms, what: `down ${where}` }, { ms, what: `up ${where}` });
    } else if (note.startsWith('select')) {
      // A second finger lands on the pause button while the first selects the rope, and stays
      // down past the scissors: the page ignores it, and the scissors tap is a touch of its own.
      script.push({ ms, what: `down ${where}` }, { ms, what: 'finger-down 20 305' });
    } else if (note === 'scissors') {
      script.push({ ms, what: `down ${where}` });
    } else {
      script.push({ ms, what: `${m[2]} ${where}` });
    }
  }
  return script.sort((a, b) => a.ms - b.ms);  // stable: events of one time keep their order
}

// ---- the browser ----

let server;
let browser;
let address;

before(async () => {
  server = await serve(WEB, 0);
  address = `http://127.0.0.1:${server.address().port}/`;
  browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--mute-audio'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});


// A new page, closed after the test if the test does not close it.
async function newPage(context = browser) {
  const page = await context.newPage();
  closers.push(() => (page.isClosed() ? undefined : page.close()));
  return page;
}

// A phone-sized page that records console errors, failed requests and uncaught exceptions.
async function openPage(query, at = address) {
  const page = await newPage();
  recordProblems(page);
  await page.setViewport(PHONE);  // before loading: a change of viewport reloads the page
  await page.evaluateOnNewDocument(() => { window.tazzleTest = true; });  // the test switches work
  await page.goto(at + (query || ''));
  await page.waitForFunction(() => window.tazzle && window.tazzle.started(), { timeout: 30000 });
  return page;
}

// The native runner's key names that the browser spells otherwise.
const DOM_KEYS = { Return: 'Enter', Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight', Space: ' ' };

// Plays a script on a page with the virtual clock, by touch or with the mouse; every shot is
// compared with tazzle-headless's. "finger-down" and "finger-up" move a second finger, which the
// native run never sees.
async function playVirtual(page, script, shots, input = 'touch') {
  const compared = [];
  const fingers = {};
  for (const event of script) {
    const at = await page.evaluate((ms) => window.tazzle.runUntil(ms), event.ms);
    assert.ok(at >= event.ms && at < event.ms + 17, `held at ${at} ms for an event at ${event.ms} ms`);
    const [what, ...args] = event.what.split(' ');
    if (['down', 'up', 'finger-down', 'finger-up'].includes(what)) {
      // The browser confirms an input before the page has it: wait for the page, the clock held.
      const seen = await page.evaluate(() => window.tazzle.inputs());
      if (what === 'finger-up') {
        await fingers.second.end();
      } else if (what === 'up' && input === 'touch') {
        await fingers.first.end();
      } else {
        const [x, y] = await pagePoint(page, Number(args[0]), Number(args[1]));
        if (what === 'finger-down') {
          fingers.second = await page.touchscreen.touchStart(x, y);
        } else if (input === 'touch') {
          fingers.first = await page.touchscreen.touchStart(x, y);
        } else {
          await page.mouse.move(x, y);
          await (what === 'down' ? page.mouse.down() : page.mouse.up());
        }
      }
      await page.waitForFunction((n) => window.tazzle.inputs() > n, { timeout: 5000 }, seen);
    } else if (what === 'focus-out' || what === 'focus-in') {
      await page.evaluate((hidden) => {
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
        Object.defineProperty(document, 'visibilityState', {
          configurable: true,
          get: () => (hidden ? 'hidden' : 'visible'),
        });
        document.dispatchEvent(new Event('visibilitychange'));
      }, what === 'focus-out');
    } else if (what === 'key') {
      const seen = await page.evaluate(() => window.tazzle.inputs());
      await page.keyboard.press(DOM_KEYS[args[0]] || args[0]);
      await page.waitForFunction((n) => window.tazzle.inputs() >= n + 2, { timeout: 5000 }, seen);
    } else if (what === 'hover') {
      // The mouse moves to a new pixel without a button down.
      const [x, y] = await pagePoint(page, Number(args[0]), Number(args[1]));
      const seen = await page.evaluate(() => window.tazzle.inputs());
      await page.mouse.move(x, y);
      await page.waitForFunction((n) => window.tazzle.inputs() > n, { timeout: 5000 }, seen);
    } else if (what === 'right-click' || what === 'wheel-up' || what === 'wheel-down') {
      // The mouse's other buttons: a move there (no message without a button), then the click or the turn.
      const [x, y] = await pagePoint(page, Number(args[0] || 120), Number(args[1] || 160));
      const seen = await page.evaluate(() => window.tazzle.inputs());
      if (what === 'right-click') {
        await page.mouse.click(x, y, { button: 'right' });
      } else {
        await page.mouse.move(x, y);
        await page.mouse.wheel({ deltaY: what === 'wheel-up' ? -100 : 100 });
      }
      await page.waitForFunction((n) => window.tazzle.inputs() >= n + 2, { timeout: 5000 }, seen);
    } else if (what === 'text') {
      // Typed as a person types: each character a key down and up, its character taken from the down.
      const text = event.what.slice(5);
      const seen = await page.evaluate(() => window.tazzle.inputs());
      await page.keyboard.type(text);
      await page.waitForFunction((n, k) => window.tazzle.inputs() >= n + 2 * k, { timeout: 5000 }, seen, text.length);
    } else if (what === 'pause-request') {
      // the page sends it together with the hidden state above
    } else if (what === 'shot') {
      const expected = readPng(path.join(shots, args[0] + '.png'));
      const rgba = Buffer.from(await page.evaluate(() => window.tazzle.pixels()), 'base64');
      let differ = 0;
      for (let i = 0; i < 240 * 320; ++i) {
        const same = rgba[4 * i] === expected.rgb[3 * i] && rgba[4 * i + 1] === expected.rgb[3 * i + 1] &&
          rgba[4 * i + 2] === expected.rgb[3 * i + 2] && rgba[4 * i + 3] === 255;
        if (!same) ++differ;
      }
      assert.equal(differ, 0, `${args[0]} at ${event.ms} ms: ${differ} pixels differ from tazzle-headless`);
      compared.push(args[0]);
    }
  }
  return compared;
}

describe('the browser build', { concurrency: false }, () => {
  const first = path.join(work, 'first');
  // A native folder holding the first run's files, as the page's storage holds them.
  const copyOfFirstRun = (name) => {
    const dir = path.join(work, name);
    fs.mkdirSync(dir);
    for (const f of ['tazzle2.pak', 'save.000', 'config.dat']) {
      if (fs.existsSync(path.join(first, f))) fs.copyFileSync(path.join(first, f), path.join(dir, f));
    }
    return dir;
  };

  browserTest('loads on a phone without errors, fills the screen in portrait and shows a first frame', async (t) => {
    const page = await openPage('');
    await page.waitForFunction(() => window.tazzle && window.tazzle.firstFrameMs() > 0, { timeout: 30000 });
    const shown = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return { width: r.width, height: r.height, first: window.tazzle.firstFrameMs(), scrollable:
        document.documentElement.scrollHeight > innerHeight || document.documentElement.scrollWidth > innerWidth };
    });
    t.diagnostic(`page load to first frame: ${Math.round(shown.first)} ms`);
    const marks = await page.evaluate(() => window.tazzle.marks());
    t.diagnostic('start-up marks (ms): ' + Object.entries(marks).map(([k, v]) => `${k} ${Math.round(v)}`).join(', '));
    for (const phase of ['script', 'tab', 'wasm', 'pack', 'saves', 'main', 'first-frame']) {
      assert.ok(marks[phase] > 0, `the ${phase} mark`);
    }
    assert.equal(shown.width * 320, shown.height * 240, 'the picture keeps its aspect ratio');
    assert.ok(shown.width >= PHONE.width * 0.9, `the picture fills the width (${shown.width} px)`);
    assert.equal(shown.scrollable, false);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  browserTest('plays from the logo to the win of level 1 by touch, each frame equal to the native one', async () => {
    fs.mkdirSync(first);
    fs.copyFileSync(path.join(NATIVE, 'tazzle2.pak'), path.join(first, 'tazzle2.pak'));
    const script = firstRunScript();
    const shots = headless(first, script, 'first');
    const page = await openPage('?clock=virtual');
    const compared = await playVirtual(page, script, shots);
    assert.deepEqual(compared, ['before-title', 'before-new-player', 'before-done', 'before-instructions',
      'before-begin', 'falling', 'success']);
    // The win raises the player to level 2 on the options screen, and the files are flushed.
    const end = script[script.length - 1].ms + 3000;
    await page.evaluate((ms) => window.tazzle.runUntil(ms), end);
    await page.waitForFunction(() => window.tazzle.flushes() > 0);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  browserTest('keeps the player at level 2 after a reload, and takes mouse clicks', async () => {
    // The same files on both sides: the native run's, and the page's IndexedDB.
    const script = [
      { ms: 3000, what: 'hover 120 160' },                                      // the pointer comes in
      { ms: 3000, what: 'down 120 160' }, { ms: 3000, what: 'up 120 160' },    // logo
      { ms: 4500, what: 'down 120 160' }, { ms: 4500, what: 'up 120 160' },    // title
      { ms: 5800, what: 'shot players' },
      { ms: 6000, what: 'hover 190 221' },
      { ms: 6000, what: 'down 190 221' }, { ms: 6000, what: 'up 190 221' },    // select player
      { ms: 7500, what: 'shot options' },
    ];
    const shots = headless(first, script, 'again');
    const page = await openPage('?clock=virtual');
    const save = await page.evaluate(() => window.tazzle.readFile('/save/save.000'));
    assert.ok(save, 'the player file is in the browser storage');
    const bytes = Buffer.from(save, 'base64');
    assert.equal(bytes.toString('latin1', 4, 7), 'web');
    assert.equal(bytes.readInt32LE(36), 2);
    assert.deepEqual(await playVirtual(page, script, shots, 'mouse'), ['players', 'options']);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  browserTest('a mouse points, F1 shows the keys, the wheel steps the level and the right button goes back, as natively', async () => {
    const dir = copyOfFirstRun('mouse-keys');
    const script = [
      { ms: 3000, what: 'down 120 160' }, { ms: 3000, what: 'up 120 160' },    // logo
      { ms: 4500, what: 'down 120 160' }, { ms: 4500, what: 'up 120 160' },    // title
      { ms: 6000, what: 'down 190 221' }, { ms: 6000, what: 'up 190 221' },    // select player
      { ms: 7000, what: 'hover 120 160' }, { ms: 7200, what: 'shot pointing' },
      { ms: 7400, what: 'hover 64 126' }, { ms: 7450, what: 'shot pointing-at-arrow' },  // the left arrow
      { ms: 7500, what: 'hover 120 160' }, { ms: 7500, what: 'wheel-down' },  // level 2 down to 1
      { ms: 8000, what: 'shot wheel' },
      { ms: 8500, what: 'key F1' }, { ms: 9000, what: 'shot keys' },
      { ms: 9500, what: 'key Space' }, { ms: 10000, what: 'shot keys-closed' },
      { ms: 10500, what: 'right-click 120 160' }, { ms: 12000, what: 'shot back' },  // BACK to player select
    ];
    const shots = headless(dir, script, 'mouse-keys');
    const page = await openPage('?clock=virtual');
    assert.deepEqual(await playVirtual(page, script, shots),
      ['pointing', 'pointing-at-arrow', 'wheel', 'keys', 'keys-closed', 'back']);
    assert.deepEqual(page.problems, []);
  });

  browserTest('a hidden page during play pauses it and stops showing frames; Escape goes on, as natively', async () => {
    const dir = copyOfFirstRun('hidden');
    // The pause request and keys, where the native runner's scripts have them.
    const usage = run(path.join(NATIVE, 'tazzle-headless'), ['--help']);
    const pauseLine = usage.includes('pause-request');
    const keyLines = usage.includes('key|keydown|keyup');
    const script = [
      { ms: 3000, what: 'down 120 160' }, { ms: 3000, what: 'up 120 160' },    // logo
      { ms: 4500, what: 'down 120 160' }, { ms: 4500, what: 'up 120 160' },    // title
      { ms: 6000, what: 'down 190 221' }, { ms: 6000, what: 'up 190 221' },    // select player
      { ms: 7500, what: 'down 215 222' }, { ms: 7500, what: 'up 215 222' },    // begin level 2
      { ms: 13000, what: 'focus-out' },
      ...(pauseLine ? [{ ms: 13000, what: 'pause-request' }] : []),
      { ms: 14000, what: 'shot hidden' },
      { ms: 15000, what: 'focus-in' },
      { ms: 15500, what: 'shot back' },
      ...(keyLines ? [{ ms: 16000, what: 'key Escape' }, { ms: 16500, what: 'shot escape' }] : []),
    ];
    const shots = headless(dir, script, 'hidden');
    const page = await openPage('?clock=virtual');
    // This page's storage holds the first run's files: the same as the native folder.
    assert.deepEqual(await playVirtual(page, script, shots), ['hidden', 'back', ...(keyLines ? ['escape'] : [])]);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  browserTest('types the name of a new player on the keyboard, each frame equal to the native one', async () => {
    const dir = copyOfFirstRun('typed');
    const script = [
      { ms: 3000, what: 'key Return' }, { ms: 4500, what: 'key Return' },    // logo, title
      { ms: 5800, what: 'key Down' }, { ms: 6000, what: 'key Return' },      // the empty slot, NEW PLAYER
      { ms: 7000, what: 'text Mox' }, { ms: 7300, what: 'key Backspace' },
      { ms: 7600, what: 'shot typed' },
      { ms: 7800, what: 'key Return' }, { ms: 8800, what: 'shot instructions' },  // DONE
    ];
    const shots = headless(dir, script, 'typed');
    const page = await openPage('?clock=virtual');
    assert.deepEqual(await playVirtual(page, script, shots), ['typed', 'instructions']);
    await page.evaluate(() => window.tazzle.runUntil(10000));
    await page.waitForFunction(() => window.tazzle.readFile('/save/save.001'));
    const bytes = Buffer.from(await page.evaluate(() => window.tazzle.readFile('/save/save.001')), 'base64');
    assert.equal(bytes.toString('latin1', 4, 7), 'Mo\0');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  browserTest('starts again offline after one visit, from the copies the service worker keeps', async () => {
    // A server of its own, stopped after the visit: the service worker's own fetches see
    // the network gone too, which the browser's offline switch does not do.
    const own = await serve(WEB, 0);
    closers.push(() => new Promise((done) => { own.close(done); own.closeAllConnections(); }));
    const page = await openPage('', `http://127.0.0.1:${own.address().port}/`);
    await page.waitForFunction(() => window.tazzle.firstFrameMs() > 0, { timeout: 30000 });
    await page.evaluate(() => navigator.serviceWorker.ready);
    await new Promise((done) => { own.close(done); own.closeAllConnections(); });
    await page.setCacheEnabled(false);  // only the service worker may answer
    page.problems.length = 0;
    await page.reload();
    await page.waitForFunction(() => window.tazzle && window.tazzle.firstFrameMs() > 0, { timeout: 30000 });
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  browserTest('starts the sound on the first tap: a 22050 Hz context running, the mixer filling blocks', async () => {
    const page = await openPage('');
    await page.waitForFunction(() => window.tazzle && window.tazzle.firstFrameMs() > 0, { timeout: 30000 });
    await page.touchscreen.tap(...(await pagePoint(page, 120, 160)));
    await page.waitForFunction(() => window.tazzle.audioState() === 'running' && window.tazzle.audioBlocks() >= 3,
      { timeout: 10000 });
    assert.equal(await page.evaluate(() => window.tazzle.audioRate()), 22050);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});

test('the WebAssembly world gives the native golden hash, under node', (t) => {
  const repeats = '30';  // enough for the browser engine's optimising tier to take over
  const wasm = run('node', [path.join(ROOT, 'build-emcc', 'cmake', 'golden_run.js'), repeats]);
  const native = run(path.join(NATIVE, 'golden_run'), [repeats]);
  assert.match(wasm, new RegExp(`^hash ${GOLDEN_HASH}$`, 'm'));
  assert.match(native, new RegExp(`^hash ${GOLDEN_HASH}$`, 'm'));
  const step = (text) => Number(/^step_ns (\S+)$/m.exec(text)[1]);
  t.diagnostic(`world step: wasm ${step(wasm)} ns, native ${step(native)} ns, ratio ${(step(wasm) / step(native)).toFixed(2)}`);
});

// ---- storage, tabs, failures, the page around the game ----

// A server of its own: a fresh origin, so a fresh browser storage; it records what it answered.
async function ownServer(folder = WEB) {
  const own = await serve(folder, 0);
  own.answers = [];
  own.on('request', (request, response) => {
    response.on('finish', () => own.answers.push({ url: request.url, status: response.statusCode }));
  });
  own.address = `http://127.0.0.1:${own.address().port}/`;
  own.stop = () => new Promise((done) => { own.close(done); own.closeAllConnections(); });
  closers.push(own.stop);
  return own;
}

// A player file: the version, the name, the level, the reserved bytes.
function playerFile(name, level) {
  const bytes = Buffer.alloc(1064);
  bytes.writeInt32LE(514, 0);
  bytes.write(name, 4, 'latin1');
  bytes.writeInt32LE(level, 36);
  return bytes;
}

// In a page of the origin: the stored player files as { name: [player name, level] }, after
// putting the given files (base64) first when there are any. Opens the storage as the game does.
function storage(page, put = {}) {
  return page.evaluate((put) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/save', 21);
    open.onupgradeneeded = () => {
      if (!open.result.objectStoreNames.contains('FILE_DATA')) {
        open.result.createObjectStore('FILE_DATA').createIndex('timestamp', 'timestamp', { unique: false });
      }
    };
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const transaction = db.transaction('FILE_DATA', 'readwrite');
      const files = transaction.objectStore('FILE_DATA');
      for (const name of Object.keys(put)) {
        const contents = Uint8Array.from(atob(put[name]), (c) => c.charCodeAt(0));
        files.put({ timestamp: new Date(), mode: 33206, contents }, '/save/' + name);
      }
      const found = {};
      const cursor = files.openCursor();
      cursor.onsuccess = () => {
        const at = cursor.result;
        if (!at) return;
        const c = at.value.contents;
        if (c && c.length === 1064) {
          const name = String.fromCharCode(...c.subarray(4, 36)).replace(/\0.*$/s, '');
          found[at.key.slice(6)] = [name, new DataView(c.buffer, c.byteOffset).getInt32(36, true)];
        }
        at.continue();
      };
      transaction.oncomplete = () => {
        db.close();
        resolve(found);
      };
    };
  }), put);
}

// A page that records every console line and page error, for the warnings no load may give.
async function watchedPage(context = browser) {
  const page = await newPage(context);
  page.lines = [];
  page.on('console', (m) => {
    if (!m.text().startsWith('Failed to load resource')) page.lines.push(`console ${m.type()}: ${m.text()}`);
  });
  page.on('pageerror', (e) => page.lines.push('page error: ' + e.message));
  page.on('response', (r) => {  // the origin's pages without the game ask for a favicon
    if (r.status() >= 400 && !r.url().endsWith('/favicon.ico')) page.lines.push(`console error: HTTP ${r.status()} ${r.url()}`);
  });
  await page.setViewport(PHONE);
  return page;
}

const shownText = (page) => page.evaluate(() => (document.getElementById('panel').hidden ? '' :
  document.getElementById('panel-text').textContent));

describe('the browser page', { concurrency: false }, () => {
  browserTest('keeps three players through reloads and navigations away while the files are restored, 10 times', async () => {
    const own = await ownServer();
    const page = await watchedPage();
    await page.goto(own.address + 'manifest.webmanifest');  // the origin, without the game
    const three = { 'save.000': ['ann', 3], 'save.001': ['bob', 7], 'save.002': ['cyd', 12] };
    const put = {};
    for (const [file, [name, level]] of Object.entries(three)) put[file] = playerFile(name, level).toString('base64');
    await storage(page, put);
    for (let round = 0; round < 10; ++round) {
      for (const leave of ['reload', 'away']) {
        await page.goto(own.address, { waitUntil: 'domcontentloaded' });
        // The moment the stored files are read and put in place; the page then goes at once.
        await page.waitForFunction(() => window.tazzle && window.tazzle.marks().tab !== undefined, { polling: 1 });
        if (leave === 'reload') {
          await page.reload({ waitUntil: 'domcontentloaded' });
          await page.waitForFunction(() => window.tazzle && window.tazzle.marks().saves !== undefined, { polling: 1 });
        }
        await page.goto(own.address + 'manifest.webmanifest');
        assert.deepEqual(await storage(page), three, `round ${round + 1}, ${leave}`);
      }
    }
    // A whole load, and the game's own view of the files.
    await page.goto(own.address);
    await page.waitForFunction(() => window.tazzle && window.tazzle.started(), { timeout: 30000 });
    const first = Buffer.from(await page.evaluate(() => window.tazzle.readFile('/save/save.001')), 'base64');
    assert.equal(first.toString('latin1', 4, 7), 'bob');
    await page.goto(own.address + 'manifest.webmanifest');
    assert.deepEqual(await storage(page), three);
    const warnings = page.lines.filter((l) => /syncfs|in flight|page error|console error/i.test(l));
    assert.deepEqual(warnings, []);
    await page.close();
    await own.stop();
  });

  browserTest('plays in one tab at a time: the second offers to take over, the first then stops and says so', async () => {
    const own = await ownServer();
    const first = await watchedPage();
    await first.goto(own.address + 'manifest.webmanifest');
    await storage(first, { 'save.000': playerFile('qqq', 4).toString('base64') });
    await first.evaluateOnNewDocument(() => { window.tazzleTest = true; });
    await first.goto(own.address);
    await first.waitForFunction(() => window.tazzle.firstFrameMs() > 0, { timeout: 30000 });

    const second = await watchedPage();
    await second.evaluateOnNewDocument(() => { window.tazzleTest = true; });
    await second.goto(own.address + '?clock=virtual');
    await second.waitForFunction(() => !document.getElementById('panel').hidden, { timeout: 30000 });
    assert.equal(await shownText(second), 'The game is already open in another tab.');
    assert.equal(await second.evaluate(() => window.tazzle.started()), false);
    assert.equal(await shownText(first), '');

    await second.click('#panel-button');
    await second.waitForFunction(() => window.tazzle.started(), { timeout: 30000 });
    await first.waitForFunction(() => window.tazzle.stopped(), { timeout: 10000 });
    assert.equal(await shownText(first), 'The game was taken over by another tab.');
    const frames = await first.evaluate(() => window.tazzle.frames());
    // The second tab makes a player in the next slot; the first tab's player stays.
    const script = [
      { ms: 3000, what: 'key Return' }, { ms: 4500, what: 'key Return' },    // logo, title
      { ms: 5800, what: 'key Down' }, { ms: 6000, what: 'key Return' },      // the empty slot, NEW PLAYER
      { ms: 7000, what: 'text www' }, { ms: 7800, what: 'key Return' },      // DONE
    ];
    await playVirtual(second, script, null);
    await second.evaluate(() => window.tazzle.runUntil(9000));
    await second.waitForFunction(() => window.tazzle.readFile('/save/save.001'));
    await second.waitForFunction(() => window.tazzle.flushes() > 0);
    assert.equal(await first.evaluate(() => window.tazzle.frames()), frames, 'the stopped tab shows no more frames');
    const check = await watchedPage();
    await check.goto(own.address + 'manifest.webmanifest');
    const stored = await storage(check);
    assert.deepEqual([stored['save.000'], stored['save.001']], [['qqq', 4], ['www', 1]]);
    assert.deepEqual(Object.keys(stored).filter((k) => !/^save\.00[0-3]$/.test(k)), [], 'no temporary files kept');
    for (const page of [first, second]) {
      assert.deepEqual(page.lines.filter((l) => /page error|console error/.test(l)), []);
      await page.close();
    }
    await check.close();
    await own.stop();
  });

  browserTest('a missing or cut short pack shows its reason and a Try again button, with no page error', async () => {
    const folder = path.join(work, 'site-without-pack');
    fs.cpSync(WEB, folder, { recursive: true });
    fs.rmSync(path.join(folder, 'tazzle2.pak'));
    const own = await ownServer(folder);
    const page = await watchedPage();
    await page.goto(own.address);
    await page.waitForFunction(() => !document.getElementById('panel').hidden, { timeout: 30000 });
    assert.equal(await shownText(page), 'Could not load the game: tazzle2.pak: 404 Not Found');
    assert.equal(await page.evaluate(() => document.getElementById('panel-button').textContent), 'Try again');
    // Cut short: the game itself refuses it, and says why.
    const pack = fs.readFileSync(path.join(WEB, 'tazzle2.pak'));
    fs.writeFileSync(path.join(folder, 'tazzle2.pak'), pack.subarray(0, pack.length >> 1));
    await Promise.all([page.waitForNavigation(), page.click('#panel-button')]);
    await page.waitForFunction(() => !document.getElementById('panel').hidden, { timeout: 30000 });
    assert.match(await shownText(page), /^Could not start the game: .*tazzle2\.pak/);
    // Whole again: Try again starts the game.
    fs.writeFileSync(path.join(folder, 'tazzle2.pak'), pack);
    await Promise.all([page.waitForNavigation(), page.click('#panel-button')]);
    await page.waitForFunction(() => window.tazzle.firstFrameMs() > 0, { timeout: 30000 });
    assert.equal(await shownText(page), '');
    assert.deepEqual(page.lines.filter((l) => /page error/.test(l)), []);
    await page.close();
    await own.stop();
  });

  browserTest('Quit, YES goes back to the title, and the game plays on', async () => {
    const page = await openPage('?clock=virtual');
    const script = [
      { ms: 3000, what: 'key Return' }, { ms: 4500, what: 'key Return' },    // logo, title
      { ms: 5800, what: 'key Escape' }, { ms: 6300, what: 'key Return' },    // the quit corner, YES
    ];
    await playVirtual(page, script, null);
    const players = async () => page.evaluate(() => window.tazzle.pixels());
    await page.evaluate(() => window.tazzle.runUntil(8000));
    const frames = await page.evaluate(() => window.tazzle.frames());
    await page.evaluate(() => window.tazzle.runUntil(9000));
    assert.ok(await page.evaluate(() => window.tazzle.frames()) > frames, 'frames go on');
    assert.equal(await shownText(page), '');
    const title = await players();
    await playVirtual(page, [{ ms: 9500, what: 'key Return' }], null);  // the title again: on to player select
    await page.evaluate(() => window.tazzle.runUntil(11000));
    assert.notEqual(await players(), title, 'the title took the tap');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  browserTest('sound is made at the first tap, sleeps while the page is hidden and wakes when it is shown', async () => {
    const page = await openPage('');
    await page.waitForFunction(() => window.tazzle.firstFrameMs() > 0, { timeout: 30000 });
    assert.equal(await page.evaluate(() => window.tazzle.audioState()), 'none', 'no sound before a tap');
    await page.touchscreen.tap(...(await pagePoint(page, 120, 160)));
    await page.waitForFunction(() => window.tazzle.audioState() === 'running' && window.tazzle.audioBlocks() >= 3,
      { timeout: 10000 });
    const setHidden = (hidden) => page.evaluate((hidden) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => hidden });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    await page.waitForFunction(() => window.tazzle.audioState() === 'suspended', { timeout: 5000 });
    const blocks = await page.evaluate(() => window.tazzle.audioBlocks());
    await new Promise((done) => setTimeout(done, 1000));
    assert.equal(await page.evaluate(() => window.tazzle.audioBlocks()), blocks, 'no sound while hidden');
    await setHidden(false);
    await page.waitForFunction((n) => window.tazzle.audioState() === 'running' && window.tazzle.audioBlocks() > n + 2,
      { timeout: 10000 }, blocks);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  browserTest('game pixels are of equal width: a whole-number enlargement, then one smooth step to the fitted size', async () => {
    const sizes = [
      { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true, whole: 4 },
      { width: 1920, height: 1080, deviceScaleFactor: 1, whole: 3 },
      { width: 768, height: 1024, deviceScaleFactor: 1, whole: 3 },
    ];
    for (const size of sizes) {
      const page = await newPage();
      await page.setViewport(size);
      await page.goto(address);
      await page.waitForFunction(() => window.tazzle && window.tazzle.firstFrameMs() > 0, { timeout: 30000 });
      const seen = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const r = canvas.getBoundingClientRect();
        // Every game pixel fills one whole k x k block of the canvas.
        const k = window.tazzle.enlarged();
        const small = Uint8Array.from(atob(window.tazzle.pixels()), (c) => c.charCodeAt(0));
        const big = Uint8Array.from(atob(window.tazzle.enlargedPixels()), (c) => c.charCodeAt(0));
        let uneven = 0;
        for (let y = 0; y < 320 * k; ++y) {
          for (let x = 0; x < 240 * k; ++x) {
            const a = 4 * (y * 240 * k + x);
            const b = 4 * (Math.floor(y / k) * 240 + Math.floor(x / k));
            if (big[a] !== small[b] || big[a + 1] !== small[b + 1] || big[a + 2] !== small[b + 2]) ++uneven;
          }
        }
        return { k, canvasWidth: canvas.width, cssWidth: r.width, cssHeight: r.height, uneven };
      });
      const fitted = Math.min(size.width / 240, size.height / 320);
      assert.equal(seen.k, size.whole, `${size.width}x${size.height}`);
      assert.equal(seen.canvasWidth, 240 * size.whole);
      assert.equal(seen.uneven, 0);
      assert.ok(Math.abs(seen.cssWidth - 240 * fitted) < 0.5 && Math.abs(seen.cssHeight - 320 * fitted) < 0.5,
        `fills the fitted size at ${size.width}x${size.height}: ${seen.cssWidth}x${seen.cssHeight}`);
      await page.close();
    }
  });

  browserTest('the letterbox: a fullscreen button where there is room, a hint to turn a phone held sideways', async () => {
    const cases = [
      [PHONE, { fullscreen: true, turn: false }],
      [{ ...PHONE, width: 844, height: 390, isLandscape: true }, { fullscreen: true, turn: true }],
      [{ width: 240, height: 320, deviceScaleFactor: 1 }, { fullscreen: false, turn: false }],
    ];
    for (const [viewport, expected] of cases) {
      const page = await newPage();
      await page.setViewport(viewport);
      await page.goto(address);
      await page.waitForFunction(() => window.tazzle && window.tazzle.firstFrameMs() > 0, { timeout: 30000 });
      const shown = await page.evaluate(() => ({
        fullscreen: !document.getElementById('fullscreen').hidden,
        turn: !document.getElementById('turn').hidden,
      }));
      assert.deepEqual(shown, expected, `${viewport.width}x${viewport.height}`);
      await page.close();
    }
  });

  browserTest('a shared link with ?clock=virtual plays on the real clock', async () => {
    const page = await newPage();
    await page.setViewport(PHONE);
    await page.goto(address + '?clock=virtual');
    await page.waitForFunction(() => window.tazzle && window.tazzle.frames() > 30, { timeout: 30000 });
    assert.equal(await page.evaluate(() => window.tazzle.virtualMs()), -1);
    await page.close();
  });

  browserTest('starts after one visit from the kept files when the server accepts and never answers', async (t) => {
    const own = await ownServer();
    const page = await watchedPage();
    await page.goto(own.address);
    await page.waitForFunction(() => window.tazzle && window.tazzle.firstFrameMs() > 0, { timeout: 30000 });
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 30000 });
    // The first visit downloads each file once: the worker's copies come from revalidation.
    for (const file of ['/tazzle.wasm', '/tazzle2.pak', '/tazzle.js']) {
      const full = own.answers.filter((a) => a.url === file && a.status === 200).length;
      assert.equal(full, 1, `${file} sent whole ${full} times`);
    }
    const port = Number(new URL(own.address).port);
    await own.stop();
    const sockets = [];
    const silent = net.createServer((socket) => sockets.push(socket));  // accepts, never answers
    closers.push(() => new Promise((done) => { sockets.forEach((s) => s.destroy()); silent.close(done); }));
    await new Promise((done) => silent.listen(port, '127.0.0.1', done));
    const start = Date.now();
    await page.reload({ waitUntil: 'domcontentloaded', timeout: 20000 });
    await page.waitForFunction(() => window.tazzle && window.tazzle.firstFrameMs() > 0, { timeout: 20000 });
    t.diagnostic(`lie-fi start: first frame ${Date.now() - start} ms after the reload`);
    await page.close();
    sockets.forEach((s) => s.destroy());
    await new Promise((done) => silent.close(done));
  });
});
