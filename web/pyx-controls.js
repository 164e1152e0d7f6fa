// pyx-controls.js: what the viewer handles. Owns the control bar over the
// foot of the show (play/pause, the seek bar with the parts marked, the
// time and the show's length, mute and volume, the chapter list, full
// screen): when it shows (the mouse moves, a tap, a control with the
// keyboard's focus, the show paused) and when it hides (a few seconds of
// play without any of these), hidden taking nothing of the picture; the
// chapter list; the keys, as video players have them (Space and K pause, J
// and L go 10 s back and forward, M mutes, F is full screen, C the
// chapters), every other key going to the engine as PC scan codes; a tap
// and a double tap on touch screens; and the address (#t=TIME, #part=N).
'use strict';
(function (PYX) {
  const $ = (id) => document.getElementById(id);
  const { engine, sound, screen } = PYX;
  const controls = $('controls'), seekBar = $('seek'), played = $('seek-played'), thumb = $('seek-thumb'),
        marks = $('seek-marks'), tip = $('seek-tip'), playButton = $('play'), muteButton = $('mute'),
        volume = $('volume'), timeNow = $('time-now'), timeLength = $('time-length'), partName = $('part-name'),
        chaptersButton = $('open-chapters'), fullButton = $('fullscreen'), chapterPanel = $('chapters'),
        chapterList = $('chapter-list');
  const hideAfterMs = 3000;
  let chapters = [], length = 1;

  // ---- Where the show is: the address ----
  // "#t=312", "#t=5:12", "#t=1:05:12.5": seconds, or minutes (and hours) and seconds.
  function timeFromAddress() {
    const m = /(?:^#|&)t=([0-9:.]+)/.exec(location.hash);
    if (!m) return null;
    const parts = m[1].split(':');
    if (parts.length > 3 || parts.some((p) => !/^\d+(\.\d*)?$/.test(p))) return null;
    const t = parts.reduce((sum, p) => sum * 60 + Number(p), 0);
    return Number.isFinite(t) ? t : null;
  }
  function partFromAddress() {
    const m = /(?:^#|&)part=(\d+)/.exec(location.hash);
    const n = m ? Number(m[1]) : 0;
    return n >= 1 && n <= 18 ? n : 0;
  }
  window.addEventListener('hashchange', () => {
    const t = timeFromAddress(), n = partFromAddress();
    if (t !== null) engine.seek(t);
    else if (n) goToPart(n);
  });

  const partAt = (t) => {
    let c = chapters[0];
    for (const d of chapters) if (d.start <= t + 1e-6) c = d;
    return c;
  };

  // ---- The bar: shown and hidden ----
  let hideTimer = 0, pointerOnBar = false, dragging = false, shown = false;
  const active = () => ['playing', 'jumping'].includes(PYX.state());
  function show() {
    if (!active()) return;
    if (!shown) {
      shown = true;
      controls.classList.add('shown');
      document.body.classList.add('bar-shown');
      refresh(true);
    }
    clearTimeout(hideTimer);
    hideTimer = setTimeout(hideIfIdle, hideAfterMs);
  }
  function hide() {
    clearTimeout(hideTimer);
    if (!shown) return;
    shown = false;
    controls.classList.remove('shown');
    document.body.classList.remove('bar-shown');
    tip.hidden = true;
    if (controls.contains(document.activeElement)) screen.canvas.focus();
  }
  // Hidden after a few seconds of play, unless the pointer is on it, a
  // control has the keyboard's focus, the list is open or the show paused.
  function hideIfIdle() {
    const f = document.activeElement;
    const keyboardFocus = controls.contains(f) && f.matches(':focus-visible');
    if (pointerOnBar || dragging || keyboardFocus || !chapterPanel.hidden || engine.paused()) {
      hideTimer = setTimeout(hideIfIdle, hideAfterMs);
      return;
    }
    hide();
  }
  PYX.controls = { show, hide, shown: () => shown };

  document.addEventListener('mousemove', (e) => { if (e.movementX || e.movementY) show(); });
  controls.addEventListener('pointerenter', (e) => { if (e.pointerType === 'mouse') pointerOnBar = true; });
  controls.addEventListener('pointerleave', () => { pointerOnBar = false; });
  controls.addEventListener('focusin', show);
  // A control clicked with the mouse gives the focus back to the picture,
  // so that Space goes on pausing the show; one pressed with a key keeps it.
  controls.addEventListener('click', (e) => {
    if (e.detail > 0 && e.target.closest('button')) screen.canvas.focus();
  });
  PYX.on('state', (s) => { if (!['playing', 'jumping'].includes(s)) { hide(); toggleChapters(false); } });

  // Over the foot of the picture, as wide as it is (the window's width
  // where the picture is too narrow for the controls, on a phone upright).
  function place() {
    const r = screen.canvas.getBoundingClientRect();
    if (!r.width) return;
    const wide = r.width >= 480;
    controls.style.left = (wide ? r.left : 0) + 'px';
    controls.style.right = 'auto';
    controls.style.width = (wide ? r.width : window.innerWidth) + 'px';
    controls.style.bottom = Math.max(0, window.innerHeight - r.bottom) + 'px';
  }
  PYX.on('layout', place);
  PYX.on('canvas', place);

  // ---- What the bar says: the time, the part, play or pause ----
  let shownSecond = -1, shownPaused = null, lastRefresh = 0, previewing = null;
  function refresh(now) {
    const t = previewing !== null ? previewing : engine.time();
    const ms = performance.now();
    // A few times a second is enough for the eye, and costs the show nothing.
    if (!now && ms - lastRefresh < 200) return;
    lastRefresh = ms;
    const second = Math.floor(t);
    if (second !== shownSecond) {
      shownSecond = second;
      timeNow.textContent = PYX.clock(t);
      const c = partAt(t);
      partName.textContent = c ? c.part + ' ' + c.name : '';
      seekBar.setAttribute('aria-valuenow', String(second));
      seekBar.setAttribute('aria-valuetext', PYX.clock(t) + ' of ' + PYX.clock(length) +
                           (c ? ', part ' + c.part + ', ' + c.name : ''));
    }
    if (shown) {
      const p = Math.max(0, Math.min(1, t / length));
      played.style.transform = 'scaleX(' + p + ')';
      thumb.style.left = (p * 100) + '%';
    }
    const paused = engine.paused();
    if (paused !== shownPaused) {
      shownPaused = paused;
      playButton.classList.toggle('paused', paused);
      playButton.setAttribute('aria-label', paused ? 'Play' : 'Pause');
      playButton.title = paused ? 'Play (K)' : 'Pause (K)';
      controls.classList.toggle('paused', paused);
      if (paused) show();
    }
  }
  PYX.on('frame', () => refresh(false));
  PYX.on('part', (part) => {
    for (const b of chapterList.querySelectorAll('button'))
      b.classList.toggle('current', Number(b.dataset.part) === part);
  });

  function soundShown() {
    const muted = sound.muted || sound.volume === 0;
    muteButton.classList.toggle('muted', muted);
    muteButton.setAttribute('aria-label', muted ? 'Unmute' : 'Mute');
    muteButton.title = muted ? 'Unmute (M)' : 'Mute (M)';
    volume.value = String(Math.round((sound.muted ? 0 : sound.volume) * 100));
    volume.setAttribute('aria-valuetext', sound.muted ? 'muted' : Math.round(sound.volume * 100) + '%');
    volume.style.setProperty('--level', volume.value + '%');
  }
  sound.onChange(soundShown);

  // ---- The controls ----
  const SPACE = 0x39;
  function togglePause() { engine.tap(SPACE); show(); }
  playButton.addEventListener('click', togglePause);
  muteButton.addEventListener('click', () => {
    if (sound.volume === 0) sound.setVolume(0.5);
    else sound.setMuted(!sound.muted);
  });
  volume.addEventListener('input', () => sound.setVolume(Number(volume.value) / 100));
  fullButton.addEventListener('click', () => screen.toggleFullScreen());
  document.addEventListener('fullscreenchange', () => {
    const full = screen.isFullScreen();
    fullButton.classList.toggle('full', full);
    fullButton.setAttribute('aria-label', full ? 'Exit full screen' : 'Full screen');
    fullButton.title = full ? 'Exit full screen (F)' : 'Full screen (F)';
  });
  function seekBy(seconds) {
    engine.seek((previewing !== null ? previewing : engine.time()) + seconds);
    show();
  }

  // ---- The seek bar: a click or a drag seeks where the pointer is; the
  // pointer on it (or a finger) shows the part and the time there ----
  const timeAtX = (x) => {
    const r = seekBar.getBoundingClientRect();
    return Math.max(0, Math.min(1, (x - r.left) / r.width)) * length;
  };
  function showTip(t, x) {
    const c = partAt(t);
    tip.querySelector('.tip-name').textContent = c ? c.part + ' ' + c.name : '';
    tip.querySelector('.tip-time').textContent = PYX.clock(t);
    const r = seekBar.getBoundingClientRect();
    tip.style.left = Math.max(0, Math.min(r.width, x - r.left)) + 'px';
    tip.hidden = false;
  }
  seekBar.addEventListener('pointerdown', (e) => {
    if (e.button !== 0) return;
    dragging = true;
    seekBar.setPointerCapture(e.pointerId);
    previewing = timeAtX(e.clientX);
    showTip(previewing, e.clientX);
    refresh(true);
    e.preventDefault();
  });
  seekBar.addEventListener('pointermove', (e) => {
    const t = timeAtX(e.clientX);
    if (dragging) { previewing = t; refresh(true); }
    showTip(t, e.clientX);
  });
  const endDrag = (e, commit) => {
    if (!dragging) return;
    dragging = false;
    const t = timeAtX(e.clientX);
    previewing = null;
    if (e.pointerType !== 'mouse') tip.hidden = true;
    if (commit) engine.seek(t);
    refresh(true);
  };
  seekBar.addEventListener('pointerup', (e) => endDrag(e, true));
  seekBar.addEventListener('pointercancel', (e) => endDrag(e, false));
  seekBar.addEventListener('pointerleave', () => { if (!dragging) tip.hidden = true; });
  // Keys on the seek bar: arrows 5 s, Page Up and Down 30 s, Home and End;
  // the seek waits for the keys to stop.
  let keySeekTimer = 0;
  seekBar.addEventListener('keydown', (e) => {
    const steps = { ArrowLeft: -5, ArrowRight: 5, ArrowDown: -5, ArrowUp: 5, PageDown: -30, PageUp: 30 };
    let t = previewing !== null ? previewing : engine.time();
    if (e.key in steps) t += steps[e.key];
    else if (e.key === 'Home') t = 0;
    else if (e.key === 'End') t = length - 1;
    else return;
    e.preventDefault();
    e.stopPropagation();
    previewing = Math.max(0, Math.min(length - 1, t));
    refresh(true);
    clearTimeout(keySeekTimer);
    keySeekTimer = setTimeout(() => { const p = previewing; previewing = null; engine.seek(p); }, 500);
  });

  // ---- Chapters: the list, the button ----
  function buildChapters() {
    chapterList.textContent = '';
    marks.textContent = '';
    for (const c of chapters) {
      const li = document.createElement('li');
      const b = document.createElement('button');
      b.dataset.part = c.part;
      b.innerHTML = '<span class="time"></span><span class="name"></span>';
      b.querySelector('.time').textContent = PYX.clock(c.start);
      b.querySelector('.name').textContent = c.part + '  ' + c.name;
      b.addEventListener('click', (e) => { e.stopPropagation(); goToPart(c.part); });
      li.appendChild(b);
      chapterList.appendChild(li);
      if (c.start > 0) {
        const m = document.createElement('div');
        m.style.left = (100 * c.start / length) + '%';
        marks.appendChild(m);
      }
    }
  }
  function toggleChapters(open) {
    const opening = open === undefined ? chapterPanel.hidden : open;
    if (opening === !chapterPanel.hidden) return;
    chapterPanel.hidden = !opening;
    chaptersButton.setAttribute('aria-expanded', String(opening));
    if (opening) {
      show();
      const current = chapterList.querySelector('button.current') || chapterList.querySelector('button');
      if (current) current.focus();
    } else if (chapterPanel.contains(document.activeElement)) {
      screen.canvas.focus();
    }
  }
  chaptersButton.addEventListener('click', (e) => { e.stopPropagation(); toggleChapters(); });
  chapterPanel.addEventListener('pointerup', (e) => e.stopPropagation());
  function goToPart(part) {
    toggleChapters(false);
    if (location.hash !== '#part=' + part) history.replaceState(null, '', '#part=' + part);
    engine.goToPart(part);
  }

  PYX.on('manifest', (m) => {
    chapters = m.chapters;
    length = m.length || (chapters[chapters.length - 1].start + 60);
    timeLength.textContent = PYX.clock(length);
    seekBar.setAttribute('aria-valuemax', String(Math.floor(length)));
    buildChapters();
    soundShown();
    const t = timeFromAddress();
    engine.startAt(partFromAddress(), t === null ? null : Math.max(0, Math.min(length - 1 / 70, t)));
  });

  // ---- Touch: a tap shows or hides the bar, a double tap is full screen ----
  let lastTouch = 0, tapTimer = 0;
  document.addEventListener('dblclick', (e) => {
    if (performance.now() - lastTouch < 800 || chapterPanel.contains(e.target) || controls.contains(e.target)) return;
    screen.toggleFullScreen();
  });
  $('stage').addEventListener('pointerup', (e) => {
    if (e.pointerType !== 'touch') return;
    const now = performance.now();
    if (tapTimer && now - lastTouch < 350) {
      clearTimeout(tapTimer);
      tapTimer = 0;
      screen.toggleFullScreen();
    } else if (!chapterPanel.hidden) {
      toggleChapters(false);
    } else {
      const wasShown = shown;
      show();
      tapTimer = setTimeout(() => { tapTimer = 0; if (wasShown) hide(); }, 350);
    }
    lastTouch = now;
  });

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

  // The page's own keys, acting as their key goes down.
  const pageKeys = {
    KeyK: togglePause,
    KeyJ: () => seekBy(-10),
    KeyL: () => seekBy(10),
    KeyM: () => { sound.setMuted(!sound.muted); show(); },
    KeyF: () => screen.toggleFullScreen(),
    KeyC: () => toggleChapters(),
  };

  function onKey(e, down) {
    if (e.altKey || e.metaKey || e.ctrlKey || !engine.running() && PYX.state() !== 'jumping') return;
    if (e.code === 'Tab') { if (down) show(); return; }
    // A focused button is pressed by Space and Enter, as it goes down.
    const t = e.target, button = t && t.closest && t.closest('#controls button, #chapters button');
    if (button && ['Space', 'Enter', 'NumpadEnter'].includes(e.code)) {
      e.preventDefault();
      if (down && !e.repeat) button.click();
      return;
    }
    if (pageKeys[e.code]) {
      e.preventDefault();
      if (down && !e.repeat) pageKeys[e.code]();
      return;
    }
    // While the chapter list is open the keys are its own.
    if (!chapterPanel.hidden) {
      if (down && e.code === 'Escape') { e.preventDefault(); toggleChapters(false); }
      return;
    }
    // The volume slider takes its arrows, as sliders do.
    if (t === volume && /^(Arrow|Page|Home|End)/.test(e.code)) return;
    const code = set1[e.code];
    if (!code) return;
    e.preventDefault();
    if (e.repeat) return;
    if (down && e.code === 'Space') show();
    engine.key(code, down);
  }
  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));
})(window.PYX);
