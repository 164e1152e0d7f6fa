// pyx-page.js: the page around the show, loaded first. Owns what the other
// files share (window.PYX: the statistics the tests read, a small event
// bus, the page's state in body[data-state]), the panel that says what is
// happening (loading with its progress bar, "Click to start", a failed or
// damaged download with "Try again", the end with what the program
// printed), the line at the foot of the page, and the order of things at
// start-up: the file list, the downloads, the engine, the sound, the show.
//
// The other files: pyx-fetch.js (downloads and the cache), pyx-sound.js
// (the sound and the volume), pyx-screen.js (the canvas and full screen),
// pyx-engine.js (the engine's instances, parts and times), pyx-controls.js
// (the control bar, the chapter list and the keys); pyx-audio.js is the
// sound worklet.
'use strict';
(function () {
  const $ = (id) => document.getElementById(id);

  const handlers = {};
  const PYX = window.PYX = {
    // Frames shown later than a retrace and a half after the one before,
    // with where they fell in the sound, the gap, how much of it the
    // program's own work took (from the animation frame it waited for to
    // this one) and how many frames of sound it sent on the way; and what
    // the downloads, the instances and the seeks did.
    stats: { frames: 0, firstFrameAt: -1, slowFrames: [], lastShown: -1, frameBegan: -1, sent: 0,
             fetched: 0, fromCache: 0, started: 0, firstFrameTime: 0, clickTime: 0, instances: 0,
             instanceFrames: 0, firstShown: null, seekAsked: -1, seekTimes: [], makeTimes: [], failedChecks: [], dropped: [] },
    on(name, f) { (handlers[name] = handlers[name] || []).push(f); },
    emit(name, value) { for (const f of handlers[name] || []) f(value); },
    state: () => document.body.dataset.state,
    setState(state) { document.body.dataset.state = state; PYX.emit('state', state); },
    // 312.5 -> "5:12" (with tenths when asked and there are any).
    clock(seconds, tenths) {
      const whole = Math.floor(seconds + 1e-6);
      let s = Math.floor(whole / 60) + ':' + String(whole % 60).padStart(2, '0');
      const tenth = Math.round((seconds - whole) * 10);
      if (tenths && tenth > 0 && tenth < 10) s += '.' + tenth;
      return s;
    },
  };

  const panel = $('panel'), statusLine = $('status'), bar = $('bar'), startButton = $('start'),
        retryButton = $('retry'), text = $('text'), note = $('note');
  let ended = false;

  function showPanel(message, body) {
    PYX.screen.hide();
    panel.hidden = false;
    bar.hidden = true;
    startButton.hidden = true;
    retryButton.hidden = true;
    statusLine.textContent = message;
    text.hidden = !body;
    text.textContent = body || '';
  }

  PYX.fail = function (message) {
    if (ended) return;
    ended = true;
    PYX.setState('failed');
    showPanel('The show stopped.', (PYX.engine.printed() || '') + (message ? message + '\n' : ''));
  };

  // The show is over (status 0) or stopped: what the program printed, as
  // the native program prints it on its terminal.
  PYX.ended = function (status, printed) {
    if (ended) return;
    ended = true;
    PYX.sound.stop();
    if (status === 0) {
      PYX.setState('ended');
      showPanel('The show is over.', printed);
    } else {
      PYX.setState('failed');
      showPanel('The show stopped.', printed);
    }
  };

  // One line at the foot of the page (the silent show says so there).
  let noteTimer = 0;
  PYX.note = function (line) {
    note.textContent = line;
    note.hidden = false;
    clearTimeout(noteTimer);
    noteTimer = setTimeout(() => { note.hidden = true; }, 10000);
  };

  function progress(done, total) {
    // Downloads still under way after one failed do not hide what it said.
    if (PYX.state() !== 'loading') return;
    bar.firstElementChild.style.width = Math.min(100, 100 * done / total) + '%';
    statusLine.textContent = 'Loading ' + (done / 1048576).toFixed(1) + ' of ' + (total / 1048576).toFixed(1) + ' MB';
  }

  // A download failed, or a file stayed damaged: said, with "Try again".
  function downloadFailed(message) {
    PYX.setState('download-failed');
    panel.hidden = false;
    bar.hidden = true;
    statusLine.textContent = message;
    retryButton.hidden = false;
    retryButton.focus();
  }

  // Archives that failed to unpack once, and were fetched again.
  const refetched = new Set();

  async function start() {
    const { files, engine, sound } = PYX;
    retryButton.hidden = true;
    bar.hidden = false;
    PYX.setState('loading');
    try {
      await files.fetchAll(engine.entries(), progress);
    } catch (err) {
      downloadFailed(err instanceof files.Damaged ? err.message : 'The download failed: ' + err.message);
      return;
    }
    statusLine.textContent = 'Preparing';
    let instance;
    try {
      await engine.load();
      instance = await engine.make();
      if (!sound.context) await sound.create();
    } catch (err) {
      if (err instanceof engine.Unpacked) {
        // Not kept: fetched once more, and only then said to be damaged.
        for (const name of err.file.split(' or ')) await files.forget(name);
        if (!refetched.has(err.file)) {
          refetched.add(err.file);
          return start();
        }
        refetched.delete(err.file);
        downloadFailed(err.message);
        return;
      }
      PYX.fail(String(err.message || err));
      return;
    }
    // The browser holds the sound back until the user asks for it; a touch
    // screen is always asked (its browsers want a tap for sound and for the
    // full screen alike).
    const touchScreen = window.matchMedia('(pointer: coarse)').matches;
    if (!sound.context || sound.context.state !== 'running' || touchScreen) {
      if (touchScreen) startButton.textContent = 'Tap to start';
      PYX.setState('waiting');
      statusLine.textContent = 'Ready';
      bar.hidden = true;
      startButton.hidden = false;
      startButton.focus();
      await new Promise((resolve) => startButton.addEventListener('click', resolve, { once: true }));
      PYX.stats.clickTime = performance.now();
      startButton.hidden = true;
      statusLine.textContent = 'Starting';
    }
    // Where the sound cannot start (no output, a context that stays
    // suspended, no worklet) the show plays silently on its own clock. A
    // browser may take most of a second to open a sound output that is
    // there (Firefox on a sound server another browser has just used): it
    // gets 1.5 s, so the silent show still starts within 2 s of the click.
    if (!sound.node || !(await sound.resume(1500))) sound.goSilent();
    panel.hidden = true;
    engine.run(instance);
  }
  retryButton.addEventListener('click', () => { if (PYX.files.manifest) start(); else location.reload(); });

  // The program's exit unwinds with an ExitStatus, which is no failure
  // (onExit has the status).
  const isExit = (err) => err && err.name === 'ExitStatus';
  window.addEventListener('error', (e) => {
    if (isExit(e.error)) { e.preventDefault(); return; }
    PYX.fail(e.message || String(e.error));
  });
  window.addEventListener('unhandledrejection', (e) => {
    if (isExit(e.reason)) { e.preventDefault(); return; }
    PYX.fail(String(e.reason));
  });

  // Once every file of the page has run: the file list, then the rest.
  document.addEventListener('DOMContentLoaded', () => {
    PYX.files.loadManifest()
      .then((m) => { window.pyxManifest = m; PYX.emit('manifest', m); return start(); })
      .catch((err) => downloadFailed('The download failed: ' + (err.message || err)));
  });
  // What the tests read.
  window.pyx = { stats: PYX.stats, get audio() { return PYX.sound; }, get page() { return PYX; } };
})();
