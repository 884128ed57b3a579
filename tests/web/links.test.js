// Levels from links and the level workshop, in headless Chromium against the native
// build: a #level= link of a campaign level won by touch at its recorded step, each
// compared frame equal to tazzle-headless --level's; hostile links refused on the page;
// the workshop's edit, error, win, insert and check; Share opened in a fresh profile;
// and the workshop's weight. Needs build/ (native release) and build-web/.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const zlib = require('node:zlib');
const { readPng, closers, browserTest, recordProblems, pagePoint } = require('./common.js');

const ROOT = path.resolve(__dirname, '..', '..');
const NATIVE = path.join(ROOT, 'build');
const WEB = path.join(ROOT, 'build-web');
const puppeteer = require(path.join(ROOT, 'tools', 'web', 'node_modules', 'puppeteer-core'));
const { serve } = require(path.join(ROOT, 'tools', 'web', 'serve.js'));

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const PHONE = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const DESKTOP = { width: 1280, height: 800 };
const WORKSHOP_BUDGET = 150 * 1024;  // gzipped bytes the workshop may add to build-web/

// Level 1's recorded cut, played by touch: the rope a quarter second before the scissors.
// The introduction takes 243 frames from the start; the cut at step S lands in frame 243 + S + 1.
const INTRO_FRAMES = 243;
const frameMs = (frame) => Math.floor((frame * 50) / 3);

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tazzle_links_'));
after(() => fs.rmSync(work, { recursive: true, force: true }));

function run(program, args) {
  return execFileSync(program, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
}

function levelCode(file) {
  return run(path.join(NATIVE, 'tazzle-level'), ['code', file]).trim();
}


// tazzle-headless --level CODE on a script; the folder of its shots and what it printed.
function headlessLevel(name, code, script) {
  const dir = path.join(work, name);
  fs.mkdirSync(dir, { recursive: true });
  fs.copyFileSync(path.join(NATIVE, 'tazzle2.pak'), path.join(dir, 'tazzle2.pak'));
  fs.writeFileSync(path.join(dir, 'script'), script.map((e) => `${e.ms} ${e.what}`).join('\n') + '\n');
  const end = Math.max(...script.map((e) => e.ms));
  const printed = run(path.join(NATIVE, 'tazzle-headless'), ['--dir', dir, '--shots', dir, '--level', code,
    '--script', path.join(dir, 'script'), '--until', String(end / 1000 + 0.5)]);
  return { dir, printed };
}

let server;
let browser;
let address;

before(async () => {
  server = await serve(WEB, 0);
  address = `http://127.0.0.1:${server.address().port}/`;
  browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox', '--mute-audio'] });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});


// A browser profile of its own, closed after the test.
async function freshContext() {
  const context = await browser.createBrowserContext();
  closers.push(() => context.close());
  return context;
}

// A page that records console errors, failed requests and uncaught exceptions.
async function openPage(url, viewport, context = browser) {
  const page = await context.newPage();
  closers.push(() => (page.isClosed() ? undefined : page.close()));
  recordProblems(page);
  await page.setViewport(viewport);
  await page.evaluateOnNewDocument(() => { window.tazzleTest = true; });  // the test switches work
  await page.goto(url);
  return page;
}

// Plays taps and shots on a page with the virtual clock; each shot equal to the native one.
async function playVirtual(page, script, shots) {
  const compared = [];
  for (const event of script) {
    const at = await page.evaluate((ms) => window.tazzle.runUntil(ms), event.ms);
    assert.ok(at >= event.ms && at < event.ms + 17, `held at ${at} ms for an event at ${event.ms} ms`);
    const [what, ...args] = event.what.split(' ');
    if (what === 'tap') {
      const seen = await page.evaluate(() => window.tazzle.inputs());
      const [x, y] = await pagePoint(page, Number(args[0]), Number(args[1]));
      const finger = await page.touchscreen.touchStart(x, y);
      await finger.end();
      await page.waitForFunction((n) => window.tazzle.inputs() >= n + 2, { timeout: 5000 }, seen);
    } else if (what === 'shot') {
      const expected = readPng(path.join(shots, args[0] + '.png'));
      const rgba = Buffer.from(await page.evaluate(() => window.tazzle.pixels()), 'base64');
      let differ = 0;
      for (let i = 0; i < 240 * 320; ++i) {
        if (rgba[4 * i] !== expected.rgb[3 * i] || rgba[4 * i + 1] !== expected.rgb[3 * i + 1] ||
            rgba[4 * i + 2] !== expected.rgb[3 * i + 2]) ++differ;
      }
      assert.equal(differ, 0, `${args[0]} at ${event.ms} ms: ${differ} pixels differ from tazzle-headless`);
      compared.push(args[0]);
    }
  }
  return compared;
}

// The files of the game's storage in this page, as names.
async function storedFiles(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const open = indexedDB.open('/save');
    open.onerror = () => resolve([]);
    open.onsuccess = () => {
      const db = open.result;
      if (!db.objectStoreNames.contains('FILE_DATA')) return resolve([]);
      const keys = db.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
      keys.onsuccess = () => resolve(keys.result.map(String).filter((k) => k !== '/save').sort());
      keys.onerror = () => resolve([]);
    };
  }));
}

describe('levels from links', { concurrency: false }, () => {
  const level1 = path.join(ROOT, 'assets', 'levels', 'level01.txt');
  const recorded = /^cut (\S+) (\d+)$/m.exec(fs.readFileSync(level1, 'utf8'));
  const step = Number(recorded[2]);
  const script = [
    { ms: 2000, what: 'shot ready' },
    { ms: frameMs(INTRO_FRAMES + step + 1) - 250, what: 'tap 120 95' },  // the rope
    { ms: frameMs(INTRO_FRAMES + step + 1) - 100, what: 'shot selected' },
    { ms: frameMs(INTRO_FRAMES + step + 1), what: 'tap 217 297' },        // the scissors
    { ms: frameMs(INTRO_FRAMES + step + 1) + 300, what: 'shot falling' },
    { ms: 7300, what: 'shot success' },
  ];

  browserTest('a campaign level from a link, won by touch at its recorded step, frame for frame as natively', async () => {
    const code = levelCode(level1);
    const native = headlessLevel('linked', code, script);
    assert.match(native.printed, new RegExp(`^cut ${recorded[1]} ${step}$`, 'm'), 'the tap cut at the recorded step');
    assert.match(native.printed, /^# won/m);
    const page = await openPage(`${address}?clock=virtual#level=${code}`, PHONE);
    await page.waitForFunction(() => window.tazzle && window.tazzle.started(), { timeout: 30000 });
    assert.deepEqual(await playVirtual(page, script, native.dir), ['ready', 'selected', 'falling', 'success']);
    // The win's closing tap offers the level again or the game; nothing was written meanwhile.
    await playVirtual(page, [{ ms: 8600, what: 'tap 120 160' }], native.dir);
    await page.evaluate(() => window.tazzle.runUntil(9500));
    await page.screenshot({ path: path.join(work, 'offer.png') });
    assert.equal(await page.evaluate(() => window.tazzle.flushes()), 0, 'no player file was written');
    assert.deepEqual(await storedFiles(page), []);
    // GAME: the page becomes the game's, without the link.
    await playVirtual(page, [{ ms: 10000, what: 'tap 40 220' }], native.dir);
    await page.evaluate(() => window.tazzle.runUntil(10500)).catch(() => {});
    await page.waitForFunction(() => location.hash === '' && window.tazzle && window.tazzle.started(), { timeout: 30000 });
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  browserTest('a level link and the workshop start beside a game open in another tab', async () => {
    const game = await openPage(address, PHONE);
    await game.waitForFunction(() => window.tazzle && window.tazzle.firstFrameMs() > 0, { timeout: 30000 });
    for (const [url, viewport] of [[`${address}#level=${levelCode(level1)}`, PHONE], [`${address}workshop.html`, DESKTOP]]) {
      const page = await openPage(url, viewport);
      await page.waitForFunction(() => window.tazzle && window.tazzle.firstFrameMs() > 0, { timeout: 30000 });
      assert.equal(await page.evaluate(() => window.tazzle.stopped()), false, url);
      assert.deepEqual(page.problems, []);
    }
    assert.equal(await game.evaluate(() => window.tazzle.stopped()), false, 'the game plays on');
    assert.deepEqual(game.problems, []);
  });

  browserTest('hostile links are refused on the page, and nothing else happens', async () => {
    const cases = [
      { code: '1____________', says: 'damaged' },
      { code: '1' + 'A'.repeat(30000), says: 'too long' },
      { code: '9abc', says: 'format "9"' },
      { code: levelCode(path.join(ROOT, 'assets', 'levels', 'level02.txt')).slice(0, 40), says: 'cut short' },
      { code: '1' + zlib.deflateRawSync(Buffer.alloc(1 << 20, 'a')).toString('base64url'), says: 'more than 16384' },
      { code: '1' + zlib.deflateRawSync(Buffer.from('theme forest\nnode a anchor 60 600\n')).toString('base64url'),
        says: 'level code:2: node off the screen' },
    ];
    for (const c of cases) {
      const page = await openPage(`${address}#level=${c.code}`, PHONE);
      await page.waitForFunction(() => /cannot be played/.test(document.getElementById('note').textContent),
        { timeout: 30000 });
      const note = await page.evaluate(() => document.getElementById('note').textContent);
      assert.ok(note.includes(c.says), `${c.says}: ${note}`);
      assert.equal(await page.evaluate(() => window.tazzle.frames()), 0, 'no frame was shown');
      assert.deepEqual(page.problems, []);
      await page.close();
    }
  });
});

describe('the level workshop', { concurrency: false }, () => {
  // A blue and a steel ball over the blue pot: cutting the blue one's rope wins at any time.
  const SOURCE = [
    'theme forest',
    'rig pot pot_blue fixed 120 262.5',
    'node hook1 anchor 105 40',
    'node blue blue 105 120',
    'rope left hemp hook1 blue',
    'node hook2 anchor 135 40',
    'node steel steel 135 120',
    'rope right hemp hook2 steel',
    '',
  ].join('\n');
  let shared = null;

  const told = (page, what, after) => page.waitForFunction((what, after) =>
    window.workshop.events().slice(after).some((e) => e.what === what), { timeout: 20000 }, what, after);
  const eventCount = (page) => page.evaluate(() => window.workshop.events().length);

  browserTest('a typed source plays; an error shows its line; a win is recorded, inserted and checked', async () => {
    const page = await openPage(`${address}workshop.html`, DESKTOP);
    await page.waitForFunction(() => window.workshop && window.workshop.ready(), { timeout: 30000 });
    // Side by side: the editor on the left, the game on the right.
    const boxes = await page.evaluate(() => ['text', 'screen'].map((id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { left: r.left, right: r.right, width: r.width };
    }));
    assert.ok(boxes[0].right <= boxes[1].left, 'the editor is left of the game');
    assert.ok(boxes[1].width >= 240, 'the game is at least its own size');

    // Typed: every edit kept, the source compiled after a pause and played.
    let seen = await eventCount(page);
    await page.click('#text');
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyA');
    await page.keyboard.up('Control');
    await page.keyboard.press('Backspace');
    await page.keyboard.type(SOURCE);
    await told(page, 'ok', seen);
    assert.equal(await page.evaluate(() => localStorage.getItem('tazzle-workshop-source')), SOURCE);

    // A broken line: its number beside the editor, and the game plays on.
    seen = await eventCount(page);
    await page.keyboard.type('rope third hemp hook1 nowhere\n');
    await told(page, 'error', seen);
    assert.equal(await page.$eval('#lines .bad', (e) => e.textContent), '9');
    assert.match(await page.$eval('#status', (e) => e.textContent), /^Line 9: /);
    const frames = await page.evaluate(() => window.tazzle.frames());
    await page.waitForFunction((n) => window.tazzle.frames() > n + 30, {}, frames);

    // Mended, then won with the mouse, once the introduction is over.
    seen = await eventCount(page);
    for (let i = 0; i < 30; ++i) await page.keyboard.press('Backspace');
    await told(page, 'ok', seen);
    // Well into play (the introduction is 4 s), so the cut keeps a person's pace even on a busy machine.
    await new Promise((done) => setTimeout(done, 8000));
    seen = await eventCount(page);
    for (const [x, y] of [[105, 80], [215, 295]]) {
      await page.mouse.click(...(await pagePoint(page, x, y)));
      await new Promise((done) => setTimeout(done, 300));
    }
    await told(page, 'won', seen);
    const won = (await page.evaluate(() => window.workshop.events())).filter((e) => e.what === 'won').pop();
    assert.match(won.text, /^cut left \d+\n$/);

    // Insert cuts: the source now ends with the winning line, and compiles.
    seen = await eventCount(page);
    await page.click('#insert');
    await told(page, 'ok', seen);
    const source = await page.$eval('#text', (e) => e.value);
    assert.equal(source, SOURCE + won.text);

    // Check: the same report as tazzle-level check gives for the same source.
    seen = await eventCount(page);
    await page.click('#check');
    await told(page, 'check', seen);
    const report = (await page.evaluate(() => window.workshop.events())).filter((e) => e.what === 'check').pop().text;
    const file = path.join(work, 'level.txt');
    fs.writeFileSync(file, source);
    const native = run(path.join(NATIVE, 'tazzle-level'), ['check', file]).split('\n')[0];
    assert.equal(report.replace(/^level: /, ''), native.replace(file + ': ', ''));  // the file as named to the tool
    assert.match(await page.$eval('#report', (e) => e.textContent), /^Check: ok: /);

    // A reload keeps the source.
    await page.reload();
    await page.waitForFunction(() => window.workshop && window.workshop.ready(), { timeout: 30000 });
    assert.equal(await page.$eval('#text', (e) => e.value), source);

    // Share: a #level= link of the source, copied.
    await page.click('#share');
    await page.waitForFunction(() => document.getElementById('link').value.includes('#level='));
    shared = { link: await page.$eval('#link', (e) => e.value), source };
    await page.screenshot({ path: path.join(work, 'workshop-desktop.png') });
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  browserTest('the shared link plays the same level in a fresh profile, and opens in the workshop', async () => {
    assert.ok(shared, 'the workshop test made a link');
    const code = shared.link.slice(shared.link.indexOf('#level=') + 7);
    const script = [{ ms: 3000, what: 'shot ready' }, { ms: 5000, what: 'shot play' }];
    const native = headlessLevel('shared', code, script);
    const fresh = await freshContext();
    const url = new URL(shared.link);
    url.search = '?clock=virtual';
    const page = await openPage(url.href, PHONE, fresh);
    await page.waitForFunction(() => window.tazzle && window.tazzle.started(), { timeout: 30000 });
    assert.deepEqual(await playVirtual(page, script, native.dir), ['ready', 'play']);
    assert.deepEqual(page.problems, []);
    await page.close();

    const workshop = await openPage(shared.link.replace('index.html#', 'workshop.html#'), DESKTOP, fresh);
    await workshop.waitForFunction(() => window.workshop && window.workshop.ready(), { timeout: 30000 });
    assert.equal(await workshop.$eval('#text', (e) => e.value), shared.source);
    assert.deepEqual(workshop.problems, []);
    await workshop.close();
    await fresh.close();
  });

  browserTest('on a phone the editor and the game are stacked, with a switch', async () => {
    const page = await openPage(`${address}workshop.html`, PHONE);
    await page.waitForFunction(() => window.workshop && window.workshop.ready(), { timeout: 30000 });
    const box = (id) => page.$eval('#' + id, (e) => {
      const r = e.getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, shown: r.width > 0 && r.height > 0 };
    });
    assert.ok((await box('source')).bottom <= (await box('stage')).top, 'the source above the game');
    await page.click('#switch [data-show="game"]');
    assert.equal((await box('source')).shown, false);
    assert.equal((await box('screen')).shown, true);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('the workshop adds at most 150 KB gzipped to build-web/', (t) => {
    const files = ['workshop.html', 'workshop.js'];
    const sizes = files.map((f) => zlib.gzipSync(fs.readFileSync(path.join(WEB, f)), { level: 9 }).length);
    const total = sizes.reduce((a, b) => a + b, 0);
    t.diagnostic(`workshop: ${files.map((f, i) => `${f} ${sizes[i]} B`).join(', ')}; ${total} B gzipped in all`);
    assert.ok(total <= WORKSHOP_BUDGET, `${total} bytes gzipped`);
  });
});
