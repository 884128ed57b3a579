// What the browser tests share: reading the native runner's PNG shots, and closing what a test
// opened, whatever its end.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { test } = require('node:test');
const zlib = require('node:zlib');

// The 8-bit RGB pixels of a PNG that png_write_rgb565 wrote (filters none to Paeth).
function readPng(file) {
  const bytes = fs.readFileSync(file);
  let at = 8;
  let width = 0;
  let height = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.deepEqual([body[8], body[9], body[12]], [8, 2, 0], 'an 8-bit RGB PNG without interlacing');
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * 3;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const a = i >= 3 ? out[y * stride + i - 3] : 0;
      const b = y > 0 ? out[(y - 1) * stride + i] : 0;
      const c = i >= 3 && y > 0 ? out[(y - 1) * stride + i - 3] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + i] = v & 255;
    }
  }
  return { width, height, rgb: out };
}

// What a test opens is closed after it, passed or failed: a page left open would hold the game's
// one-tab lock, and a server its port, for the tests after it.
const closers = [];
async function closeOpened() {
  while (closers.length) {
    try {
      await closers.pop()();
    } catch {
      // already closed, or the browser gone: nothing is left to close
    }
  }
}

// A test of pages: what it opened is closed in a finally.
function browserTest(name, fn) {
  return test(name, async (t) => {
    try {
      return await fn(t);
    } finally {
      await closeOpened();
    }
  });
}

// Keeps on page.problems every console error, failed request, error response and uncaught exception.
function recordProblems(page) {
  page.problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error') page.problems.push('console: ' + m.text());
  });
  page.on('pageerror', (e) => page.problems.push('page error: ' + e.message));
  page.on('requestfailed', (r) => page.problems.push('request failed: ' + r.url()));
  page.on('response', (r) => {
    if (r.status() >= 400) page.problems.push(`HTTP ${r.status()}: ${r.url()}`);
  });
}

// The middle of a screen pixel in page coordinates.
async function pagePoint(page, x, y) {
  return page.evaluate((x, y) => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return [r.left + ((x + 0.5) * r.width) / 240, r.top + ((y + 0.5) * r.height) / 320];
  }, x, y);
}

module.exports = { readPng, closers, browserTest, recordProblems, pagePoint };
