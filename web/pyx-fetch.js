// pyx-fetch.js: fetching and the cache. Owns the list of files the site
// offers (pyx-files.json), their download with a progress count of the
// bytes that travel and a watch for stalls, the check of every file against
// the content hash its name carries (the first twelve hex digits of the
// SHA-256 of its bytes, as web/pack.py names it), and the browser's cache:
// only a file that passed the check is stored, a stored one that fails it
// is dropped and fetched afresh, and a fetched one that fails it is fetched
// once more before the download counts as failed.
'use strict';
(function (PYX) {
  const stats = PYX.stats;
  const params = new URLSearchParams(location.search);
  // Seconds without a byte after which a download counts as stalled.
  const stallMs = Number(params.get('stall')) || 15000;
  const cacheName = 'pyx';

  // ---- SHA-256: the browser's own where it offers one (pages served over
  // HTTPS or from this machine), else this one (FIPS 180-4) ----
  const K = new Uint32Array([
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2]);
  function sha256Here(bytes) {
    const h = new Uint32Array([0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19]);
    // The message, a 1 bit, zeros, and its length in bits, in 64-byte blocks.
    const n = bytes.length, blocks = Math.ceil((n + 9) / 64);
    const tail = new Uint8Array(128);
    const tailFrom = (blocks - (n % 64 + 9 > 64 ? 2 : 1)) * 64;
    tail.set(bytes.subarray(tailFrom));
    tail[n - tailFrom] = 0x80;
    const tailLength = (blocks * 64) - tailFrom;
    const view = new DataView(tail.buffer);
    view.setUint32(tailLength - 8, Math.floor(n / 0x20000000));
    view.setUint32(tailLength - 4, (n * 8) >>> 0);
    const w = new Uint32Array(64);
    const body = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    for (let b = 0; b < blocks; b++) {
      const at = b * 64;
      const src = at < tailFrom ? body : view, off = at < tailFrom ? at : at - tailFrom;
      for (let i = 0; i < 16; i++) w[i] = src.getUint32(off + i * 4);
      for (let i = 16; i < 64; i++) {
        const a = w[i - 15], c = w[i - 2];
        const s0 = ((a >>> 7) | (a << 25)) ^ ((a >>> 18) | (a << 14)) ^ (a >>> 3);
        const s1 = ((c >>> 17) | (c << 15)) ^ ((c >>> 19) | (c << 13)) ^ (c >>> 10);
        w[i] = (w[i - 16] + s0 + w[i - 7] + s1) | 0;
      }
      let [A, B, C, D, E, F, G, H] = h;
      for (let i = 0; i < 64; i++) {
        const S1 = ((E >>> 6) | (E << 26)) ^ ((E >>> 11) | (E << 21)) ^ ((E >>> 25) | (E << 7));
        const t1 = (H + S1 + ((E & F) ^ (~E & G)) + K[i] + w[i]) | 0;
        const S0 = ((A >>> 2) | (A << 30)) ^ ((A >>> 13) | (A << 19)) ^ ((A >>> 22) | (A << 10));
        const t2 = (S0 + ((A & B) ^ (A & C) ^ (B & C))) | 0;
        H = G; G = F; F = E; E = (D + t1) | 0; D = C; C = B; B = A; A = (t1 + t2) | 0;
      }
      h[0] += A; h[1] += B; h[2] += C; h[3] += D; h[4] += E; h[5] += F; h[6] += G; h[7] += H;
    }
    return Array.from(h, (v) => v.toString(16).padStart(8, '0')).join('');
  }
  async function sha256(bytes) {
    if (self.crypto && crypto.subtle) {
      try {
        const d = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
        return Array.from(d, (v) => v.toString(16).padStart(2, '0')).join('');
      } catch (err) { /* fall through to ours */ }
    }
    return sha256Here(bytes);
  }
  // The hash a file's name carries: "scenes.0123456789ab.pxa.xz".
  const hashOf = (name) => { const m = /\.([0-9a-f]{12})\./.exec(name); return m ? m[1] : null; };
  async function intact(name, bytes) {
    const want = hashOf(name);
    return !want || (await sha256(bytes)).startsWith(want);
  }

  // ---- The cache ----
  async function openCache() {
    try { return self.caches ? await caches.open(cacheName) : null; } catch (err) { return null; }
  }

  // ---- Progress: the bytes that arrived of those wanted ----
  let progressTotal = 1, progressDone = 0, onProgress = () => {};
  function progress(bytes) {
    progressDone += bytes;
    onProgress(progressDone, progressTotal);
  }

  // One download: the whole file, or an error that says why not.
  async function download(entry) {
    const abort = new AbortController();
    let stall = 0;
    const watch = () => {
      clearTimeout(stall);
      stall = setTimeout(() => abort.abort(), stallMs);
    };
    watch();
    let got = 0;
    try {
      // A file that failed its check is asked of the server again, past
      // whatever the browser's HTTP cache kept of it.
      const response = await fetch(entry.file, { signal: abort.signal, cache: entry.refetch ? 'reload' : 'default' });
      if (!response.ok) throw new Error('the server answered ' + response.status);
      const reader = response.body.getReader();
      const chunks = [];
      for (;;) {
        const { done, value } = await reader.read();
        watch();
        if (done) break;
        chunks.push(value);
        got += value.length;
        stats.fetched += value.length;
        progress(value.length);
      }
      if (got !== entry.size) throw new Error('it ended after ' + got + ' of ' + entry.size + ' bytes');
      const bytes = new Uint8Array(got);
      let at = 0;
      for (const c of chunks) { bytes.set(c, at); at += c.length; }
      return bytes;
    } catch (err) {
      progress(-got);
      if (abort.signal.aborted) throw new Error(entry.file + ' stalled: nothing came for ' + stallMs / 1000 + ' s');
      throw new Error(entry.file + ': ' + (err && err.message || err));
    } finally {
      clearTimeout(stall);
    }
  }

  class Damaged extends Error {}

  // The cache first (an entry that fails its check goes), then the network,
  // twice at most; stored only once it passed its check.
  async function fetchFile(cache, entry) {
    if (cache) {
      const hit = await cache.match(entry.file);
      if (hit) {
        const bytes = new Uint8Array(await hit.arrayBuffer());
        if (bytes.byteLength === entry.size && await intact(entry.file, bytes)) {
          stats.fromCache += bytes.byteLength;
          progress(bytes.byteLength);
          return bytes.buffer;
        }
        stats.dropped.push(entry.file);
        await cache.delete(entry.file).catch(() => {});
      }
    }
    for (let attempt = 0; ; attempt++) {
      const bytes = await download(attempt ? Object.assign({ refetch: true }, entry) : entry);
      if (await intact(entry.file, bytes)) {
        if (cache) await cache.put(entry.file, new Response(bytes)).catch(() => {});
        return bytes.buffer;
      }
      stats.failedChecks.push(entry.file);
      progress(-bytes.length);
      if (attempt >= 1) throw new Damaged(entry.file + ': the file is damaged (its bytes do not match its name)');
    }
  }

  const files = {
    manifest: null,
    fetched: {},  // file name -> bytes (an ArrayBuffer)
    Damaged,
    sha256,
    sha256Here,

    async loadManifest() {
      const r = await fetch('pyx-files.json', { cache: 'no-cache' });
      if (!r.ok) throw new Error('pyx-files.json: ' + r.status);
      this.manifest = await r.json();
      return this.manifest;
    },

    // Everything on the list that is not here yet; progress(done, total)
    // after every piece. What came before a failure is kept for the next try.
    async fetchAll(entries, progressFn) {
      const cache = await openCache();
      onProgress = progressFn;
      progressTotal = entries.reduce((n, e) => n + e.size, 0);
      progressDone = entries.reduce((n, e) => n + (this.fetched[e.file] ? e.size : 0), 0);
      progress(0);
      await Promise.all(entries.filter((e) => !this.fetched[e.file]).map(async (e) => {
        this.fetched[e.file] = await fetchFile(cache, e);
      }));
      if (cache) {
        // Files of an older data set go.
        const keep = new Set(entries.map((e) => new URL(e.file, location.href).href));
        for (const request of await cache.keys())
          if (!keep.has(request.url)) await cache.delete(request);
      }
    },

    // A file whose bytes turned out unusable (an archive that does not
    // unpack): out of the cache and out of what is here, so that the next
    // try, or the next visit, fetches it afresh.
    async forget(name) {
      delete this.fetched[name];
      stats.dropped.push(name);
      const cache = await openCache();
      if (cache) await cache.delete(name).catch(() => {});
    },
  };

  PYX.files = files;
})(window.PYX);
