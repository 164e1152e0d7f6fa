// test-page.cjs: the show in headless Chromium. Serves SITE on 127.0.0.1,
// opens the page with sound allowed, and checks that the show starts, that
// the canvas changes and is not black, that the worklet plays sound without
// running dry, and that Escape held ends the show with the page saying so.
// Usage: node test-page.cjs SITE [SCREENSHOT.png] [--measure SECONDS]
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');

const site = path.resolve(process.argv[2] || '.');
const shotPath = process.argv[3] && !process.argv[3].startsWith('--') ? process.argv[3] : null;
const measureAt = process.argv.indexOf('--measure');
const measureSeconds = measureAt > 0 ? Number(process.argv[measureAt + 1]) : 0;
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.data': 'application/octet-stream' };

let failed = 0, passed = 0;
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (ok) passed++; else failed++;
}

function serve() {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(site, name);
    if (!file.startsWith(site) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end('not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function main() {
  const server = await serve();
  const url = 'http://127.0.0.1:' + server.address().port + '/index.html';
  const browser = await puppeteer.launch({
    executablePath: process.env.PYX_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio=false',
           '--window-size=1000,760'],
  });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1000, height: 760 });
    page.on('pageerror', (e) => console.log('page error: ' + e.message));
    page.on('error', (e) => console.log('page crashed: ' + e.message));
    if (process.env.PYX_TEST_CONSOLE) page.on('console', (m) => console.log('console: ' + m.text()));
    await page.goto(url);
    await page.waitForFunction(() => ['playing', 'failed', 'ended'].includes(document.body.dataset.state),
                               { timeout: 120000 });
    check(await page.evaluate(() => document.body.dataset.state) === 'playing', 'the show starts');
    await page.waitForFunction(() => Module.pyxStats.frames > 30, { timeout: 60000 });

    // Two looks at the canvas a second apart.
    const look = () => page.evaluate(() => {
      const c = document.getElementById('screen');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let lit = 0, sum = 0;
      for (let i = 0; i < d.length; i += 4) {
        if (d[i] + d[i + 1] + d[i + 2] > 24) lit++;
        sum = (sum * 31 + d[i] + 7 * d[i + 1] + 13 * d[i + 2]) >>> 0;
      }
      return { lit, sum, w: c.width, h: c.height, shown: c.style.display };
    });
    // Looks at the canvas over a few seconds (the show opens on a picture
    // that holds still for a while, then moves).
    const looks = [];
    for (let i = 0; i < 8; i++) {
      await sleep(1000);
      looks.push(await look());
    }
    const a = looks[0];
    check(a.w === 320 && a.h === 240 && a.shown === 'block', 'the canvas is 320 x 240 and shown');
    check(new Set(looks.map((l) => l.sum)).size > 1, 'the canvas changes from frame to frame');
    const lit = Math.max(...looks.map((l) => l.lit));
    check(lit > 320 * 240 / 50, 'the picture is not black (' + lit + ' lit pixels)');

    const sound0 = await page.evaluate(() => ({ played: Module.pyxAudio.played(),
                                                 underruns: Module.pyxAudio.underruns,
                                                 lastAt: Module.pyxAudio.lastUnderrunAt,
                                                 firstFrameAt: Module.pyxStats.firstFrameAt,
                                                 rate: Module.pyxAudio.context.sampleRate }));
    let level = 0;
    for (let i = 0; i < 20 && level <= 1e-3; i++) {
      await sleep(100);
      level = Math.max(level, await page.evaluate(() => Module.pyxAudio.level()));
    }
    if (shotPath) await page.screenshot({ path: shotPath });
    await sleep(2000);

    // Optional: frames per second and sound, second by second, for a while.
    if (measureSeconds > 0) {
      let last = await page.evaluate(() => ({ f: Module.pyxStats.frames, p: Module.pyxAudio.played(),
                                               u: Module.pyxAudio.underruns, t: performance.now() }));
      for (let s = 0; s < measureSeconds; s++) {
        await sleep(1000);
        const now = await page.evaluate(() => ({ f: Module.pyxStats.frames, p: Module.pyxAudio.played(),
                                                  u: Module.pyxAudio.underruns, t: performance.now(),
                                                  state: document.body.dataset.state,
                                                  slow: Module.pyxStats.slowFrames.splice(0) }));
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

    const sound1 = await page.evaluate(() => ({ played: Module.pyxAudio.played(),
                                                 underruns: Module.pyxAudio.underruns }));
    check(sound0.rate === 44100, 'the sound runs at 44100 Hz');
    check(sound1.played > sound0.played + 44100, 'the worklet plays (' + sound1.played + ' frames)');
    check(level > 1e-3, 'the sound is above silence (level ' + level.toFixed(4) + ')');
    console.log('before the checked seconds: ' + sound0.underruns + ' underruns' +
                (sound0.underruns ? ', the last ' + (sound0.lastAt / 44100).toFixed(2) + ' s into the sound' : '') +
                '; the first frame ' + (sound0.firstFrameAt / 44100).toFixed(2) + ' s into it');
    check(sound1.underruns === sound0.underruns, 'no underruns while the show plays (' +
          (sound1.underruns - sound0.underruns) + ')');

    // Escape held: every remaining part ends at once, then the program.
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
    check(end.state === 'ended' && end.status === 'The show is over.', 'Escape held ends the show: "' +
          end.status + '"');
    check(end.text.includes('The holly credits'), 'the page shows the credits the program prints');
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
