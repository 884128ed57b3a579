// Keeps the game playable offline, and quick to start on a weak network: the start files of one
// build are kept together in a cache named after the build, and answer before the network is
// asked. A new build (the browser looks for a changed sw.js in the background) fetches its files
// into a cache of its own, and takes over only whole: when no page uses the old one, or when a
// page that has all its files says so. The old build's cache then goes.
const BUILD = '@BUILD@';
const CACHE = 'tazzle-' + BUILD;

// The files a start needs, kept at the install: without them here, a page that was never
// reloaded online would not start offline. They come through the browser's HTTP cache, which
// revalidates what the page has just downloaded instead of downloading it again.
const START = ['./', 'index.html', 'tazzle.js', 'tazzle.wasm', 'tazzle2.pak', 'manifest.webmanifest',
  'icon-192.png', 'icon-512.png', 'icon-maskable-512.png', 'workshop.html', 'workshop.js'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(START)));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('tazzle') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('message', (event) => {
  if (event.data === 'activate') self.skipWaiting();
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(request, { ignoreSearch: true }).then((kept) => kept || fetch(request))));
});
