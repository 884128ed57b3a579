// Takes the README's pictures of levels from links: the workshop at desktop size
// (1280x800, level 24's source beside it in play) and a linked level on a phone
// (390x844 CSS pixels, 2 device pixels each), both in headless Chromium.
//   node tools/web/link_shots.js WORKSHOP.png PHONE.png   (needs build/, build-web/ and tools/web/setup.sh)
'use strict';
const { execFileSync } = require('child_process');
const path = require('path');
const puppeteer = require('./node_modules/puppeteer-core');
const { serve } = require('./serve.js');

const ROOT = path.join(__dirname, '..', '..');
const LEVEL = path.join(ROOT, 'assets', 'levels', 'level24.txt');

async function main(workshopOut, phoneOut) {
  const code = execFileSync(path.join(ROOT, 'build', 'tazzle-level'), ['code', LEVEL], { encoding: 'utf8' }).trim();
  const server = await serve(path.join(ROOT, 'build-web'), 0);
  const address = `http://127.0.0.1:${server.address().port}/`;
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true, args: ['--no-sandbox', '--mute-audio'] });
  try {
    const desk = await browser.newPage();
    await desk.setViewport({ width: 1280, height: 800 });
    await desk.goto(`${address}workshop.html#level=${code}`);
    await desk.waitForFunction(() => window.workshop && window.workshop.ready(), { timeout: 30000 });
    // The source, its error line shown, then mended; the checks' report beside it.
    await desk.waitForFunction(() => window.workshop.events().some((e) => e.what === 'ok'), { timeout: 20000 });
    await desk.click('#check');
    await desk.waitForFunction(() => window.workshop.events().some((e) => e.what === 'check'), { timeout: 120000 });
    await new Promise((done) => setTimeout(done, 5000));  // into play, past the introduction
    await desk.screenshot({ path: workshopOut });

    const phone = await browser.newPage();
    await phone.setViewport({ width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true });
    await phone.goto(`${address}?clock=virtual#level=${code}`);
    await phone.waitForFunction(() => window.tazzle && window.tazzle.started(), { timeout: 30000 });
    await phone.evaluate(() => window.tazzle.runUntil(3900));  // "Ready?" over the level, faded in
    await phone.screenshot({ path: phoneOut });
  } finally {
    await browser.close();
    server.close();
  }
}

if (process.argv.length !== 4) {
  console.error('usage: node tools/web/link_shots.js WORKSHOP.png PHONE.png');
  process.exit(2);
}
main(process.argv[2], process.argv[3]).catch((error) => {
  console.error(error);
  process.exit(1);
});
