// pyx-page.js: the page around the engine: loads the data set with a
// progress bar, starts the sound (after a click where the browser asks for
// one), runs the show on the canvas and shows what the program prints when
// it ends or fails, as the native program prints it on its terminal.
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen'), panel = $('panel'), statusLine = $('status'), bar = $('bar'),
        startButton = $('start'), text = $('text');
  let printed = '';
  let ended = false;

  function setState(state) { document.body.dataset.state = state; }

  function showPanel(message, body) {
    canvas.style.display = 'none';
    panel.hidden = false;
    bar.hidden = true;
    startButton.hidden = true;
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

  // ---- The canvas: whole-factor scaling, full window or full screen ----
  let ctx2d = null, image = null;
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const k = Math.max(1, Math.floor(Math.min(window.innerWidth * dpr / canvas.width,
                                              window.innerHeight * dpr / canvas.height)));
    canvas.style.width = (canvas.width * k / dpr) + 'px';
    canvas.style.height = (canvas.height * k / dpr) + 'px';
  }
  window.addEventListener('resize', layout);
  document.addEventListener('dblclick', () => {
    if (document.fullscreenElement) document.exitFullscreen();
    else document.documentElement.requestFullscreen().catch(() => {});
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
    ArrowUp: 0x48, ArrowLeft: 0x4B, ArrowRight: 0x4D, ArrowDown: 0x50 };
  'QWERTYUIOP'.split('').forEach((c, i) => { set1['Key' + c] = 0x10 + i; });
  'ASDFGHJKL'.split('').forEach((c, i) => { set1['Key' + c] = 0x1E + i; });
  'ZXCVBNM'.split('').forEach((c, i) => { set1['Key' + c] = 0x2C + i; });
  '1234567890'.split('').forEach((c, i) => { set1['Digit' + c] = 0x02 + i; });
  for (let i = 1; i <= 10; i++) set1['F' + i] = 0x3A + i;
  const keyQueue = [];
  function onKey(e, down) {
    const code = set1[e.code];
    if (!code || e.altKey || e.metaKey) return;
    e.preventDefault();
    if (e.repeat) return;
    keyQueue.push(code | (down ? 0x100 : 0));
  }
  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));

  // ---- Statistics the tests read ----
  // Frames shown later than a retrace and a half after the one before, with
  // where they fell in the sound, the gap, how much of it the program's own
  // work took (from the animation frame it waited for to this one) and how
  // many frames of sound it sent on the way.
  const stats = { frames: 0, firstFrameAt: -1, slowFrames: [], lastShown: -1, frameBegan: -1, sent: 0 };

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
      if (stats.frames === 0) stats.firstFrameAt = audio.playedFrames;
      stats.frames++;
      const now = performance.now();
      if (stats.lastShown >= 0 && now - stats.lastShown > 25 && stats.slowFrames.length < 10000)
        stats.slowFrames.push({ at: audio.playedFrames, gap: now - stats.lastShown, work: now - stats.frameBegan,
                                sent: stats.sent });
      stats.lastShown = now;
      stats.sent = 0;
      if (shot) saveShot();
    },
    closeCanvas() { canvas.style.display = 'none'; },
    nextKey() { return keyQueue.length ? keyQueue.shift() : -1; },
    frameBegins() { stats.frameBegan = performance.now(); },
  };

  // ---- Sound: the worklet at 44100 Hz, and an analyser the tests read ----
  const audio = {
    context: null, node: null, analyser: null, playedFrames: 0, underruns: 0, lastUnderrunAt: -1,
    async create() {
      try {
        this.context = new AudioContext({ sampleRate: 44100, latencyHint: 'interactive' });
        await this.context.audioWorklet.addModule('pyx-audio.js');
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
    ready() { return !!this.node && this.context.state === 'running'; },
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

  // ---- The engine ----
  function args() {
    // Extra options from the address: ?args=-16bpp+-soft
    const extra = new URLSearchParams(location.search).get('args');
    return ['--data', '/data'].concat(extra ? extra.split(/\s+/).filter(Boolean) : []);
  }

  function run() {
    setState('playing');
    panel.hidden = true;
    try {
      window.Module.callMain(args());
    } catch (err) {
      if (!(err && err.name === 'ExitStatus')) fail(String(err));
    }
  }

  async function start() {
    await audio.create();
    if (audio.context && audio.context.state !== 'running') {
      // The browser holds the sound back until the user asks for it.
      setState('waiting');
      statusLine.textContent = 'Ready';
      bar.hidden = true;
      startButton.hidden = false;
      startButton.focus();
      await new Promise((resolve) => startButton.addEventListener('click', resolve, { once: true }));
      startButton.hidden = true;
      await audio.context.resume();
    }
    run();
  }

  window.Module = {
    canvas,
    pyxPage: page,
    pyxAudio: audio,
    pyxStats: stats,
    noInitialRun: true,
    print(line) { printed += line + '\n'; console.log(line); },
    printErr(line) { printed += line + '\n'; console.warn(line); },
    setStatus(s) {
      // The data package reports "Downloading data... (loaded/total)".
      const m = /\((\d+)\/(\d+)\)/.exec(s || '');
      if (m) {
        bar.firstElementChild.style.width = (100 * Number(m[1]) / Math.max(1, Number(m[2]))) + '%';
        statusLine.textContent = 'Loading ' + Math.round(Number(m[1]) / 1048576) + ' of ' +
                                 Math.round(Number(m[2]) / 1048576) + ' MB';
      }
    },
    onRuntimeInitialized() {
      bar.firstElementChild.style.width = '100%';
      start();
    },
    onExit(status) {
      if (ended) return;
      ended = true;
      if (status === 0) {
        setState('ended');
        showPanel('The show is over.', printed);
      } else {
        setState('failed');
        showPanel('The show stopped.', printed);
      }
      audio.stop();
    },
    onAbort(what) { fail('Aborted: ' + what); },
  };
  window.addEventListener('error', (e) => fail(e.message || String(e.error)));
  window.addEventListener('unhandledrejection', (e) => fail(String(e.reason)));

  // The data package first (it registers itself with the module), then the engine.
  function load(src) {
    return new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = src;
      s.onload = resolve;
      s.onerror = () => reject(new Error('cannot load ' + src));
      document.body.appendChild(s);
    });
  }
  load('pyx-data.js').then(() => load('pyx.js')).catch((err) => fail(String(err.message)));
})();
