// A small static file server for the browser build: serves one folder on 127.0.0.1.
//   node tools/web/serve.js [FOLDER] [PORT]   (defaults: build-web/, 8080; port 0 picks a free one)
// Prints the address once it listens. Only GET and HEAD; only regular files that really lie inside
// the folder (links are followed, and what they reach must be inside too); no dotfiles.
// Every answer carries an ETag and Last-Modified, so a browser revalidates instead of downloading
// again; text and wasm go out gzipped to clients that accept it. A file that cannot be read gets a
// 403 or a 404, and the server goes on.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.pak': 'application/octet-stream',
};
const COMPRESSED = new Set(['.png']);  // gains nothing from gzip
const GZIP_CACHE_BYTES = 32 << 20;      // gzipped copies kept in memory, at most

// The answer to a failed open or stat: 403 for what we may not read, else 404.
function refusal(error) {
  return error && (error.code === 'EACCES' || error.code === 'EPERM') ? 403 : 404;
}

function plain(response, status, text) {
  if (response.headersSent) {
    response.destroy();
    return;
  }
  response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' });
  response.end(text + '\n');
}

// The file's validator: its size and modification time, which a new build changes.
function etagOf(stat) {
  return `"${stat.size.toString(16)}-${Math.floor(stat.mtimeMs).toString(16)}"`;
}

// True when the request's validators show that the client's copy is current.
function fresh(request, etag, stat) {
  const match = request.headers['if-none-match'];
  if (match !== undefined) {
    return match.split(',').some((tag) => {
      const t = tag.trim().replace(/^W\//, '');
      return t === '*' || t === etag || t === etag.slice(0, -1) + '-gz"';
    });
  }
  const since = Date.parse(request.headers['if-modified-since'] || '');
  return !Number.isNaN(since) && Math.floor(stat.mtimeMs / 1000) * 1000 <= since;
}

function acceptsGzip(request) {
  return (request.headers['accept-encoding'] || '').split(',').some((item) => {
    const [coding, ...params] = item.trim().toLowerCase().split(';');
    const q = params.map((p) => /^\s*q=([0-9.]+)\s*$/.exec(p)).find(Boolean);
    return coding.trim() === 'gzip' && (!q || Number(q[1]) > 0);
  });
}

// Starts serving root; resolves with the server once it listens.
function serve(root, port) {
  const base = fs.realpathSync(path.resolve(root));
  const gzipped = new Map();  // real path -> { etag, body }
  let gzippedBytes = 0;

  function send(request, response, real, fd, stat) {
    const etag = etagOf(stat);
    const ext = path.extname(real);
    const headers = {
      'Content-Type': TYPES[ext] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
      ETag: etag,
      'Last-Modified': stat.mtime.toUTCString(),
      Vary: 'Accept-Encoding',
    };
    const gzip = !COMPRESSED.has(ext) && acceptsGzip(request);
    if (fresh(request, etag, stat)) {
      fs.close(fd, () => {});
      if (gzip) headers.ETag = etag.slice(0, -1) + '-gz"';
      response.writeHead(304, headers).end();
      return;
    }
    if (!gzip) {
      headers['Content-Length'] = stat.size;
      response.writeHead(200, headers);
      if (request.method === 'HEAD') {
        fs.close(fd, () => {});
        response.end();
        return;
      }
      const stream = fs.createReadStream(null, { fd, start: 0, end: Math.max(0, stat.size - 1) });
      stream.on('error', () => response.destroy());
      if (stat.size === 0) {
        stream.destroy();
        response.end();
      } else {
        stream.pipe(response);
      }
      return;
    }
    headers['Content-Encoding'] = 'gzip';
    headers.ETag = etag.slice(0, -1) + '-gz"';
    const kept = gzipped.get(real);
    const finish = (body) => {
      headers['Content-Length'] = body.length;
      response.writeHead(200, headers);
      response.end(request.method === 'HEAD' ? undefined : body);
    };
    if (kept && kept.etag === etag) {
      fs.close(fd, () => {});
      finish(kept.body);
      return;
    }
    const chunks = [];
    const stream = fs.createReadStream(null, { fd });
    stream.on('error', (error) => plain(response, refusal(error), 'cannot read'));
    stream.on('data', (chunk) => chunks.push(chunk));
    stream.on('end', () => {
      zlib.gzip(Buffer.concat(chunks), (error, body) => {
        if (error) {
          plain(response, 500, 'cannot compress');
          return;
        }
        if (kept) gzippedBytes -= kept.body.length;
        gzipped.delete(real);
        if (gzippedBytes + body.length <= GZIP_CACHE_BYTES) {
          gzipped.set(real, { etag, body });
          gzippedBytes += body.length;
        }
        finish(body);
      });
    });
  }

  const server = http.createServer((request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch (e) {
      plain(response, 400, 'bad request');
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const parts = name.split('/');
    if (name.includes('\0') || parts.some((p) => p.startsWith('.'))) {
      plain(response, 404, 'not found');
      return;
    }
    const file = path.resolve(base, '.' + name);
    // The real place of the file, links resolved, must lie inside the folder.
    fs.realpath(file, (error, real) => {
      if (error) {
        plain(response, refusal(error), 'not found');
        return;
      }
      if (!real.startsWith(base + path.sep) || path.relative(base, real).split(path.sep).some((p) => p.startsWith('.'))) {
        plain(response, 404, 'not found');
        return;
      }
      // Opened first, then asked about: the answer describes the file that is sent.
      fs.open(real, fs.constants.O_RDONLY | (fs.constants.O_NONBLOCK || 0), (openError, fd) => {
        if (openError) {
          plain(response, refusal(openError), openError.code === 'EACCES' ? 'forbidden' : 'not found');
          return;
        }
        fs.fstat(fd, (statError, stat) => {
          if (statError || !stat.isFile()) {
            fs.close(fd, () => {});
            plain(response, 404, 'not found');
            return;
          }
          send(request, response, real, fd, stat);
        });
      });
    });
  });
  server.on('clientError', (error, socket) => socket.destroy());
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

module.exports = { serve };

if (require.main === module) {
  const root = process.argv[2] || path.join(__dirname, '..', '..', 'build-web');
  const port = process.argv[3] === undefined ? 8080 : Number(process.argv[3]);
  let started;
  try {
    started = serve(root, port);
  } catch (error) {
    started = Promise.reject(error);
  }
  started.then(
    (server) => console.log(`Serving ${root} at http://127.0.0.1:${server.address().port}/  (Ctrl+C stops)`),
    (error) => {
      console.error(`serve.js: ${error.message}`);
      process.exit(1);
    });
}
