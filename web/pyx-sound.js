// pyx-sound.js: the sound. Owns the AudioContext, the worklet that plays
// what the engine sends (pyx-audio.js) and an analyser after it that the
// tests read; what the engine's sound layer calls (ready, played, send,
// flush, pause, stop); the silent show where the sound cannot start; and the
// viewer's volume and mute, which the worklet applies to what it outputs
// and which are kept in the browser's storage for the next visit.
'use strict';
(function (PYX) {
  const stats = PYX.stats;

  // The volume (0 to 1) and mute of the last visit.
  const stored = (key, fallback) => {
    try { const v = localStorage.getItem(key); return v === null ? fallback : v; } catch (err) { return fallback; }
  };
  const store = (key, value) => { try { localStorage.setItem(key, String(value)); } catch (err) { /* private mode */ } };
  const initialVolume = Number(stored('pyx.volume', '1'));

  const listeners = [];

  const sound = {
    context: null, node: null, analyser: null, playedFrames: 0, underruns: 0, lastUnderrunAt: -1, silent: false,
    volume: initialVolume >= 0 && initialVolume <= 1 ? initialVolume : 1,
    muted: stored('pyx.muted', '0') === '1',
    // Sums of squares of what the worklet took from its queue and of what
    // it output, since it started.
    energyIn: 0, energyOut: 0,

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
          this.energyIn += e.data.energyIn;
          this.energyOut += e.data.energyOut;
        };
        this.sendGain();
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

    // What the engine's sound layer calls.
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

    // The viewer's volume and mute.
    setVolume(v) {
      this.volume = Math.max(0, Math.min(1, v));
      if (this.volume > 0) this.muted = false;
      this.changed();
    },
    setMuted(m) { this.muted = !!m; this.changed(); },
    gain() { return this.muted ? 0 : this.volume; },
    sendGain() { if (this.node) this.node.port.postMessage({ gain: this.gain() }); },
    changed() {
      store('pyx.volume', this.volume);
      store('pyx.muted', this.muted ? 1 : 0);
      this.sendGain();
      for (const f of listeners) f();
    },
    onChange(f) { listeners.push(f); },

    // The level of what reaches the output now (the analyser's last 2048 samples).
    level() {
      if (!this.analyser) return 0;
      const a = new Float32Array(this.analyser.fftSize);
      this.analyser.getFloatTimeDomainData(a);
      let sum = 0;
      for (const v of a) sum += v * v;
      return Math.sqrt(sum / a.length);
    },
  };

  PYX.sound = sound;
})(window.PYX);
