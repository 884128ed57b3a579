// The browser's first frame against a page that shows one canvas, from cold loads in headless
// Chromium on a phone viewport, the two loads of each pair one after the other.
//   node bench/web_first_frame.js [FOLDER] [PAIRS]   (defaults: build-web/, 8)
// Prints, for each pair, the milliseconds from navigation to the first frame of both, and the time
// from the last file's arrival to the game's first frame; then the medians and their ratio.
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
  await page.goto(url);
  await page.waitForFunction(() => window.tazzle && window.tazzle.firstFrameMs() > 0, { timeout: 60000, polling: 5 });
  const seen = await page.evaluate(() => {
    const files = performance.getEntriesByType('resource').filter((e) => /\.(wasm|pak)$/.test(e.name));
    return {
      first: window.tazzle.firstFrameMs(),
      lastFile: files.length ? Math.max(...files.map((e) => e.responseEnd)) : 0,
      marks: window.tazzle.marks ? window.tazzle.marks() : null,
    };
  });
  await context.close();
  return seen;
}

(async () => {
  const folder = path.resolve(process.argv[2] || path.join(ROOT, 'build-web'));
  const pairs = Number(process.argv[3] || 8);
  const plain = fs.mkdtempSync(path.join(os.tmpdir(), 'tazzle_one_canvas_'));
  fs.writeFileSync(path.join(plain, 'index.html'), ONE_CANVAS);
  const game = await serve(folder, 0);
  const canvas = await serve(plain, 0);
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--no-sandbox', '--mute-audio'] });
  const games = [];
  const canvases = [];
  const afterFiles = [];
  for (let i = 0; i < pairs; ++i) {
    const g = await firstFrame(browser, `http://127.0.0.1:${game.address().port}/`);
    const c = await firstFrame(browser, `http://127.0.0.1:${canvas.address().port}/`);
    games.push(g.first);
    canvases.push(c.first);
    afterFiles.push(g.first - g.lastFile);
    console.log(`pair ${i + 1}: game ${g.first.toFixed(0)} ms (after the last file ${(g.first - g.lastFile).toFixed(0)} ms), ` +
      `one canvas ${c.first.toFixed(0)} ms${g.marks ? '  marks ' + JSON.stringify(g.marks, (k, v) => (typeof v === 'number' ? Math.round(v) : v)) : ''}`);
  }
  console.log(`median: game ${median(games).toFixed(0)} ms, one canvas ${median(canvases).toFixed(0)} ms, ` +
    `ratio ${(median(games) / median(canvases)).toFixed(2)}; first frame after the last file ${median(afterFiles).toFixed(0)} ms`);
  await browser.close();
  game.close();
  canvas.close();
  fs.rmSync(plain, { recursive: true, force: true });
})();
