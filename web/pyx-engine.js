// pyx-engine.js: the engine's instances. Owns the engine's code (unpacked
// and compiled once), each instance of the program (made with the data set
// unpacked into its /data, run with the page's arguments), what the engine
// calls on the page (the canvas, the key queue, the part on screen, where
// the show stands, a start again with new arguments), and the moves that
// start a new instance: a part (the chapter list, the address, the previous-
// part key) or a time (the seek bar, J and L, the address's #t=), each as the
// native program does with --part or --start.
'use strict';
(function (PYX) {
  const stats = PYX.stats, files = PYX.files, screen = PYX.screen, sound = PYX.sound;
  const params = new URLSearchParams(location.search);

  let running = null;        // the engine instance playing, if any
  let restartArgs = null;    // arguments of the next instance, once this one exits
  let requestedPart = 0;     // a part the running instance is asked to start again at
  let pendingStart = null;   // a time the running instance is asked to start again at
  let startPart = 0, startTime = null;  // where the next instance starts
  let printed = '';
  let wasmModule = null;
  let dataSet = null;        // the data set's files as the first instance unpacked them
  let showStep = 0, paused = false;
  let target = null;         // a time asked for, until its first frame shows

  // ---- Keys for the engine: PC set-1 scan codes, down or up ----
  const keyQueue = [];
  const downThisFrame = new Set();

  // ---- Where the show stands ----
  const fmtSeconds = (t) => String(Math.round(t * 100) / 100);

  // Options from the address: ?args=-16bpp+-soft
  function extraArgs() {
    const extra = params.get('args');
    return extra ? extra.split(/\s+/).filter(Boolean) : [];
  }
  const wantsCard = () => extraArgs().includes('-3dfx');
  function args() {
    const a = ['--data', '/data'].concat(extraArgs());
    if (startTime !== null) a.push('--start', fmtSeconds(startTime));
    else if (startPart > 1) a.push('--part', String(startPart));
    return a;
  }
  // An argument list less the given options and their values.
  function without(list, names) {
    const out = [];
    for (let i = 0; i < list.length; i++) {
      if (names.includes(list[i])) i++;
      else out.push(list[i]);
    }
    return out;
  }

  // What the engine calls.
  const page = {
    openCanvas(width, height) {
      screen.open(width, height);
      PYX.emit('canvas');
      return true;
    },
    show(rgba, width, height, shot) {
      if (!screen.show(rgba, width, height, shot)) return;
      const now = performance.now();
      if (running) {
        showStep = running._pyx_webShowStep();
        paused = running._pyx_webPaused() !== 0;
      }
      if (stats.instanceFrames++ === 0) {
        target = null;
        // The first frame of an instance, kept for the tests (a seek's
        // first frame is compared with the native program's).
        stats.firstShown = { step: showStep, at: now, pixels: rgba.slice() };
        if (stats.seekAsked >= 0) { stats.seekTimes.push(now - stats.seekAsked); stats.seekAsked = -1; }
      }
      if (stats.frames === 0) { stats.firstFrameAt = sound.playedFrames; stats.firstFrameTime = now; }
      stats.frames++;
      if (stats.lastShown >= 0 && now - stats.lastShown > 25 && stats.slowFrames.length < 10000)
        stats.slowFrames.push({ at: sound.playedFrames, gap: now - stats.lastShown, work: now - stats.frameBegan,
                                sent: stats.sent });
      stats.lastShown = now;
      stats.sent = 0;
      PYX.emit('frame');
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
      PYX.emit('part', part);
    },
    // The engine's own start again (the previous-part key, or a part or a
    // time the page asked for): a time asked for replaces the part the
    // engine names.
    restart(list) {
      if (pendingStart !== null) {
        list = withStart(list, pendingStart);
        pendingStart = null;
      } else {
        // Where the engine asks to start: the last part or time it names.
        let at = -1;
        list.forEach((a, i) => { if (a === '--part' || a === '--start') at = i; });
        if (at >= 0) list = without(list, ['--part', '--start']).concat(list.slice(at, at + 2));
      }
      restartArgs = list;
    },
  };

  // Every file under a folder of an instance's file system, with its bytes.
  function readTree(FS, folder) {
    const out = [];
    for (const name of FS.readdir(folder)) {
      if (name === '.' || name === '..') continue;
      const p = folder + '/' + name;
      if (FS.isDir(FS.stat(p).mode)) out.push(...readTree(FS, p));
      else out.push({ path: p, bytes: FS.readFile(p) });
    }
    return out;
  }

  async function gunzip(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Response(stream).arrayBuffer();
  }

  class Unpacked extends Error {
    constructor(file) { super(file + ': the archive is damaged'); this.file = file; }
  }

  const engine = {
    Unpacked,
    printed: () => printed,
    running: () => !!running,
    wantsCard,
    // Seconds into a straight run of the show at the frame on screen.
    // (A time asked for counts from the moment it is asked.)
    time: () => (target !== null ? target : showStep / 70),
    paused: () => paused,
    // What the page fetches for this visit.
    entries() {
      const m = files.manifest;
      return [m.engine.js, m.engine.wasm].concat(m.data.filter((d) => !d.card || wantsCard()));
    },

    async load() {
      if (wasmModule) return;
      const m = files.manifest;
      let js, wasm;
      try {
        [js, wasm] = await Promise.all([gunzip(files.fetched[m.engine.js.file]),
                                        gunzip(files.fetched[m.engine.wasm.file])]);
      } catch (err) {
        throw new Unpacked(m.engine.js.file + ' or ' + m.engine.wasm.file);
      }
      wasmModule = await WebAssembly.compile(wasm);
      const url = URL.createObjectURL(new Blob([js], { type: 'text/javascript' }));
      await new Promise((resolve, reject) => {
        const s = document.createElement('script');
        s.src = url;
        s.onload = resolve;
        s.onerror = () => reject(new Error('the engine did not load'));
        document.body.appendChild(s);
      });
    },

    // A new instance of the program with the data set unpacked in /data.
    async make() {
      stats.instances++;
      const began = performance.now();
      const instance = await window.createPyx({
        canvas: screen.canvas,
        pyxPage: page,
        pyxAudio: sound,
        pyxStats: stats,
        noInitialRun: true,
        instantiateWasm(imports, done) {
          WebAssembly.instantiate(wasmModule, imports).then((i) => done(i, wasmModule), (err) => PYX.fail(String(err)));
          return {};
        },
        print(line) { printed += line + '\n'; console.log(line); },
        printErr(line) {
          printed += line + '\n';
          console.warn(line);
          if (/plays silently/.test(line)) PYX.note(line);
        },
        onExit(status) { exited(status); },
        onAbort(what) { PYX.fail('Aborted: ' + what); },
      });
      if (dataSet) {
        // The files the first instance unpacked, shared: the program only
        // reads them.
        for (const f of dataSet) {
          instance.FS.mkdirTree(f.path.slice(0, f.path.lastIndexOf('/')));
          instance.FS.writeFile(f.path, f.bytes, { canOwn: true });
        }
      } else {
        for (const d of files.manifest.data) {
          if (d.card && !wantsCard()) continue;
          const bytes = new Uint8Array(files.fetched[d.file]);
          const at = instance._malloc(bytes.length);
          instance.HEAPU8.set(bytes, at);
          const count = instance._pyx_webUnpack(at, bytes.length, 0);
          instance._free(at);
          if (count !== d.files) throw new Unpacked(d.file);
        }
        dataSet = readTree(instance.FS, '/data');
      }
      stats.makeTimes.push(performance.now() - began);
      return instance;
    },

    run(instance) { run(instance, args()); },

    // Where the first instance starts: the address's #t= or #part=.
    startAt(part, time) { startPart = part; startTime = time; },

    // A part: the running instance starts again there, as --part does.
    goToPart(part) {
      if (running) { pendingStart = null; requestedPart = part; }
      else { startPart = part; startTime = null; }
    },
    // A time in seconds: the running instance starts again there, as
    // --start does (the engine is asked for a part; the page gives the time
    // instead when it starts again).
    seek(t) {
      const length = files.manifest.length;
      t = Math.max(0, Math.min(length - 1 / 70, t));
      stats.seekAsked = performance.now();
      target = t;
      if (running) { pendingStart = t; requestedPart = 1; }
      else { startTime = t; startPart = 0; }
      PYX.emit('frame');
    },
    // A key for the engine, down or up (code | 0x100 when down).
    key(code, down) { keyQueue.push(code | (down ? 0x100 : 0)); },
    tap(code) { keyQueue.push(code | 0x100, code); },
  };

  const withStart = (argv, t) => without(argv, ['--part', '--start']).concat(['--start', fmtSeconds(t)]);

  function run(instance, argv) {
    // A time or a part asked for while no instance ran (between two of
    // them) wins.
    if (startTime !== null) argv = withStart(argv, startTime);
    else if (startPart > 0)
      argv = without(argv, ['--part', '--start']).concat(startPart > 1 ? ['--part', String(startPart)] : []);
    startTime = null;
    startPart = 0;
    running = instance;
    stats.args = argv;
    printed = '';
    stats.instanceFrames = 0;
    PYX.setState('playing');
    stats.started = performance.now();
    try {
      instance.callMain(argv);
    } catch (err) {
      if (!(err && err.name === 'ExitStatus')) PYX.fail(String(err));
    }
  }

  function exited(status) {
    running = null;
    if (restartArgs) {
      // A part or a time asked for: a new instance there.
      const argv = restartArgs;
      restartArgs = null;
      const t = argv.indexOf('--start'), p = argv.indexOf('--part');
      if (t >= 0) history.replaceState(null, '', '#t=' + PYX.clock(Number(argv[t + 1]), true));
      else if (p >= 0) history.replaceState(null, '', '#part=' + argv[p + 1]);
      PYX.setState('jumping');
      engine.make().then((i) => run(i, argv), (err) => PYX.fail(String(err.message || err)));
      return;
    }
    PYX.ended(status, printed);
  }

  PYX.engine = engine;
})(window.PYX);
