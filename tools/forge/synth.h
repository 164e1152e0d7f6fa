// synth.h: the instruments of the show's modules, synthesised in code.
//
// Every sample is generated at kSynthRate frames a second and tuned so that the
// note C-4 plays it at that rate; tonal samples hold a pitch of 128 frames a
// cycle there (about C-4), so every instrument is in tune with the others.
#pragma once
#include "formats/xm_writer.h"

#include <cstdint>

namespace forge {

constexpr int kSynthRate = 8363 * 4;   // C-4 with relative note +24

// Deterministic white noise in -1..1.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return float(int32_t(state_)) / 2147483648.0f;
    }
private:
    uint32_t state_;
};

xm::Instrument makeKick();
xm::Instrument makeSnare();
xm::Instrument makeClosedHat();
xm::Instrument makeOpenHat();
xm::Instrument makeCrash();
xm::Instrument makeClap();
xm::Instrument makeBass(float brightness);          // plucked, filtered saw; brightness 0..1
xm::Instrument makePad(float brightness, uint32_t seed);   // detuned saw ensemble, slow attack
xm::Instrument makeLead(float brightness);          // pulse-like lead with delayed vibrato
xm::Instrument makePluck(float fmRatio, float decaySeconds);   // FM pluck or bell, unlooped
xm::Instrument makeRiser();                          // noise sweep, 3 s
xm::Instrument makeSubBoom();                        // long low impact for closing hits

}  // namespace forge
