// pyx-audio.js: the sound worklet. It plays the 16-bit stereo pieces the
// engine sends, in order, and reports how many frames it has played and how
// often it ran dry while it had been playing (an underrun). Paused, it plays
// silence and keeps its queue and its count where they are. The viewer's
// volume and mute scale what it outputs, and nothing else: the frames are
// played and counted as before, so the show's clock goes on while muted.
// It also sums the squares of what it took from the queue and of what it
// output, so that a test can see the volume act on the samples played.
class PyxPlayer extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.offset = 0;      // frames of queue[0] already played
    this.played = 0;
    this.underruns = 0;
    this.lastUnderrunAt = -1; // frames played when the queue last ran dry
    this.started = false; // a first piece has come
    this.quanta = 0;
    this.paused = false;
    this.gain = 1;        // what the output is now multiplied by
    this.target = 1;      // the gain asked for (volume, or 0 muted)
    this.energyIn = 0;    // sums of squares since the last report
    this.energyOut = 0;
    this.port.onmessage = (e) => {
      if (e.data && e.data.pause !== undefined) {
        this.paused = e.data.pause;
      } else if (e.data && e.data.gain !== undefined) {
        this.target = Math.max(0, Math.min(1, Number(e.data.gain) || 0));
      } else if (e.data === 'stop') {
        this.paused = false;
        this.queue = [];
        this.offset = 0;
        this.started = false;
      } else if (e.data && e.data.flush !== undefined) {
        // What was sent and not played is dropped and counts as played; the
        // piece that replaces it comes in the same message, so the queue is
        // never seen empty in between.
        this.queue = [e.data.samples];
        this.offset = 0;
        this.played = Math.max(this.played, e.data.flush);
        this.started = true;
      } else {
        this.queue.push(e.data);
        this.started = true;
      }
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0], right = outputs[0][1];
    const frames = left.length;
    if (this.paused) {
      left.fill(0);
      right.fill(0);
      return true;
    }
    // A change of volume glides over one quantum, so that it does not click.
    const from = this.gain, step = (this.target - from) / frames;
    let i = 0;
    while (i < frames && this.queue.length) {
      const piece = this.queue[0];
      const n = Math.min(frames - i, piece.length / 2 - this.offset);
      for (let k = 0; k < n; k++) {
        const s = (this.offset + k) * 2;
        const g = from + step * (i + k);
        const l = piece[s] / 32768, r = piece[s + 1] / 32768;
        this.energyIn += l * l + r * r;
        left[i + k] = l * g;
        right[i + k] = r * g;
        this.energyOut += left[i + k] * left[i + k] + right[i + k] * right[i + k];
      }
      i += n;
      this.offset += n;
      this.played += n;
      if (this.offset * 2 >= piece.length) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    this.gain = this.target;
    if (i < frames) {
      left.fill(0, i);
      right.fill(0, i);
      if (this.started) {
        this.underruns++;
        this.lastUnderrunAt = this.played;
      }
    }
    if (++this.quanta % 2 === 0 || i < frames) {
      this.port.postMessage({ played: this.played, underruns: this.underruns, lastUnderrunAt: this.lastUnderrunAt,
                              energyIn: this.energyIn, energyOut: this.energyOut });
      this.energyIn = this.energyOut = 0;
    }
    return true;
  }
}

registerProcessor('pyx-player', PyxPlayer);
