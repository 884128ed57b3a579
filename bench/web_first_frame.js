// The browser's first frame against a page that shows one canvas, from cold loads in headless
// Chromium on a phone viewport, the loads of each round one after the other.
//   node bench/web_first_frame.js [FOLDER] [PAIRS] [EARLIER]   (defaults: build-web/, 8, none)
// Prints, for each round, the milliseconds from navigation to the first frame of both, the time
// from the last file's arrival to the game's first frame, the page's longest task before it and its
// start-up marks; then the medians and their ratio. With EARLIER (a copy of an earlier build-web/),
// each round loads that build too, so that both builds are measured against the same page at the
// same time.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..');
const puppeteer = require(path.join(ROOT, 'tools', 'web', 'node_modules', 'puppeteer-core'));
const { serve } = require(path.join(ROOT, 'tools', 'web', 'serve.js'));
const PHONE = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };

const ONE_CANVAS = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>one canvas</title></head>
<body style="margin:0;background:#000"><canvas id="c" width="240" height="320"></canvas><script>
const c = document.getElementById('c').getContext('2d');
c.fillStyle = '#3a7bd5'; c.fillRect(0, 0, 240, 320);
window.tazzle = { firstFrameMs: () => window.first || -1 };
requestAnimationFrame(() => { window.first = performance.now(); });
</script></body></html>`;

const median = (list) => {
  const s = [...list].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function firstFrame(browser, url) {
  const context = await browser.createBrowserContext();  // a cold cache and empty storage each time
  const page = await context.newPage();
  await page.setViewport(PHONE);
  await page.evaluateOnNewDocument(() => {
    window.longestTask = 0;  // milliseconds the page could not answer at a stretch
    try {
      new PerformanceObserver((list) => list.getEntries().forEach((e) => {
        window.longestTask = Math.max(window.longestTask, e.duration);
      })).observe({ type: 'longtask', buffered: true });
    } catch (e) {
      window.longestTask = -1;
    }
  });
  await page.goto(url);
  await page.waitForFunction(() => window.tazzle && window.tazzle.firstFrameMs() > 0, { timeout: 60000, polling: 5 });
  const seen = await page.evaluate(() => {
    const files = performance.getEntriesByType('resource').filter((e) => /\.(wasm|pak)$/.test(e.name));
    return {
      first: window.tazzle.firstFrameMs(),
      lastFile: files.length ? Math.max(...files.map((e) => e.responseEnd)) : 0,
      longest: window.longestTask,
      marks: window.tazzle.marks ? window.tazzle.marks() : null,
    };
  });
  await context.close();
  return seen;
}

const round = (n) => (typeof n === 'number' ? Math.round(n) : n);

// The figures of one build over the rounds.
function tally(name) {
  return { name, first: [], afterFiles: [], longest: [] };
}
function add(into, seen) {
  into.first.push(seen.first);
  into.afterFiles.push(seen.first - seen.lastFile);
  into.longest.push(seen.longest);
  return `${into.name} ${seen.first.toFixed(0)} ms (after the last file ${(seen.first - seen.lastFile).toFixed(0)} ms, ` +
    `longest task ${seen.longest.toFixed(0)} ms)${seen.marks ? ' marks ' + JSON.stringify(seen.marks, (k, v) => round(v)) : ''}`;
}

(async () => {
  const folder = path.resolve(process.argv[2] || path.join(ROOT, 'build-web'));
  const pairs = Number(process.argv[3] || 8);
  const earlier = process.argv[4] ? path.resolve(process.argv[4]) : null;
  const plain = fs.mkdtempSync(path.join(os.tmpdir(), 'tazzle_one_canvas_'));
  fs.writeFileSync(path.join(plain, 'index.html'), ONE_CANVAS);
  const game = await serve(folder, 0);
  const before = earlier ? await serve(earlier, 0) : null;
  const canvas = await serve(plain, 0);
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--mute-audio'] });
  const url = (server) => `http://127.0.0.1:${server.address().port}/`;
  const games = tally('game');
  const befores = tally('earlier');
  const canvases = [];
  for (let i = 0; i < pairs; ++i) {
    // The builds take turns at going first, so that neither always follows the one-canvas page.
    const order = before && i % 2 ? [[befores, before], [games, game]] : [[games, game], [befores, before]];
    const lines = [];
    for (const [into, server] of order) {
      if (server) lines.push(add(into, await firstFrame(browser, url(server))));
    }
    const c = await firstFrame(browser, url(canvas));
    canvases.push(c.first);
    console.log(`round ${i + 1}: one canvas ${c.first.toFixed(0)} ms\n  ${lines.join('\n  ')}`);
  }
  const plainMedian = median(canvases);
  console.log(`median: one canvas ${plainMedian.toFixed(0)} ms`);
  for (const t of before ? [befores, games] : [games]) {
    console.log(`  ${t.name}: ${median(t.first).toFixed(0)} ms, ratio ${(median(t.first) / plainMedian).toFixed(2)}; ` +
      `first frame after the last file ${median(t.afterFiles).toFixed(0)} ms; longest task ${median(t.longest).toFixed(0)} ms`);
  }
  await browser.close();
  game.close();
  if (before) before.close();
  canvas.close();
  fs.rmSync(plain, { recursive: true, force: true });
})();
