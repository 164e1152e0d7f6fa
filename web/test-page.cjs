// test-page.cjs: the show's page in headless Chromium or Firefox. Serves SITE
// under /demo/ on 127.0.0.1 (any static host, any path) and checks, as a
// viewer would meet them:
// - first visit: what travels (the browser's own network records) is at
//   most 8 MB; the show starts, the canvas changes and is not black; with a
//   sound output the worklet plays sound without running dry; Space pauses
//   and resumes; a chapter chosen in the list lands in its part (and part 18,
//   the end scroller, is reached from it within a few seconds); Escape held
//   ends the show with the credits on the page;
// - second visit (a reload): under 100 KB travels;
// - with --no-sound (no sound output): the download of a data file is cut
//   half-way by the server, the page says so and offers to try again; then
//   the show starts silently within 2 s of the click and says so. Firefox
//   keeps its sound suspended for good where there is no output; Chromium
//   plays to a stand-in output instead, so there the server also refuses
//   the sound worklet, the other way the sound cannot start;
// - with --phone (Chromium): a phone's screen and touch: tap to start,
//   whole-number scaling in portrait and landscape, a tap for the chapter
//   list, a double tap for full screen.
// Usage: node test-page.cjs SITE [SCREENSHOT.png] [--browser chromium|firefox]
//        [--no-sound] [--phone] [--measure SECONDS] [--throttle RATE]
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');

const argv = process.argv.slice(2);
const option = (name) => argv.includes(name);
const value = (name, fallback) => (argv.indexOf(name) >= 0 ? argv[argv.indexOf(name) + 1] : fallback);
const site = path.resolve(argv[0] || '.');
const shotPath = argv[1] && !argv[1].startsWith('--') ? argv[1] : null;
const browserName = value('--browser', 'chromium');
const noSound = option('--no-sound');
const phone = option('--phone');
const measureSeconds = Number(value('--measure', 0));
// Chromium's CPU throttling for the measures (4: a mid-range phone, 6: a
// low-end one, as DevTools has them).
const throttle = Number(value('--throttle', 1));
const prefix = '/demo/';
const types = { '.html': 'text/html', '.js': 'text/javascript', '.json': 'application/json',
                '.gz': 'application/octet-stream', '.xz': 'application/octet-stream' };

let failed = 0, passed = 0;
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + '[' + browserName + (noSound ? ', no sound' : '') + (phone ? ', phone' : '') +
              '] ' + what);
  if (ok) passed++; else failed++;
}

// A static server of SITE under /demo/, with Last-Modified and conditional
// requests as common hosts have them. What it does wrong is set on the
// server as it runs: cutOnce, a file whose next download is cut half-way;
// flip, a file served with 64 of its bytes inverted (same length);
// noWorklet, the sound worklet refused; noStore, nothing kept in the
// browser's HTTP cache (the page's own cache is what is tested). requests
// counts the downloads of each file.
function serve() {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (!url.pathname.startsWith(prefix)) {
      res.writeHead(404);
      res.end('not found');
      return;
    }
    const name = decodeURIComponent(url.pathname.slice(prefix.length)) || 'index.html';
    const file = path.join(site, name);
    if ((server.noWorklet && name === 'pyx-audio.js') || !file.startsWith(site) || !fs.existsSync(file) ||
        !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end('not found');
      return;
    }
    const stat = fs.statSync(file);
    const modified = stat.mtime.toUTCString();
    if (req.headers['if-modified-since'] === modified && name !== server.flip) {
      res.writeHead(304);
      res.end();
      return;
    }
    server.requests[name] = (server.requests[name] || 0) + 1;
    res.writeHead(200, Object.assign({ 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                                       'Content-Length': stat.size, 'Last-Modified': modified },
                                     server.noStore ? { 'Cache-Control': 'no-store' } : {}));
    if (name === server.cutOnce) {
      server.cutOnce = null;
      const half = fs.readFileSync(file).subarray(0, stat.size >> 1);
      res.write(half, () => setTimeout(() => req.socket.destroy(), 50));
      return;
    }
    if (name === server.flip) {
      const bytes = Buffer.from(fs.readFileSync(file));
      const at = bytes.length >> 1;
      for (let i = at; i < at + 64; i++) bytes[i] ^= 0xFF;
      res.end(bytes);
      return;
    }
    fs.createReadStream(file).pipe(res);
  });
  server.requests = {};
  server.cutOnce = server.flip = null;
  server.noWorklet = server.noStore = false;
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function launch() {
  if (browserName === 'firefox') {
    return puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.PYX_FIREFOX || '/usr/bin/firefox-esr',
      headless: true,
      extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0,
                           'media.autoplay.block-webaudio': false },
    });
  }
  return puppeteer.launch({
    executablePath: process.env.PYX_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox',
           '--autoplay-policy=' + (phone || noSound ? 'user-gesture-required' : 'no-user-gesture-required'),
           '--window-size=1000,760'],
  });
}

// What travelled for the page since it was opened: the document and every
// resource, by the browser's own records (a cache hit travels nothing).
const travelled = (page) => page.evaluate(() => {
  let bytes = 0;
  for (const e of performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource')))
    bytes += e.transferSize || 0;
  return bytes;
});

const state = (page) => page.evaluate(() => document.body.dataset.state);
async function waitState(page, states, ms) {
  await page.waitForFunction((s) => s.includes(document.body.dataset.state), { timeout: ms, polling: 200 }, states);
  return state(page);
}

// Clicks "Click to start" when the page asks for it; the time of the click.
async function startShow(page, tap) {
  const s = await waitState(page, ['waiting', 'playing', 'failed', 'ended'], 180000);
  if (s === 'waiting') {
    const t = Date.now();
    if (tap) await page.tap('#start');
    else await page.click('#start');
    return t;
  }
  return 0;
}

// A look at the canvas: lit pixels and a checksum.
const look = (page) => page.evaluate(() => {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let lit = 0, sum = 0;
  for (let i = 0; i < d.length; i += 4) {
    if (d[i] + d[i + 1] + d[i + 2] > 24) lit++;
    sum = (sum * 31 + d[i] + 7 * d[i + 1] + 13 * d[i + 2]) >>> 0;
  }
  return { lit, sum, w: c.width, h: c.height, shown: c.style.display };
});

async function escapeToTheEnd(page) {
  await page.keyboard.down('Escape');
  // (Polled from here: the page is busy for seconds at a time while the
  // remaining parts load one after another.)
  const ending = () => page.evaluate(() => ({ state: document.body.dataset.state,
                                               status: document.getElementById('status').textContent,
                                               text: document.getElementById('text').textContent }));
  let end = { state: '', status: '', text: '' };
  for (const t0 = Date.now(); Date.now() - t0 < 300000 && !['ended', 'failed'].includes(end.state);) {
    await sleep(500);
    end = await ending().catch((e) => ({ state: 'error ' + e.message, status: '', text: '' }));
  }
  await page.keyboard.up('Escape').catch(() => {});
  check(end.state === 'ended' && end.status === 'The show is over.', 'Escape held ends the show: "' + end.status + '"');
  check(end.text.includes('The holly credits'), 'the page shows the credits the program prints');
}

// ---- Where the show stands, as the page knows it ----
const where = (page) => page.evaluate(() => ({
  step: Math.round(window.PYX.engine.time() * 70), paused: window.PYX.engine.paused(), played: window.pyx.audio.played(),
  frames: window.pyx.stats.frames, instances: window.pyx.stats.instances, state: document.body.dataset.state,
  energyIn: window.pyx.audio.energyIn, energyOut: window.pyx.audio.energyOut }));

// Waits for an instance made after `before` instances to show its first
// frames; its first frame's step, the arguments it was started with and
// the time from the seek to that frame.
async function landed(page, before) {
  await page.waitForFunction((n) => window.pyx.stats.instances > n && document.body.dataset.state === 'playing' &&
                             window.pyx.stats.instanceFrames > 2, { timeout: 60000, polling: 50 }, before);
  return page.evaluate(() => ({ step: window.pyx.stats.firstShown.step, args: window.pyx.stats.args,
                                 ms: window.pyx.stats.seekTimes[window.pyx.stats.seekTimes.length - 1] }));
}
const startArg = (args) => { const i = args.indexOf('--start'); return i >= 0 ? Number(args[i + 1]) : null; };

// The bar: shown (visible and opaque), and what is at a point of the picture.
const bar = (page) => page.evaluate(() => {
  const c = document.getElementById('controls'), st = getComputedStyle(c);
  const r = document.getElementById('screen').getBoundingClientRect();
  const at = document.elementFromPoint(r.left + r.width / 2, r.bottom - 4);
  return { shown: st.visibility === 'visible' && Number(st.opacity) > 0.5, visibility: st.visibility,
           covers: !!at && at.id !== 'screen' && at.closest('#controls') !== null,
           scale: document.getElementById('screen').dataset.scale, w: r.width, h: r.height };
});

// The gain the worklet applied to what it played over `ms`: the square root
// of the ratio of its output's energy to its input's.
async function gainOver(page, ms) {
  // (What the worklet played before the change may still be on its way.)
  await sleep(300);
  const a = await where(page);
  await sleep(ms);
  const b = await where(page);
  const dIn = b.energyIn - a.energyIn, dOut = b.energyOut - a.energyOut;
  return { gain: dIn > 0 ? Math.sqrt(dOut / dIn) : NaN, dIn, played: b.played - a.played, steps: b.step - a.step };
}

// ---- The native program's frame at a step, for the page's to equal ----
// The checkout this script is in: its builds and data set, wherever the site
// folder under test lies (an unpacked release too).
const root = path.resolve(__dirname, '..');
function nativeProgram() {
  if (process.env.PYX_NATIVE) return [process.env.PYX_NATIVE];
  for (const p of ['build/pyx', 'build-asan/pyx'])
    if (fs.existsSync(path.join(root, p))) return [path.join(root, p)];
  return ['node', path.join(root, 'build-web', 'pyx-node.js')];
}
function readPng(file) {
  const png = fs.readFileSync(file);
  let at = 8, width = 0, height = 0;
  const idat = [];
  while (at < png.length) {
    const len = png.readUInt32BE(at), type = png.toString('latin1', at + 4, at + 8);
    if (type === 'IHDR') { width = png.readUInt32BE(at + 8); height = png.readUInt32BE(at + 12); }
    if (type === 'IDAT') idat.push(png.subarray(at + 8, at + 8 + len));
    at += 12 + len;
  }
  // The recorder writes RGB rows of filter type 0.
  const raw = zlib.inflateSync(Buffer.concat(idat)), rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) raw.copy(rgb, y * width * 3, y * (width * 3 + 1) + 1, (y + 1) * (width * 3 + 1));
  return { width, height, rgb };
}
// Records the show natively from the time of `step` and returns that step's frame.
function nativeFrame(step) {
  const out = fs.mkdtempSync(path.join(require('os').tmpdir(), 'pyx-frame-'));
  const [cmd, ...pre] = nativeProgram();
  const run = require('child_process').spawnSync('nice', ['-n', '5', cmd, ...pre, '--data', path.join(root, 'show-data'),
    '--start', String(step / 70), '--record', out, '--key', 'ESC@' + (step + 3)], { encoding: 'utf8', timeout: 300000 });
  // Its first frame is the one at the step started at.
  const name = fs.readdirSync(out).find((f) => f.startsWith('frame_000000_'));
  const frame = name ? readPng(path.join(out, name)) : null;
  fs.rmSync(out, { recursive: true, force: true });
  if (!frame) console.log('native run: ' + (run.error || '') + run.stdout.slice(-300) + run.stderr.slice(-600));
  return frame;
}
// The page's first frame after a start (RGBA) against the native one (RGB).
async function sameAsNative(page, step) {
  const native = nativeFrame(step);
  if (!native) return 'no native frame at step ' + step;
  const rgba = await page.evaluate(() => Array.from(window.pyx.stats.firstShown.pixels));
  let differ = 0;
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3)
    if (rgba[i] !== native.rgb[j] || rgba[i + 1] !== native.rgb[j + 1] || rgba[i + 2] !== native.rgb[j + 2]) differ++;
  return rgba.length === native.width * native.height * 4 && differ === 0 ? '' :
    differ + ' of ' + rgba.length / 4 + ' pixels differ';
}

async function mainVisit(browser, url, server) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 760 });
  page.on('pageerror', (e) => console.log('page error: ' + e.message));
  if (process.env.PYX_TEST_CONSOLE) page.on('console', (m) => console.log('console: ' + m.text()));
  await page.goto(url);
  await startShow(page, false);
  check(await waitState(page, ['playing', 'failed', 'ended'], 60000) === 'playing', 'the show starts');
  await page.waitForFunction(() => window.pyx.stats.frames > 30, { timeout: 60000, polling: 200 });
  const first = await travelled(page);
  check(first > 1000000 && first <= 8000000, 'the first visit fetches ' + (first / 1e6).toFixed(2) + ' MB (at most 8)');

  const looks = [];
  for (let i = 0; i < 8; i++) {
    await sleep(1000);
    looks.push(await look(page));
  }
  check(looks[0].w === 320 && looks[0].h === 240 && looks[0].shown === 'block', 'the canvas is 320 x 240 and shown');
  check(new Set(looks.map((l) => l.sum)).size > 1, 'the canvas changes from frame to frame');
  const lit = Math.max(...looks.map((l) => l.lit));
  check(lit > 320 * 240 / 50, 'the picture is not black (' + lit + ' lit pixels)');

  const sound0 = await page.evaluate(() => ({ played: window.pyx.audio.played(), underruns: window.pyx.audio.underruns,
                                               silent: window.pyx.audio.silent }));
  let level = 0;
  for (let i = 0; i < 20 && level <= 1e-3; i++) {
    await sleep(100);
    level = Math.max(level, await page.evaluate(() => window.pyx.audio.level()));
  }
  if (shotPath) await page.screenshot({ path: shotPath });
  await sleep(2000);
  const sound1 = await page.evaluate(() => ({ played: window.pyx.audio.played(), underruns: window.pyx.audio.underruns }));
  check(!sound0.silent, 'the sound starts');
  check(sound1.played > sound0.played + 44100, 'the worklet plays (' + sound1.played + ' frames)');
  check(level > 1e-3, 'the sound is above silence (level ' + level.toFixed(4) + ')');
  check(sound1.underruns === sound0.underruns, 'no underruns while the show plays (' +
        (sound1.underruns - sound0.underruns) + ')');

  if (measureSeconds > 0) {
    if (throttle > 1) {
      await (await page.createCDPSession()).send('Emulation.setCPUThrottlingRate', { rate: throttle });
      console.log('measure: CPU throttled ' + throttle + 'x');
    }
    await measure(page);
    await measureBar(page);
  }

  // Space: the frame and the sound hold; Space again: both go on.
  await page.keyboard.press(' ');
  await sleep(500);
  const p0 = await page.evaluate(() => ({ played: window.pyx.audio.played(), frames: window.pyx.stats.frames }));
  const l0 = await look(page);
  await sleep(1500);
  const p1 = await page.evaluate(() => ({ played: window.pyx.audio.played(), frames: window.pyx.stats.frames }));
  const l1 = await look(page);
  check(p1.played === p0.played && l1.sum === l0.sum, 'Space pauses: the sound and the picture hold');
  await page.keyboard.press(' ');
  await sleep(1500);
  const p2 = await page.evaluate(() => ({ played: window.pyx.audio.played() }));
  check(p2.played > p1.played + 22050, 'Space again resumes');

  await barShowsAndHides(page);
  await volumeAndMute(page);
  await seeking(page);
  await keyboardAlone(page);
  await accessibleNames(page);
  await chapterJumps(page);
  await escapeToTheEnd(page);

  // The second visit: only what is new travels; it opens at the address's
  // time, with the volume of the first.
  await page.goto('about:blank');
  await page.goto(url + '#t=5:12');
  await startShow(page, false);
  await waitState(page, ['playing', 'failed'], 60000);
  await page.waitForFunction(() => window.pyx.stats.frames > 10, { timeout: 60000, polling: 200 });
  const again = await travelled(page);
  check(again < 100 * 1024, 'a second visit fetches ' + (again / 1024).toFixed(1) + ' KB (under 100)');
  const opened = await page.evaluate(() => ({ step: window.pyx.stats.firstShown.step, args: window.pyx.stats.args }));
  check(opened.step === 312 * 70 && startArg(opened.args) === 312,
        '#t=5:12 opens the show at 5:12: its first frame is step ' + opened.step + ' (' + 312 * 70 + ')');
  const kept = await page.evaluate(() => ({ slider: document.getElementById('volume').value, volume: window.pyx.audio.volume }));
  const g = await gainOver(page, 1500);
  check(kept.slider === '30' && Math.abs(g.gain - 0.3) < 0.02,
        'the volume is kept for the next visit: the slider at ' + kept.slider + ', the worklet\'s gain ' + g.gain.toFixed(3));
  await page.close();
}

// Hidden after a few seconds of play, covering nothing of the picture; the
// mouse shows it over the foot of the picture, the scale unchanged.
async function barShowsAndHides(page) {
  let b = await bar(page);
  for (let t0 = Date.now(); b.visibility !== 'hidden' && Date.now() - t0 < 8000; b = await bar(page)) await sleep(200);
  check(!b.shown && !b.covers && b.visibility === 'hidden',
        'the bar hides during play, and nothing of it covers the picture (x' + b.scale + ')');
  await page.mouse.move(500, 300);
  await page.mouse.move(520, 320);
  await sleep(400);
  const s = await bar(page);
  check(s.shown && s.covers && s.scale === b.scale && s.w === b.w,
        'the mouse moving shows it over the foot of the picture, which keeps its scale (x' + s.scale + ')');
  await sleep(4000);
  const h = await bar(page);
  check(h.visibility === 'hidden' && !h.covers, 'and it hides again a few seconds later');
  // The play button: pauses (the bar stays while paused) and plays.
  await page.mouse.move(500, 320);
  await page.click('#play');
  await sleep(600);
  const a = await where(page);
  await sleep(3500);
  const c = await where(page);
  const label = await page.$eval('#play', (e) => e.getAttribute('aria-label'));
  check(a.paused && c.played === a.played && c.step === a.step && (await bar(page)).shown && label === 'Play',
        'the play button pauses: the time and the sound hold, the bar stays, the button says "' + label + '"');
  await page.click('#play');
  await sleep(1200);
  const d = await where(page);
  check(!d.paused && d.step > c.step + 35 && d.played > c.played, 'the play button plays again');
}

// Volume and mute act on what the worklet outputs; the clock goes on.
async function volumeAndMute(page) {
  const full = await gainOver(page, 1000);
  await page.mouse.move(400, 400);
  await page.mouse.move(410, 410);
  await page.focus('#volume');
  for (let i = 0; i < 10; i++) await page.keyboard.press('ArrowLeft');
  const half = await gainOver(page, 1000);
  await page.keyboard.press('m');
  await sleep(100);
  const muted = await gainOver(page, 1500);
  const level = await page.evaluate(() => window.pyx.audio.level());
  await page.keyboard.press('m');
  await sleep(100);
  const back = await gainOver(page, 1000);
  check(Math.abs(full.gain - 1) < 0.01 && Math.abs(half.gain - 0.5) < 0.01,
        'the volume slider scales the samples the worklet plays: gain ' + full.gain.toFixed(3) + ' at 100, ' +
        half.gain.toFixed(3) + ' at 50');
  check(muted.gain === 0 && level === 0 && muted.dIn > 0 && muted.played > 44100 && muted.steps > 70,
        'M mutes: the output is silent (' + muted.gain + ') while the worklet plays ' + muted.played +
        ' frames and the clock goes on ' + muted.steps + ' steps');
  check(Math.abs(back.gain - 0.5) < 0.01, 'M again unmutes at the volume before (' + back.gain.toFixed(3) + ')');
  await page.click('#mute');
  const byButton = await gainOver(page, 600);
  await page.click('#mute');
  check(byButton.gain === 0 && await page.$eval('#mute', (e) => e.getAttribute('aria-label')) === 'Mute',
        'the mute button mutes and unmutes');
  // Left at 30 for the next visit.
  await page.mouse.move(400, 400);
  await page.mouse.move(410, 410);
  await page.focus('#volume');
  for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowLeft');
  await page.evaluate(() => document.getElementById('screen').focus());
}

// A click on the seek bar lands at its time, frame for frame as the native
// program started there; J and L go 10 s back and forward.
async function seeking(page) {
  const asked = 300.5;  // inside the tunnel
  await page.mouse.move(400, 700);
  await sleep(300);
  const r = await page.$eval('#seek', (e) => { const b = e.getBoundingClientRect(); return { x: b.left, y: b.top, w: b.width, h: b.height }; });
  const length = await page.evaluate(() => window.pyxManifest.length);
  // (Whole pixels: some browsers round the pointer's position.)
  const x = Math.round(r.x + r.w * asked / length), t = (x - r.x) / r.w * length;
  const tip = async () => page.evaluate(() => ({ hidden: document.getElementById('seek-tip').hidden,
                                                 text: document.getElementById('seek-tip').textContent }));
  await page.mouse.move(x, r.y + r.h / 2);
  await sleep(200);
  const pointed = await tip();
  check(!pointed.hidden && /12 tunnel/.test(pointed.text) && pointed.text.includes('5:00'),
        'pointing at the seek bar shows the part and the time there: "' + pointed.text + '"');
  const before = (await where(page)).instances;
  await page.mouse.down();
  await page.mouse.up();
  const l = await landed(page, before);
  const at = startArg(l.args);
  check(at !== null && Math.abs(at - t) < 0.011 && l.step === Math.round(at * 70),
        'a click on the seek bar at ' + t.toFixed(2) + ' s lands there: --start ' + at + ', first frame at step ' + l.step);
  // (A benchmark, quoted, not a timed test: the machine may be busy.)
  console.log('measure: seek to ' + at + ' s: first frame after ' + l.ms.toFixed(0) + ' ms' +
              (l.ms < 3000 ? '' : ' (over 3 s)'));
  const why = await sameAsNative(page, l.step);
  check(why === '', 'its first frame equals the native program\'s frame at step ' + l.step + (why ? ': ' + why : ''));
  const hash = await page.evaluate(() => location.hash);
  check(/^#t=5:00(\.\d)?$/.test(hash), 'the address names the time: ' + hash);

  // A drag: the seek goes where the pointer is let go.
  const to = 100;
  await page.mouse.move(r.x + r.w * 0.8, r.y + r.h / 2);
  const before2 = (await where(page)).instances;
  await page.mouse.down();
  await page.mouse.move(r.x + r.w * 0.5, r.y + r.h / 2, { steps: 4 });
  const toX = Math.round(r.x + r.w * to / length), toT = (toX - r.x) / r.w * length;
  await page.mouse.move(toX, r.y + r.h / 2, { steps: 4 });
  await page.mouse.up();
  const dragged = await landed(page, before2);
  check(Math.abs(startArg(dragged.args) - toT) < 0.011 && dragged.step === Math.round(startArg(dragged.args) * 70),
        'a drag on the seek bar lands where it is let go (' + startArg(dragged.args) + ' s)');

  for (const [key, by] of [['l', 10], ['j', -10]]) {
    await sleep(1500);
    const w = await where(page);
    await page.keyboard.press(key);
    const k = await landed(page, w.instances);
    const moved = k.step - w.step;
    check(moved >= by * 70 && moved < by * 70 + 70, key.toUpperCase() + ' goes ' + Math.abs(by) + ' s ' +
          (by > 0 ? 'forward' : 'back') + ': from step ' + w.step + ' to ' + k.step + ' (' + k.ms.toFixed(0) + ' ms)');
  }
}

// Tab reaches every control, each shows its focus and the bar; Enter and
// the arrows work them.
async function keyboardAlone(page) {
  await page.evaluate(() => { document.activeElement.blur(); document.getElementById('screen').focus(); });
  await sleep(4000);
  const seen = [];
  for (let i = 0; i < 8; i++) {
    await page.keyboard.press('Tab');
    await sleep(50);
    seen.push(await page.evaluate(() => {
      const e = document.activeElement, st = getComputedStyle(e);
      const c = getComputedStyle(document.getElementById('controls'));
      return { id: e.id, ring: st.outlineStyle !== 'none' && parseFloat(st.outlineWidth) > 0,
               bar: c.visibility === 'visible' };
    }));
  }
  const want = ['seek', 'play', 'mute', 'volume', 'open-chapters', 'fullscreen'];
  const reached = want.filter((id) => seen.some((s) => s.id === id && s.ring && s.bar));
  check(reached.length === want.length, 'Tab reaches every control, each with a visible focus and the bar shown (' +
        reached.join(', ') + '; went ' + seen.map((s) => s.id || '-').join(' ') + ')');
  // Tab (and only Tab) to a control.
  const tabTo = async (id) => {
    for (let i = 0; i < 10 && await page.evaluate(() => document.activeElement.id) !== id; i++)
      await page.keyboard.press('Tab');
  };
  // Enter on play/pause.
  await tabTo('play');
  await page.keyboard.press('Enter');
  await sleep(500);
  const paused = (await where(page)).paused;
  await page.keyboard.press('Enter');
  await sleep(500);
  check(paused && !(await where(page)).paused, 'Enter on the play button pauses and plays');
  // The chapter list from its button, Escape closes it.
  await tabTo('open-chapters');
  await page.keyboard.press('Enter');
  await sleep(200);
  const open = await page.evaluate(() => ({ open: !document.getElementById('chapters').hidden,
                                            focus: document.activeElement.closest('#chapter-list') !== null }));
  await page.keyboard.press('Escape');
  await sleep(200);
  check(open.open && open.focus && await page.evaluate(() => document.getElementById('chapters').hidden),
        'Enter on the chapters button opens the list with the focus in it; Escape closes it');
  // The seek bar's arrows: 5 s a press.
  await tabTo('seek');
  const w = await where(page);
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  const k = await landed(page, w.instances);
  const moved = k.step - w.step;
  check(moved >= 700 && moved < 770, 'two Right arrows on the seek bar go 10 s forward (' + moved + ' steps)');
  await page.evaluate(() => document.getElementById('screen').focus());
}

// The accessibility tree names every control: Chromium's whole tree by
// Puppeteer's snapshot; in both browsers, each control found by its role
// and name in the browser's own accessibility tree (aria/ queries).
async function accessibleNames(page) {
  await page.mouse.move(300, 300);
  await page.mouse.move(310, 310);
  await sleep(300);
  const want = [['seek', 'slider', ['Seek']], ['play', 'button', ['Pause', 'Play']], ['mute', 'button', ['Mute', 'Unmute']],
                ['volume', 'slider', ['Volume']], ['open-chapters', 'button', ['Chapters']],
                ['fullscreen', 'button', ['Full screen', 'Exit full screen']]];
  if (browserName === 'chromium') {
    const tree = await page.accessibility.snapshot();
    const controls = [];
    const walk = (n) => {
      if (['button', 'slider'].includes(n.role)) controls.push(n);
      for (const c of n.children || []) walk(c);
    };
    walk(tree);
    const names = controls.map((n) => n.name || '');
    check(want.every(([, role, ns]) => controls.some((n) => n.role === role && ns.includes(n.name))) &&
          names.every((n) => n.trim() !== ''), 'the accessibility snapshot names every control: ' + names.join(', '));
  }
  const found = [];
  for (const [id, role, names] of want) {
    // (The bar kept shown: the browser's tree may take a while to answer.)
    await page.mouse.move(300 + found.length, 300);
    for (const name of names) {
      const h = await page.$('aria/' + name + '[role="' + role + '"]').catch(() => null);
      if (h && await h.evaluate((e, i) => e.id === i, id)) { found.push(id + ': ' + role + ' "' + name + '"'); break; }
    }
  }
  check(found.length === want.length, 'each control has its role and name in the accessibility tree (' +
        found.join(', ') + ')');
}

// The chapter list (C) has the eighteen parts; choosing the tunnel lands in
// part 12; from there the end scroller is reached within a few seconds.
async function chapterJumps(page) {
  await page.keyboard.press('c');
  const items = await page.evaluate(() => Array.from(document.querySelectorAll('#chapter-list button'))
    .map((b) => b.textContent));
  check(items.length === 18 && /12\s+tunnel/.test(items[11]), 'C opens the chapter list of 18 parts (' + items[11] + ')');
  const t0 = Date.now();
  await page.click('#chapter-list button[data-part="12"]');
  const landed = async (part) => {
    await page.waitForFunction((p) => document.body.dataset.part === String(p) && document.body.dataset.state === 'playing',
                               { timeout: 60000, polling: 100 }, part);
    const f = await page.evaluate(() => window.pyx.stats.frames);
    await page.waitForFunction((n) => window.pyx.stats.frames > n + 5, { timeout: 30000, polling: 100 }, f);
  };
  await landed(12);
  check(true, 'the chapter list jumps to part 12, the tunnel (' + ((Date.now() - t0) / 1000).toFixed(1) + ' s)');
  check(await page.evaluate(() => location.hash) === '#part=12', 'the address says #part=12');
  const t1 = Date.now();
  await page.evaluate(() => { location.hash = '#part=18'; });
  await landed(18);
  console.log('measure: part 18 reached ' + ((Date.now() - t1) / 1000).toFixed(2) + ' s after the address asked for it');
  // Left arrow: the part before.
  await page.keyboard.press('ArrowLeft');
  await landed(17);
  check(true, 'Left arrow goes back to part 17');
}

// The bar's cost: each part's frame rate with the bar hidden and shown
// (from half a second into the part, a second each in turn, twice).
async function measureBar(page) {
  const chapters = await page.evaluate(() => window.pyxManifest.chapters);
  const fps = async (ms) => {
    const a = await page.evaluate(() => ({ f: window.pyx.stats.frames, t: performance.now() }));
    await sleep(ms);
    const b = await page.evaluate(() => ({ f: window.pyx.stats.frames, t: performance.now() }));
    return (b.f - a.f) * 1000 / (b.t - a.t);
  };
  for (const c of chapters) {
    const before = (await where(page)).instances;
    await page.evaluate((t) => window.PYX.engine.seek(t), c.start + 0.5);
    const l = await landed(page, before);
    // Hidden and shown in turn, a second each, twice.
    let hidden = 0, shown = 0;
    for (let i = 0; i < 2; i++) {
      await page.evaluate(() => window.PYX.controls.hide());
      hidden += await fps(1000) / 2;
      await page.evaluate(() => window.PYX.controls.show());
      shown += await fps(1000) / 2;
    }
    console.log('measure: part ' + c.part + ' ' + c.name + ': ' + hidden.toFixed(1) + ' fps with the bar hidden, ' +
                shown.toFixed(1) + ' shown; the seek there showed its first frame after ' + l.ms.toFixed(0) + ' ms');
  }
}

// Frames per second and sound, second by second, for a while.
async function measure(page) {
  let last = await page.evaluate(() => ({ f: window.pyx.stats.frames, p: window.pyx.audio.played(),
                                           u: window.pyx.audio.underruns, t: performance.now() }));
  for (let s = 0; s < measureSeconds; s++) {
    await sleep(1000);
    const now = await page.evaluate(() => ({ f: window.pyx.stats.frames, p: window.pyx.audio.played(),
                                              u: window.pyx.audio.underruns, t: performance.now(),
                                              state: document.body.dataset.state,
                                              slow: window.pyx.stats.slowFrames.splice(0) }));
    const dt = (now.t - last.t) / 1000;
    console.log('measure t=' + (now.p / 44100).toFixed(1) + 's fps=' + ((now.f - last.f) / dt).toFixed(1) +
                ' underruns=' + now.u);
    for (const f of now.slow)
      console.log('  slow frame at ' + (f.at / 44100).toFixed(2) + ' s: ' + f.gap.toFixed(1) + ' ms after the last, ' +
                  f.work.toFixed(1) + ' ms of it our work, ' + f.sent + ' sound frames sent');
    last = now;
    if (now.state !== 'playing') break;
  }
}

// An archive served with 64 bytes flipped: the page checks it against the
// hash its name carries, fetches it once more, does not store it and says
// it is damaged with "Try again"; once the right bytes are served, a reload
// and the button both play.
async function damagedVisit(page, url, server) {
  const files = JSON.parse(fs.readFileSync(path.join(site, 'pyx-files.json'))).data;
  const scenes = files.find((d) => d.group === 'scenes').file;
  const stored = () => page.evaluate(async (f) => !!(await (await caches.open('pyx')).match(f)), scenes);
  const damaged = async () => {
    const s = await waitState(page, ['download-failed', 'waiting', 'playing', 'failed'], 180000);
    return { state: s, said: await page.evaluate(() => document.getElementById('status').textContent),
             retry: await page.evaluate(() => !document.getElementById('retry').hidden) };
  };
  for (const how of ['a reload', 'the button']) {
    server.flip = scenes;
    server.requests[scenes] = 0;
    await page.evaluate(() => caches.delete('pyx'));
    await page.reload();
    const d = await damaged();
    check(d.state === 'download-failed' && /damaged/.test(d.said) && d.retry,
          'an archive with 64 bytes flipped is said to be damaged, with "Try again": "' + d.said + '"');
    check(server.requests[scenes] === 2 && !(await stored()),
          'it was fetched twice (' + server.requests[scenes] + ') and is not in the cache');
    server.flip = null;
    if (how === 'a reload') await page.reload();
    else await page.click('#retry');
    await startShow(page, false);
    await page.waitForFunction(() => window.pyx.stats.frames > 10, { timeout: 60000, polling: 200 });
    check(await state(page) === 'playing' && await stored(), 'once the right bytes are served, ' + how +
          ' plays the show, and the archive is stored');
  }
  // An entry of the cache whose bytes do not match its name is dropped and
  // fetched afresh.
  await page.evaluate(async (f) => {
    const c = await caches.open('pyx');
    const bytes = new Uint8Array(await (await c.match(f)).arrayBuffer());
    for (let i = 100; i < 164; i++) bytes[i] ^= 0xFF;
    await c.put(f, new Response(bytes));
  }, scenes);
  server.requests[scenes] = 0;
  await page.reload();
  await startShow(page, false);
  await page.waitForFunction(() => window.pyx.stats.frames > 10, { timeout: 60000, polling: 200 });
  const dropped = await page.evaluate(() => window.pyx.stats.dropped);
  check(dropped.includes(scenes) && server.requests[scenes] === 1, 'a damaged entry of the cache is dropped and ' +
        'fetched afresh (' + server.requests[scenes] + ' download), and the show plays');
}

// The page's own SHA-256 (for pages served without the browser's) against
// the browser's, at the lengths where its padding changes.
async function ownHash(page) {
  const bad = await page.evaluate(async () => {
    const out = [];
    for (const n of [0, 1, 55, 56, 63, 64, 65, 119, 120, 1000, 100003]) {
      const b = new Uint8Array(n);
      for (let i = 0; i < n; i++) b[i] = (i * 7 + 3) & 255;
      const want = Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', b)),
                              (v) => v.toString(16).padStart(2, '0')).join('');
      if (window.PYX.files.sha256Here(b) !== want) out.push(n);
    }
    return out;
  });
  check(bad.length === 0, 'the page\'s own SHA-256 equals the browser\'s' + (bad.length ? ' (not at ' + bad + ' bytes)' : ''));
}

// No sound output; damaged and cut downloads.
async function silentVisit(browser, url, server) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 760 });
  page.on('pageerror', (e) => console.log('page error: ' + e.message));
  // A download cut half-way.
  const files = JSON.parse(fs.readFileSync(path.join(site, 'pyx-files.json'))).data.filter((d) => !d.card);
  server.cutOnce = files.sort((a, b) => b.size - a.size)[0].file;
  await page.goto(url);
  const s = await waitState(page, ['download-failed', 'waiting', 'playing'], 180000);
  const said = await page.evaluate(() => document.getElementById('status').textContent);
  check(s === 'download-failed' && /failed/.test(said), 'a download cut half-way is said on the page: "' + said + '"');
  check(await page.evaluate(() => !document.getElementById('retry').hidden), 'the page offers to try again');
  await page.click('#retry');
  const clicked = await startShow(page, false);
  await page.waitForFunction(() => window.pyx.stats.frames > 0, { timeout: 30000, polling: 50 });
  const info = await page.evaluate(() => ({ first: window.pyx.stats.firstFrameTime, click: window.pyx.stats.clickTime,
                                             silent: window.pyx.audio.silent, note: document.getElementById('note').textContent,
                                             state: document.body.dataset.state }));
  const ms = clicked ? info.first - info.click : 0;
  check(info.state === 'playing' && info.silent, 'without a sound output the show plays silently');
  check(!clicked || ms < 2000, 'its first frame ' + (clicked ? ms.toFixed(0) + ' ms after the click' : 'without a click'));
  check(/plays silently/.test(info.note), 'the page says so in one line: "' + info.note + '"');
  const f = await page.evaluate(() => window.pyx.stats.frames);
  await sleep(2000);
  check(await page.evaluate(() => window.pyx.stats.frames) > f + 30, 'the silent show goes on on its own clock');
  // The silent show keeps its own clock through a seek.
  const w = await where(page);
  await page.keyboard.press('l');
  const k = await landed(page, w.instances);
  check(k.step - w.step >= 700 && k.step - w.step < 770, 'L goes 10 s forward in the silent show too (' +
        (k.step - w.step) + ' steps)');
  await ownHash(page);
  await damagedVisit(page, url, server);
  await page.close();
}

// A phone: touch and a small screen.
async function phoneVisit(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  page.on('pageerror', (e) => console.log('page error: ' + e.message));
  await page.goto(url);
  const clicked = await startShow(page, true);
  check(clicked > 0, 'the page asks for a tap to start, and a tap starts it');
  await waitState(page, ['playing'], 60000);
  await page.waitForFunction(() => window.pyx.stats.frames > 10, { timeout: 60000, polling: 200 });
  const scaling = () => page.evaluate(() => {
    const c = document.getElementById('screen'), r = c.getBoundingClientRect(), d = window.devicePixelRatio;
    return { w: r.width * d, h: r.height * d, vw: innerWidth, vh: innerHeight, cw: r.width, ch: r.height };
  });
  const whole = (s) => Math.abs(s.w / 320 - Math.round(s.w / 320)) < 0.01 && Math.abs(s.w / 320 - s.h / 240) < 0.01 &&
                       s.cw <= s.vw + 0.5 && s.ch <= s.vh + 0.5 && s.w >= 320;
  const portrait = await scaling();
  check(whole(portrait), 'portrait: ' + portrait.w.toFixed(0) + ' x ' + portrait.h.toFixed(0) +
        ' device pixels, a whole factor of 320 x 240, inside the screen');
  await page.setViewport({ width: 844, height: 390, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  await sleep(500);
  const landscape = await scaling();
  check(whole(landscape) && landscape.w > portrait.w, 'landscape: ' + landscape.w.toFixed(0) + ' x ' +
        landscape.h.toFixed(0) + ' device pixels, a whole factor, inside the screen');
  // A tap shows the bar, whose controls all fit the phone's width; a tap
  // on the picture hides it; the chapters from its button.
  if (shotPath) await page.screenshot({ path: shotPath.replace(/\.png$/, '-hidden.png') });
  await page.touchscreen.tap(422, 150);
  await sleep(900);
  const fits = () => page.evaluate(() => Array.from(document.querySelectorAll('#controls button, #controls input, #seek'))
    .every((e) => { const r = e.getBoundingClientRect(); return r.width > 0 && r.left >= 0 && r.right <= innerWidth; }));
  const tapped = await bar(page);
  check(tapped.shown && await fits(), 'a tap shows the bar, every control inside the screen');
  if (shotPath) await page.screenshot({ path: shotPath });
  await page.touchscreen.tap(422, 120);
  await sleep(900);
  check(!(await bar(page)).shown, 'a tap on the picture hides it');
  await page.touchscreen.tap(422, 150);
  await sleep(900);
  await page.tap('#open-chapters');
  await sleep(500);
  check(await page.evaluate(() => !document.getElementById('chapters').hidden), 'its chapters button opens the list');
  await page.touchscreen.tap(100, 195);
  await sleep(900);
  check(await page.evaluate(() => document.getElementById('chapters').hidden), 'a tap beside it closes it');
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
  await page.waitForFunction(() => getComputedStyle(document.getElementById('controls')).visibility === 'hidden',
                             { timeout: 10000, polling: 100 });
  await page.touchscreen.tap(195, 300);
  await sleep(900);
  check((await bar(page)).shown && await fits(), 'upright, the bar fits the screen too');
  // Touching the seek bar shows the part there; letting go seeks there.
  const r = await page.$eval('#seek', (e) => { const b = e.getBoundingClientRect(); return { x: b.left, y: b.top, w: b.width, h: b.height }; });
  const before = (await where(page)).instances;
  await page.touchscreen.touchStart(Math.round(r.x + r.w / 2), r.y + r.h / 2);
  await sleep(200);
  const tip = await page.evaluate(() => ({ hidden: document.getElementById('seek-tip').hidden,
                                           text: document.getElementById('seek-tip').textContent }));
  await page.touchscreen.touchEnd();
  const l = await landed(page, before);
  const length = await page.evaluate(() => window.pyxManifest.length);
  check(!tip.hidden && tip.text.length > 4 && Math.abs(l.step / 70 - length / 2) < length / r.w + 0.02,
        'touching the seek bar shows "' + tip.text + '" and seeks there (step ' + l.step + ')');
  await page.touchscreen.tap(195, 300);
  await sleep(900);
  await page.touchscreen.tap(195, 300);
  await sleep(120);
  await page.touchscreen.tap(195, 300);
  await sleep(900);
  const fs = await page.evaluate(() => ({ asked: Number(document.body.dataset.fullscreenAsked || 0),
                                          list: !document.getElementById('chapters').hidden }));
  check(fs.asked === 1 && !fs.list, 'a double tap asks for full screen (and opens no list)');
  await page.close();
}

async function main() {
  const server = await serve();
  server.noWorklet = noSound && browserName === 'chromium';
  server.noStore = noSound;
  const url = 'http://127.0.0.1:' + server.address().port + prefix;
  const browser = await launch();
  try {
    if (phone) await phoneVisit(browser, url, server);
    else if (noSound) await silentVisit(browser, url, server);
    else await mainVisit(browser, url, server);
  } finally {
    await browser.close();
    server.close();
  }
}

main().then(() => {
  console.log(passed + ' passed, ' + failed + ' failed');
  process.exit(failed ? 1 : 0);
}, (err) => {
  console.log('FAIL ' + (err && err.stack || err));
  console.log(passed + ' passed, ' + (failed + 1) + ' failed');
  process.exit(1);
});
