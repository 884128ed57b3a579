// Keeps the game playable offline: every file is fetched from the network when it can be
// (so a new version arrives at once) and kept, and the kept copy answers when offline.
const CACHE = 'tazzle';

// The files a start needs, kept at the first visit: without them here, a page that was
// never reloaded online would not start offline.
const START = ['./', 'index.html', 'tazzle.js', 'tazzle.wasm', 'tazzle2.pak', 'manifest.webmanifest',
  'icon-192.png', 'icon-512.png', 'workshop.html', 'workshop.js'];

self.addEventListener('install', (event) => {
  self.skipWaiting();
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(START)));
});
self.addEventListener('activate', (event) => { event.waitUntil(self.clients.claim()); });

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(
    fetch(request)
      .then((response) => {
        if (response.ok) {
          const copy = response.clone();
          event.waitUntil(caches.open(CACHE).then((cache) => cache.put(request, copy)));
        }
        return response;
      })
      .catch(() => caches.match(request, { ignoreSearch: true }).then((kept) => kept || Response.error())));
});
