// A small static file server for the browser build: serves one folder on 127.0.0.1.
//   node tools/web/serve.js [FOLDER] [PORT]   (defaults: build-web/, 8080; port 0 picks a free one)
// Prints the address once it listens. Only GET and HEAD, only files inside the folder.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
  '.png': 'image/png',
  '.pak': 'application/octet-stream',
};

// Starts serving root; resolves with the server once it listens.
function serve(root, port) {
  const base = path.resolve(root);
  const server = http.createServer((request, response) => {
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch (e) {
      response.writeHead(400).end();
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.resolve(base, '.' + name);
    if (!file.startsWith(base + path.sep) || name.includes('\0')) {
      response.writeHead(404).end();
      return;
    }
    fs.stat(file, (error, stat) => {
      if (error || !stat.isFile()) {
        response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
        return;
      }
      response.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Content-Length': stat.size,
        'Cache-Control': 'no-cache',
      });
      if (request.method === 'HEAD') {
        response.end();
      } else {
        fs.createReadStream(file).pipe(response);
      }
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

module.exports = { serve };

if (require.main === module) {
  const root = process.argv[2] || path.join(__dirname, '..', '..', 'build-web');
  const port = process.argv[3] === undefined ? 8080 : Number(process.argv[3]);
  serve(root, port).then(
    (server) => console.log(`Serving ${root} at http://127.0.0.1:${server.address().port}/  (Ctrl+C stops)`),
    (error) => {
      console.error(`serve.js: ${error.message}`);
      process.exit(1);
    });
}
