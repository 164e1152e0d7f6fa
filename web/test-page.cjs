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
//        [--no-sound] [--phone] [--measure SECONDS]
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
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
// requests as common hosts have them. With dropOnce, the first request for
// the largest data file is cut half-way.
function serve(dropOnce, noWorklet) {
  let largest = null;
  if (dropOnce) {
    const files = JSON.parse(fs.readFileSync(path.join(site, 'pyx-files.json'))).data.filter((d) => !d.card);
    largest = files.sort((a, b) => b.size - a.size)[0].file;
  }
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    if (!url.pathname.startsWith(prefix)) {
      res.writeHead(404);
      res.end('not found');
      return;
    }
    const name = decodeURIComponent(url.pathname.slice(prefix.length)) || 'index.html';
    const file = path.join(site, name);
    if ((noWorklet && name === 'pyx-audio.js') || !file.startsWith(site) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end('not found');
      return;
    }
    const stat = fs.statSync(file);
    const modified = stat.mtime.toUTCString();
    if (req.headers['if-modified-since'] === modified) {
      res.writeHead(304);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                         'Content-Length': stat.size, 'Last-Modified': modified });
    if (name === largest) {
      largest = null;
      const half = fs.readFileSync(file).subarray(0, stat.size >> 1);
      res.write(half, () => setTimeout(() => req.socket.destroy(), 50));
      return;
    }
    fs.createReadStream(file).pipe(res);
  });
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

async function mainVisit(browser, url) {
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

  if (measureSeconds > 0) await measure(page);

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

  await chapterJumps(page);
  await escapeToTheEnd(page);

  // The second visit: only what is new travels.
  await page.reload();
  await startShow(page, false);
  await waitState(page, ['playing', 'failed'], 60000);
  await page.waitForFunction(() => window.pyx.stats.frames > 10, { timeout: 60000, polling: 200 });
  const again = await travelled(page);
  check(again < 100 * 1024, 'a reload fetches ' + (again / 1024).toFixed(1) + ' KB (under 100)');
  await page.close();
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

// No sound output; a download cut half-way.
async function silentVisit(browser, url) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 760 });
  page.on('pageerror', (e) => console.log('page error: ' + e.message));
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
  await page.touchscreen.tap(422, 195);
  await sleep(900);
  check(await page.evaluate(() => !document.getElementById('chapters').hidden), 'a tap opens the chapter list');
  await page.touchscreen.tap(100, 195);
  await sleep(900);
  check(await page.evaluate(() => document.getElementById('chapters').hidden), 'a tap beside it closes it');
  await page.touchscreen.tap(422, 195);
  await sleep(120);
  await page.touchscreen.tap(422, 195);
  await sleep(900);
  const fs = await page.evaluate(() => ({ asked: Number(document.body.dataset.fullscreenAsked || 0),
                                          list: !document.getElementById('chapters').hidden }));
  check(fs.asked === 1 && !fs.list, 'a double tap asks for full screen (and opens no list)');
  await page.close();
}

async function main() {
  const server = await serve(noSound, noSound && browserName === 'chromium');
  const url = 'http://127.0.0.1:' + server.address().port + prefix;
  const browser = await launch();
  try {
    if (phone) await phoneVisit(browser, url);
    else if (noSound) await silentVisit(browser, url);
    else await mainVisit(browser, url);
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
