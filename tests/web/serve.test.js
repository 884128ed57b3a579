// tools/web/serve.js as a separate process, run as nobody when the tests run as root (so that a
// mode-000 file is really unreadable): refusals that keep the server alive, no way out of its
// folder through links or dotfiles, revalidation by ETag and Last-Modified, gzip when accepted.
'use strict';
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { after, before, describe, test } = require('node:test');
const zlib = require('node:zlib');

const SERVE = path.resolve(__dirname, '..', '..', 'tools', 'web', 'serve.js');
const NOBODY = 65534;

const top = fs.mkdtempSync(path.join(os.tmpdir(), 'tazzle_serve_'));
const site = path.join(top, 'site');
const outside = path.join(top, 'outside');
const TEXT = 'tazzle '.repeat(4000);

function get(port, name, headers = {}, method = 'GET') {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port, path: name, method, headers }, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => resolve({ status: response.statusCode, headers: response.headers, body: Buffer.concat(chunks) }));
      response.on('error', reject);
    });
    request.on('error', reject);
    request.end();
  });
}

describe('serve.js', { concurrency: false }, () => {
  let child;
  let port;

  before(async () => {
    fs.mkdirSync(path.join(site, 'sub'), { recursive: true });
    fs.mkdirSync(outside);
    fs.writeFileSync(path.join(site, 'index.html'), '<!DOCTYPE html><title>t</title>');
    fs.writeFileSync(path.join(site, 'big.js'), TEXT);
    fs.writeFileSync(path.join(site, 'icon.png'), Buffer.alloc(3000, 7));
    fs.writeFileSync(path.join(site, 'sub', 'inner.js'), 'inner');
    fs.writeFileSync(path.join(site, 'locked.js'), 'secret');
    fs.chmodSync(path.join(site, 'locked.js'), 0);
    fs.writeFileSync(path.join(site, '.hidden'), 'dot');
    fs.mkdirSync(path.join(site, '.git'));
    fs.writeFileSync(path.join(site, '.git', 'config'), 'dot');
    fs.writeFileSync(path.join(outside, 'passwords.txt'), 'outside');
    fs.symlinkSync(path.join(outside, 'passwords.txt'), path.join(site, 'out.txt'));
    fs.symlinkSync(outside, path.join(site, 'outdir'));
    fs.symlinkSync(path.join(site, 'big.js'), path.join(site, 'alias.js'));  // a link that stays inside
    fs.symlinkSync(path.join(site, 'gone.js'), path.join(site, 'dangling.js'));
    for (const dir of [top, site, outside, path.join(site, 'sub')]) fs.chmodSync(dir, 0o755);
    const asRoot = process.getuid && process.getuid() === 0;
    child = spawn(process.execPath, [SERVE, site, '0'], {
      stdio: ['ignore', 'pipe', 'inherit'],
      ...(asRoot ? { uid: NOBODY, gid: NOBODY } : {}),
    });
    port = await new Promise((resolve, reject) => {
      let out = '';
      child.stdout.on('data', (d) => {
        out += d;
        const m = /127\.0\.0\.1:(\d+)\//.exec(out);
        if (m) resolve(Number(m[1]));
      });
      child.on('exit', (code) => reject(new Error(`serve.js ended with ${code}`)));
    });
  });

  after(() => {
    if (child) child.kill();
    fs.rmSync(top, { recursive: true, force: true });
  });

  test('refuses what it must not serve, and goes on serving', async () => {
    const cases = [
      ['/locked.js', 403],     // unreadable
      ['/gone.js', 404],       // missing
      ['/dangling.js', 404],   // a link to a file that vanished
      ['/out.txt', 404],       // a link to a file outside
      ['/outdir/passwords.txt', 404],  // through a link to a folder outside
      ['/..%2foutside/passwords.txt', 404],
      ['/.hidden', 404],
      ['/.git/config', 404],
      ['/sub', 404],           // a folder
      ['/%E0%A4%A', 400],      // not a name
    ];
    for (const [name, status] of cases) {
      const answer = await get(port, name);
      assert.equal(answer.status, status, name);
      assert.ok(!answer.body.toString().includes('secret') && !answer.body.toString().includes('outside'), name);
    }
    assert.equal((await get(port, '/', {}, 'POST')).status, 405);
    // still alive, and a link that stays inside is served
    assert.equal((await get(port, '/sub/inner.js')).body.toString(), 'inner');
    assert.equal((await get(port, '/alias.js')).body.toString(), TEXT);
    assert.equal((await get(port, '/')).status, 200);
  });

  test('revalidates by ETag and Last-Modified, without sending the file again', async () => {
    for (const encoding of ['identity', 'gzip']) {
      const first = await get(port, '/big.js', { 'Accept-Encoding': encoding });
      assert.equal(first.status, 200);
      assert.ok(first.headers.etag && first.headers['last-modified'], 'validators');
      const again = await get(port, '/big.js', { 'Accept-Encoding': encoding, 'If-None-Match': first.headers.etag });
      assert.equal(again.status, 304, encoding);
      assert.equal(again.body.length, 0);
      const since = await get(port, '/big.js', { 'Accept-Encoding': encoding, 'If-Modified-Since': first.headers['last-modified'] });
      assert.equal(since.status, 304);
    }
    // a changed file is sent again
    const before = await get(port, '/sub/inner.js');
    fs.writeFileSync(path.join(site, 'sub', 'inner.js'), 'changed, and longer');
    const changed = await get(port, '/sub/inner.js', { 'If-None-Match': before.headers.etag });
    assert.equal(changed.status, 200);
    assert.equal(changed.body.toString(), 'changed, and longer');
  });

  test('sends gzip only to clients that accept it, and never for pictures', async () => {
    const cases = [
      ['/big.js', 'gzip, deflate', 'gzip'],
      ['/big.js', 'br;q=1, gzip;q=0.5', 'gzip'],
      ['/big.js', 'gzip;q=0', undefined],
      ['/big.js', '', undefined],
      ['/icon.png', 'gzip', undefined],
    ];
    for (const [name, accept, expected] of cases) {
      const answer = await get(port, name, { 'Accept-Encoding': accept });
      assert.equal(answer.status, 200);
      assert.equal(answer.headers['content-encoding'], expected, `${name} with "${accept}"`);
      assert.equal(Number(answer.headers['content-length']), answer.body.length);
      const body = expected ? zlib.gunzipSync(answer.body) : answer.body;
      assert.equal(body.length, fs.statSync(path.join(site, name)).size);
      if (expected) assert.ok(answer.body.length < body.length / 10, 'compressed');
    }
    const head = await get(port, '/big.js', { 'Accept-Encoding': 'gzip' }, 'HEAD');
    assert.equal(head.status, 200);
    assert.equal(head.body.length, 0);
  });
});
