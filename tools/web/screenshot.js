// Takes the README's picture of the browser build: the page at phone size (390x844 CSS
// pixels, 2 device pixels each) in headless Chromium, level 1 in play with its rope selected.
//   node tools/web/screenshot.js OUT.png   (needs build-web/ and tools/web/setup.sh)
'use strict';
const path = require('path');
const puppeteer = require('./node_modules/puppeteer-core');
const { serve } = require('./serve.js');

const TAPS = [  // virtual ms and screen points: logo, title, new player, "web", done, instructions, begin, rope
  [3000, 120, 160], [4500, 120, 160], [6000, 190, 221], [7500, 36, 153], [8000, 60, 153], [8500, 108, 201],
  [9500, 215, 264], [11000, 210, 292], [12500, 215, 222], [18033, 120, 96],
];
const SHOT_MS = 18600;

async function main(out) {
  const server = await serve(path.join(__dirname, '..', '..', 'build-web'), 0);
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true, args: ['--no-sandbox', '--mute-audio'] });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    await page.evaluateOnNewDocument(() => { window.tazzleTest = true; });  // lets ?clock=virtual work
    await page.goto(`http://127.0.0.1:${server.address().port}/?clock=virtual`);
    await page.waitForFunction(() => window.tazzle && window.tazzle.started());
    for (const [ms, x, y] of TAPS) {
      await page.evaluate((ms) => window.tazzle.runUntil(ms), ms);
      const point = await page.evaluate((x, y) => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return [r.left + ((x + 0.5) * r.width) / 240, r.top + ((y + 0.5) * r.height) / 320];
      }, x, y);
      const seen = await page.evaluate(() => window.tazzle.inputs());
      await page.touchscreen.tap(...point);
      await page.waitForFunction((n) => window.tazzle.inputs() >= n + 2, {}, seen);
    }
    await page.evaluate((ms) => window.tazzle.runUntil(ms), SHOT_MS);
    await page.screenshot({ path: out });
  } finally {
    await browser.close();
    server.close();
  }
}

main(process.argv[2] || 'web.png').catch((error) => {
  console.error(`screenshot.js: ${error.message}`);
  process.exit(1);
});
