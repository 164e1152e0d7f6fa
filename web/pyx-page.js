// pyx-page.js: the page around the engine. It fetches the data set and the
// engine (compressed, named by their content, kept in the browser's cache so
// that a second visit fetches nothing again) with a progress bar of the bytes
// that travel, and offers to try again when a download fails or stalls;
// starts the sound (after a click or tap where the browser asks for one, and
// plays silently on its own clock where the sound cannot start); runs the
// show on the canvas; offers the chapter list (C, a button, a tap, and the
// address #part=N); and shows what the program prints when it ends or fails,
// as the native program prints it on its terminal.
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen'), panel = $('panel'), statusLine = $('status'), bar = $('bar'),
        startButton = $('start'), retryButton = $('retry'), text = $('text'), note = $('note'),
        chapterPanel = $('chapters'), chapterList = $('chapter-list'), chaptersButton = $('open-chapters');
  const params = new URLSearchParams(location.search);
  // Seconds without a byte after which a download counts as stalled.
  const stallMs = Number(params.get('stall')) || 15000;
  let printed = '';
  let ended = false;
  let manifest = null;
  let running = null;        // the engine instance playing, if any
  let restartArgs = null;    // arguments of the next instance, once this one exits
  let requestedPart = 0;     // a part the running instance is asked to start again at

  function setState(state) { document.body.dataset.state = state; }

  function showPanel(message, body) {
    canvas.style.display = 'none';
    panel.hidden = false;
    bar.hidden = true;
    startButton.hidden = true;
    retryButton.hidden = true;
    statusLine.textContent = message;
    text.hidden = !body;
    text.textContent = body || '';
  }

  function fail(message) {
    if (ended) return;
    ended = true;
    setState('failed');
    showPanel('The show stopped.', (printed || '') + (message ? message + '\n' : ''));
  }

  // One line at the foot of the page (the silent show says so there).
  let noteTimer = 0;
  function showNote(line) {
    note.textContent = line;
    note.hidden = false;
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => { note.hidden = true; }, 10000);
  }

  // ---- The canvas: whole-factor scaling of square pixels, full window or full screen ----
  let ctx2d = null, image = null;
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const k = Math.max(1, Math.floor(Math.min(window.innerWidth * dpr / canvas.width,
                                              window.innerHeight * dpr / canvas.height)));
    canvas.style.width = (canvas.width * k / dpr) + 'px';
    canvas.style.height = (canvas.height * k / dpr) + 'px';
    canvas.dataset.scale = k;
  }
  window.addEventListener('resize', layout);
  window.addEventListener('orientationchange', layout);
  function toggleFullScreen() {
    document.body.dataset.fullscreenAsked = Number(document.body.dataset.fullscreenAsked || 0) + 1;
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else document.documentElement.requestFullscreen().catch(() => {});
  }
  // Mouse: double-click for full screen. Touch: a tap opens or closes the
  // chapter list, a double tap is full screen (a lone tap waits to be sure).
  let lastTouch = 0, tapTimer = 0;
  document.addEventListener('dblclick', (e) => {
    if (performance.now() - lastTouch < 800 || chapterPanel.contains(e.target)) return;
    toggleFullScreen();
  });
  document.getElementById('stage').addEventListener('pointerup', (e) => {
    if (e.pointerType !== 'touch') return;
    const now = performance.now();
    if (tapTimer && now - lastTouch < 350) {
      clearTimeout(tapTimer);
      tapTimer = 0;
      toggleFullScreen();
    } else {
      tapTimer = setTimeout(() => { tapTimer = 0; if (running) toggleChapters(); }, 350);
    }
    lastTouch = now;
  });

  let shots = 0;
  function saveShot() {
    const name = 'shot' + (shots++) + '.png';
    canvas.toBlob((blob) => {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = name;
      a.click();
      setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    }, 'image/png');
  }

  // ---- Keys: KeyboardEvent.code to PC set-1 scan codes ----
  const set1 = { Escape: 0x01, Minus: 0x0C, Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F, BracketLeft: 0x1A,
    BracketRight: 0x1B, Enter: 0x1C, ControlLeft: 0x1D, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29,
    ShiftLeft: 0x2A, Backslash: 0x2B, Comma: 0x33, Period: 0x34, Slash: 0x35, ShiftRight: 0x36,
    NumpadMultiply: 0x37, AltLeft: 0x38, Space: 0x39, CapsLock: 0x3A, F11: 0x57, F12: 0x58,
    ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4B, ArrowRight: 0x4D, ArrowDown: 0x50, PageDown: 0x51 };
  'QWERTYUIOP'.split('').forEach((c, i) => { set1['Key' + c] = 0x10 + i; });
  'ASDFGHJKL'.split('').forEach((c, i) => { set1['Key' + c] = 0x1E + i; });
  'ZXCVBNM'.split('').forEach((c, i) => { set1['Key' + c] = 0x2C + i; });
  '1234567890'.split('').forEach((c, i) => { set1['Digit' + c] = 0x02 + i; });
  for (let i = 1; i <= 10; i++) set1['F' + i] = 0x3A + i;
  const keyQueue = [];
  const downThisFrame = new Set();
  function onKey(e, down) {
    if (e.altKey || e.metaKey || e.ctrlKey) return;
    // C opens and closes the chapter list; while it is open the keys are its own.
    if (e.code === 'KeyC' && running) {
      e.preventDefault();
      if (down && !e.repeat) toggleChapters();
      return;
    }
    if (!chapterPanel.hidden) {
      if (down && e.code === 'Escape') { e.preventDefault(); toggleChapters(false); }
      return;
    }
    const code = set1[e.code];
    if (!code) return;
    e.preventDefault();
    if (e.repeat) return;
    keyQueue.push(code | (down ? 0x100 : 0));
  }
  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));

  // ---- Chapters: the list, the button, the address ----
  function partFromAddress() {
    const m = /(?:^|[#&])part=(\d+)/.exec(location.hash);
    const n = m ? Number(m[1]) : 0;
    return n >= 1 && n <= 18 ? n : 0;
  }
  function clock(seconds) {
    const s = Math.floor(seconds);
    return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
  }
  function buildChapters() {
    chapterList.textContent = '';
    for (const c of manifest.chapters) {
      const li = document.createElement('li');
      const b = document.createElement('button');
      b.dataset.part = c.part;
      b.innerHTML = '<span class="time"></span><span class="name"></span>';
      b.querySelector('.time').textContent = clock(c.start);
      b.querySelector('.name').textContent = c.part + '  ' + c.name;
      b.addEventListener('click', (e) => { e.stopPropagation(); goToPart(c.part); });
      li.appendChild(b);
      chapterList.appendChild(li);
    }
  }
  function toggleChapters(open) {
    const show = open === undefined ? chapterPanel.hidden : open;
    chapterPanel.hidden = !show;
    if (show) {
      const first = chapterList.querySelector('button');
      if (first) first.focus();
    } else {
      canvas.focus();
    }
  }
  chaptersButton.addEventListener('click', (e) => { e.stopPropagation(); toggleChapters(); });
  chapterPanel.addEventListener('pointerup', (e) => e.stopPropagation());
  // The button shows while the mouse moves, and always on touch screens.
  let buttonTimer = 0;
  document.addEventListener('mousemove', () => {
    if (!running) return;
    chaptersButton.hidden = false;
    clearTimeout(buttonTimer);
    buttonTimer = setTimeout(() => { chaptersButton.hidden = true; }, 3000);
  });
  function goToPart(part) {
    toggleChapters(false);
    if (location.hash !== '#part=' + part) history.replaceState(null, '', '#part=' + part);
    if (running) requestedPart = part;
    else startPart = part;
  }
  window.addEventListener('hashchange', () => { const n = partFromAddress(); if (n) goToPart(n); });
  let startPart = partFromAddress();

  // ---- Statistics the tests read ----
  // Frames shown later than a retrace and a half after the one before, with
  // where they fell in the sound, the gap, how much of it the program's own
  // work took (from the animation frame it waited for to this one) and how
  // many frames of sound it sent on the way.
  const stats = { frames: 0, firstFrameAt: -1, slowFrames: [], lastShown: -1, frameBegan: -1, sent: 0,
                  fetched: 0, fromCache: 0, started: 0, firstFrameTime: 0, clickTime: 0, instances: 0 };

  const page = {
    openCanvas(width, height) {
      canvas.width = width;
      canvas.height = height;
      ctx2d = canvas.getContext('2d', { alpha: false });
      image = ctx2d.createImageData(width, height);
      layout();
      panel.hidden = true;
      canvas.style.display = 'block';
      return true;
    },
    show(rgba, width, height, shot) {
      if (!image || image.width !== width || image.height !== height) return;
      image.data.set(rgba);
      ctx2d.putImageData(image, 0, 0);
      if (stats.frames === 0) { stats.firstFrameAt = audio.playedFrames; stats.firstFrameTime = performance.now(); }
      stats.frames++;
      const now = performance.now();
      if (stats.lastShown >= 0 && now - stats.lastShown > 25 && stats.slowFrames.length < 10000)
        stats.slowFrames.push({ at: audio.playedFrames, gap: now - stats.lastShown, work: now - stats.frameBegan,
                                sent: stats.sent });
      stats.lastShown = now;
      stats.sent = 0;
      if (shot) saveShot();
    },
    // The canvas stays until the end panel covers it, or until the next
    // instance (a jump) draws over the last frame of this one.
    closeCanvas() {},
    // A key let go in the same frame it went down in is held back to the
    // next frame, so that the program sees every press (a quick tap of
    // Space, or a test's).
    nextKey() {
      if (!keyQueue.length) return -1;
      const e = keyQueue[0];
      if (!(e & 0x100) && downThisFrame.has(e & 0xFF)) return -1;
      if (e & 0x100) downThisFrame.add(e & 0xFF);
      return keyQueue.shift();
    },
    frameBegins() { stats.frameBegan = performance.now(); downThisFrame.clear(); },
    takePart() { const p = requestedPart; requestedPart = 0; return p; },
    partBegins(part) {
      document.body.dataset.part = part;
      for (const b of chapterList.querySelectorAll('button'))
        b.classList.toggle('current', Number(b.dataset.part) === part);
    },
    restart(args) { restartArgs = args; },
  };

  // ---- Sound: the worklet at 44100 Hz, and an analyser the tests read ----
  const audio = {
    context: null, node: null, analyser: null, playedFrames: 0, underruns: 0, lastUnderrunAt: -1, silent: false,
    async create() {
      try {
        this.context = new AudioContext({ sampleRate: 44100, latencyHint: 'interactive' });
        // A browser without a sound output may never finish loading it.
        await Promise.race([this.context.audioWorklet.addModule('pyx-audio.js'),
                            new Promise((resolve, reject) => setTimeout(() => reject(new Error('the worklet did not load')), 5000))]);
        this.node = new AudioWorkletNode(this.context, 'pyx-player',
                                         { numberOfInputs: 0, outputChannelCount: [2] });
        this.analyser = this.context.createAnalyser();
        this.analyser.fftSize = 2048;
        this.node.connect(this.analyser);
        this.analyser.connect(this.context.destination);
        this.node.port.onmessage = (e) => {
          // A report sent before a flush arrived may come after it.
          this.playedFrames = Math.max(this.playedFrames, e.data.played);
          this.underruns = e.data.underruns;
          this.lastUnderrunAt = e.data.lastUnderrunAt;
        };
      } catch (err) {
        console.warn('No sound: ' + err);
        this.node = null;
      }
    },
    // Resumes the context, giving up after a while: some browsers never
    // answer where there is no sound output.
    async resume(ms) {
      if (!this.context) return false;
      if (this.context.state !== 'running')
        await Promise.race([this.context.resume().catch(() => {}), new Promise((r) => setTimeout(r, ms))]);
      return this.context.state === 'running';
    },
    goSilent() { this.silent = true; this.node = null; document.body.dataset.sound = 'silent'; },
    ready() { return !this.silent && !!this.node && this.context.state === 'running'; },
    played() { return this.playedFrames; },
    pendingFlush: null,
    send(samples) {
      stats.sent += samples.length / 2;
      if (this.pendingFlush === null) {
        this.node.port.postMessage(samples, [samples.buffer]);
      } else {
        this.node.port.postMessage({ flush: this.pendingFlush, samples }, [samples.buffer]);
        this.pendingFlush = null;
      }
    },
    stop() { if (this.node) this.node.port.postMessage('stop'); },
    pause(paused) { if (this.node) this.node.port.postMessage({ pause: paused }); },
    // Drops what was sent and not played, with the next piece sent.
    flush(sent) {
      this.pendingFlush = sent;
      this.playedFrames = Math.max(this.playedFrames, sent);
    },
    level() {
      if (!this.analyser) return 0;
      const a = new Float32Array(this.analyser.fftSize);
      this.analyser.getFloatTimeDomainData(a);
      let sum = 0;
      for (const v of a) sum += v * v;
      return Math.sqrt(sum / a.length);
    },
  };

  // ---- Downloads: the browser's cache first, then the network ----
  const cacheName = 'pyx';
  async function openCache() {
    try { return self.caches ? await caches.open(cacheName) : null; } catch (err) { return null; }
  }

  let progressTotal = 1, progressDone = 0;
  function progress(bytes) {
    progressDone += bytes;
    // Downloads still under way after one failed do not hide what it said.
    if (document.body.dataset.state !== 'loading') return;
    bar.firstElementChild.style.width = Math.min(100, 100 * progressDone / progressTotal) + '%';
    statusLine.textContent = 'Loading ' + (progressDone / 1048576).toFixed(1) + ' of ' +
                             (progressTotal / 1048576).toFixed(1) + ' MB';
  }

  async function fetchFile(cache, entry) {
    if (cache) {
      const hit = await cache.match(entry.file);
      if (hit) {
        const bytes = await hit.arrayBuffer();
        if (bytes.byteLength === entry.size) {
          stats.fromCache += bytes.byteLength;
          progress(bytes.byteLength);
          return bytes;
        }
      }
    }
    const abort = new AbortController();
    let stall = 0;
    const watch = () => {
      clearTimeout(stall);
      stall = setTimeout(() => abort.abort(), stallMs);
    };
    watch();
    let got = 0;
    try {
      const response = await fetch(entry.file, { signal: abort.signal });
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
      if (cache) await cache.put(entry.file, new Response(bytes)).catch(() => {});
      return bytes.buffer;
    } catch (err) {
      progress(-got);
      if (abort.signal.aborted) throw new Error(entry.file + ' stalled: nothing came for ' + stallMs / 1000 + ' s');
      throw new Error(entry.file + ': ' + (err && err.message || err));
    } finally {
      clearTimeout(stall);
    }
  }

  async function gunzip(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Response(stream).arrayBuffer();
  }

  // What this page needs: the engine and the data set (the card's textures
  // only when the card is asked for).
  function wantsCard() { return extraArgs().includes('-3dfx'); }
  const fetched = {};  // file name -> bytes

  async function fetchAll() {
    const cache = await openCache();
    const entries = [manifest.engine.js, manifest.engine.wasm]
      .concat(manifest.data.filter((d) => !d.card || wantsCard()));
    progressTotal = entries.reduce((n, e) => n + e.size, 0);
    progressDone = entries.reduce((n, e) => n + (fetched[e.file] ? e.size : 0), 0);
    progress(0);
    // A few at a time; what came before a failure is kept for the next try.
    await Promise.all(entries.filter((e) => !fetched[e.file]).map(async (e) => {
      fetched[e.file] = await fetchFile(cache, e);
    }));
    if (cache) {
      // Files of an older data set go.
      const keep = new Set(entries.map((e) => new URL(e.file, location.href).href));
      for (const request of await cache.keys())
        if (!keep.has(request.url)) await cache.delete(request);
    }
  }

  // ---- The engine ----
  function extraArgs() {
    // Extra options from the address: ?args=-16bpp+-soft
    const extra = params.get('args');
    return extra ? extra.split(/\s+/).filter(Boolean) : [];
  }
  function args() {
    const a = ['--data', '/data'].concat(extraArgs());
    if (startPart > 1) a.push('--part', String(startPart));
    return a;
  }

  let wasmModule = null;
  async function loadEngine() {
    const [js, wasm] = await Promise.all([gunzip(fetched[manifest.engine.js.file]),
                                          gunzip(fetched[manifest.engine.wasm.file])]);
    wasmModule = await WebAssembly.compile(wasm);
    const url = URL.createObjectURL(new Blob([js], { type: 'text/javascript' }));
    await new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = url;
      s.onload = resolve;
      s.onerror = () => reject(new Error('the engine did not load'));
      document.body.appendChild(s);
    });
  }

  // A new instance of the program with the data set unpacked in /data.
  async function makeInstance() {
    stats.instances++;
    const instance = await window.createPyx({
      canvas,
      pyxPage: page,
      pyxAudio: audio,
      pyxStats: stats,
      noInitialRun: true,
      instantiateWasm(imports, done) {
        WebAssembly.instantiate(wasmModule, imports).then((i) => done(i, wasmModule), (err) => fail(String(err)));
        return {};
      },
      print(line) { printed += line + '\n'; console.log(line); },
      printErr(line) {
        printed += line + '\n';
        console.warn(line);
        if (/plays silently/.test(line)) showNote(line);
      },
      onExit(status) { exited(status); },
      onAbort(what) { fail('Aborted: ' + what); },
    });
    for (const d of manifest.data) {
      if (d.card && !wantsCard()) continue;
      const bytes = new Uint8Array(fetched[d.file]);
      const at = instance._malloc(bytes.length);
      instance.HEAPU8.set(bytes, at);
      const files = instance._pyx_webUnpack(at, bytes.length, 0);
      instance._free(at);
      if (files !== d.files) throw new Error(d.file + ': the archive is damaged');
    }
    return instance;
  }

  function run(instance, argv) {
    running = instance;
    printed = '';
    setState('playing');
    panel.hidden = true;
    stats.started = performance.now();
    try {
      instance.callMain(argv);
    } catch (err) {
      if (!(err && err.name === 'ExitStatus')) fail(String(err));
    }
  }

  function exited(status) {
    running = null;
    if (restartArgs) {
      // The previous-part key or a chapter: a new instance at that part.
      const argv = restartArgs;
      restartArgs = null;
      const m = argv.indexOf('--part');
      if (m >= 0) history.replaceState(null, '', '#part=' + argv[m + 1]);
      setState('jumping');
      makeInstance().then((i) => run(i, argv), (err) => fail(String(err.message || err)));
      return;
    }
    if (ended) return;
    ended = true;
    audio.stop();
    chaptersButton.hidden = true;
    toggleChapters(false);
    if (status === 0) {
      setState('ended');
      showPanel('The show is over.', printed);
    } else {
      setState('failed');
      showPanel('The show stopped.', printed);
    }
  }

  async function start() {
    buildChapters();
    retryButton.hidden = true;
    bar.hidden = false;
    setState('loading');
    try {
      await fetchAll();
    } catch (err) {
      // Said on the page, with a way to try again.
      setState('download-failed');
      statusLine.textContent = 'The download failed: ' + err.message;
      retryButton.hidden = false;
      retryButton.focus();
      return;
    }
    statusLine.textContent = 'Preparing';
    let instance;
    try {
      if (!wasmModule) await loadEngine();
      instance = await makeInstance();
      if (!audio.context) await audio.create();
    } catch (err) {
      fail(String(err.message || err));
      return;
    }
    // The browser holds the sound back until the user asks for it; a touch
    // screen is always asked (its browsers want a tap for sound and for the
    // full screen alike).
    const touchScreen = window.matchMedia('(pointer: coarse)').matches;
    if (!audio.context || audio.context.state !== 'running' || touchScreen) {
      if (touchScreen) startButton.textContent = 'Tap to start';
      setState('waiting');
      statusLine.textContent = 'Ready';
      bar.hidden = true;
      startButton.hidden = false;
      startButton.focus();
      await new Promise((resolve) => startButton.addEventListener('click', resolve, { once: true }));
      stats.clickTime = performance.now();
      startButton.hidden = true;
      statusLine.textContent = 'Starting';
    }
    // Where the sound cannot start (no output, a context that stays
    // suspended, no worklet) the show plays silently on its own clock. A
    // browser may take most of a second to open a sound output that is
    // there (Firefox on a sound server another browser has just used): it
    // gets 1.5 s, so the silent show still starts within 2 s of the click.
    if (!audio.node || !(await audio.resume(1500))) audio.goSilent();
    run(instance, args());
  }
  retryButton.addEventListener('click', () => { if (manifest) start(); else location.reload(); });
  // What the tests read.
  window.pyx = { stats, audio, page };

  // The program's exit unwinds with an ExitStatus, which is no failure
  // (onExit has the status).
  const isExit = (err) => err && err.name === 'ExitStatus';
  window.addEventListener('error', (e) => {
    if (isExit(e.error)) { e.preventDefault(); return; }
    fail(e.message || String(e.error));
  });
  window.addEventListener('unhandledrejection', (e) => {
    if (isExit(e.reason)) { e.preventDefault(); return; }
    fail(String(e.reason));
  });

  fetch('pyx-files.json', { cache: 'no-cache' })
    .then((r) => { if (!r.ok) throw new Error('pyx-files.json: ' + r.status); return r.json(); })
    .then((m) => { manifest = m; window.pyxManifest = m; return start(); })
    .catch((err) => {
      setState('download-failed');
      statusLine.textContent = 'The download failed: ' + (err.message || err);
      retryButton.hidden = false;
    });
})();
