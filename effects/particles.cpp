// particles.cpp: two wide pictures slide past each other, then twenty rings
// of a thousand particles spin up in 3D as additive 2 x 2 dots, every frame
// blended three quarters into the previous one for trails. The part draws
// into two buffers of its own that stand in for the frame buffer.
#include <algorithm>
#include <cmath>
#include <vector>

#include "effects/part_common.h"
#include "effects/parts.h"
#include "engine/trig.h"

int ringScroll = 0;
int ringFadeStarted = 0;
float ringTime = 0.0f;
float ringZoomX = 0.0f;
float ringZoomY = 0.0f;
float ringMix = 0.0f;
Pixel15 ringColorA[20];
Pixel15 ringColorB[20];
float* particles = nullptr;

namespace {
constexpr int kRings = 20;
constexpr int kPerRing = 1000;
constexpr float kSpin = 0.03f;
constexpr float kDistance = 15.0f;
constexpr float kContrast = 1.0f;
constexpr float kMiddle = 16.0f;

Pixel15* particleBack = nullptr;   // 640 x 240
Pixel15* particleFront = nullptr;  // 640 x 240
Pixel15* particleFrames[2] = {};
int currentFrameBuffer = 0;

int clamp31(int v) { return v < 0 ? 0 : (v > 31 ? 31 : v); }
Pixel15 rgb(int r, int g, int b) { return static_cast<Pixel15>((clamp31(r) << 10) | (clamp31(g) << 5) | clamp31(b)); }

// One pixel of addSaturate: per-channel sum stopped at 31.
inline Pixel15 addPixel(Pixel15 d, Pixel15 s)
{
    int r = ((d >> 10) & 31) + ((s >> 10) & 31);
    int g = ((d >> 5) & 31) + ((s >> 5) & 31);
    int b = (d & 31) + (s & 31);
    return static_cast<Pixel15>(((r > 31 ? 31 : r) << 10) | ((g > 31 ? 31 : g) << 5) | (b > 31 ? 31 : b));
}

void buildRings()
{
    for (int r = 0; r < kRings; ++r) {
        int n = fx::randMod(5);
        ringColorA[r] = rgb(6 * n + 19 - r, 3 * n + 19 - r, 38 - 2 * r);
        n = fx::randMod(5);
        ringColorB[r] = rgb(7 * n + 19 - r, 4 * n + 19 - r, 19 - r);
        float* p = particles + r * kPerRing * 3;
        for (int k = 0; k < kPerRing; ++k) {
            const int q = fx::randMod(255);
            const float a = static_cast<float>(k) * 6.2831852f * 0.001f;
            const float added = static_cast<float>(q * (r + 1)) * 0.5f / 256.0f;
            const float s = static_cast<float>(r + 2) + added;
            p[3 * k] = s * trig::cos(a);
            p[3 * k + 1] = s * trig::sin(a);
            const int q2 = fx::randMod(255);
            const float f = static_cast<float>(q2) / 128.0f - 1.0f;
            p[3 * k + 2] = static_cast<float>(399 - r * r) * f * 0.01f;
        }
    }
}

// current = a quarter of itself plus three quarters of previous, per 5-bit
// channel with the low bits dropped before each shift, two pixels a word.
void blendTrails(Pixel15* current, const Pixel15* previous)
{
    for (int i = 0; i < fx::kFramePixels; i += 2) {
        std::uint32_t c, p;
        std::memcpy(&c, current + i, 4);
        std::memcpy(&p, previous + i, 4);
        const std::uint32_t half = (p & 0x7BDE7BDEu) >> 1;
        const std::uint32_t o = ((c & 0x739C739Cu) >> 2) + half + ((half & 0x7BDE7BDEu) >> 1);
        std::memcpy(current + i, &o, 4);
    }
}
}

void initParticles()
{
    freeParticles();
    particleBack = fx::loadPicture("datas\\ptclback.gpk", 307200);
    particleFront = fx::loadPicture("datas\\im182.gpk", 307200);
    particles = static_cast<float*>(fx::allocateOrDie(kRings * kPerRing * 3 * sizeof(float),
                                                      "malloc failure - particles\n"));
    for (Pixel15*& f : particleFrames)
        f = static_cast<Pixel15*>(std::calloc(fx::kFramePixels, sizeof(Pixel15)));
    if (!particleFrames[0] || !particleFrames[1])
        pyx_fatalError("malloc failure - particleFrames\n");
    ringZoomX = 0.0f;
    ringZoomY = 2.0f;
    buildRings();
    ringTime = 10.0f;
}

void particlesTick()
{
    ringScroll = ringScroll + 1 < 319 ? ringScroll + 1 : 319;
    if (ringScroll == 319) {
        ringTime += 0.005f;
        if (ringZoomX < 128.0f)
            ringZoomX += 1.5f;
        if (ringZoomX >= 120.0f && ringZoomY < 0.95f * ringZoomX)
            ringZoomY += 1.0f;
    }
}

void plotRing(const float* particle, const float* m, Pixel15 colour)
{
    // The current buffer is the frame buffer while the part runs.
    Pixel15* frame = E.frameBuffer;
    for (int k = 0; k < kPerRing; ++k, particle += 3) {
        const float x = particle[0], y = particle[1], z = particle[2];
        const float xp = m[0] * x + m[1] * y + m[2] * z + m[3];
        const float yp = m[4] * x + m[5] * y + m[6] * z + m[7];
        const float zp = m[8] * x + m[9] * y + m[10] * z + m[11];
        if (std::signbit(zp))
            continue;
        const float inv = 1.0f / zp;
        const float fx = 160.0f + inv * xp * ringZoomX;
        const float fy = 120.0f - inv * yp * ringZoomY;
        // A particle at the eye (z' of 0) projects to infinity: not drawn.
        if (!(std::fabs(fx) < 1e9f) || !(std::fabs(fy) < 1e9f))
            continue;
        const unsigned sx = static_cast<unsigned>(std::lrint(fx));
        const unsigned sy = static_cast<unsigned>(std::lrint(fy));
        if (sx > 318u || sy > 238u)
            continue;
        Pixel15* p = frame + sy * 320 + sx;
        p[0] = addPixel(p[0], colour);
        p[1] = addPixel(p[1], colour);
        p[320] = addPixel(p[320], colour);
        p[321] = addPixel(p[321], colour);
    }
}

void drawRings()
{
    float mix = ringMix < 0.0f ? 0.0f : (ringMix > 1.0f ? 1.0f : ringMix);
    ringMix = mix;
    const float t = ringTime;
    const float cT = trig::cos(t), sT = trig::sin(t);
    for (int r = 0; r < kRings; ++r) {
        const float b = static_cast<float>(19 - r) * t * kSpin;
        const float cb = trig::cos(b), sb = trig::sin(b);
        const float cs = trig::cos(b + t), ss = trig::sin(b + t);
        const float m[12] = {cs * cT - sb * sT * ss,  ss * cb, sb * cT * ss + sT * cs, 0.0f,
                             -sb * sT * cs - ss * cT, cb * cs, sb * cT * cs - ss * sT, 0.0f,
                             -cb * sT,                -sb,     cb * cT,                kDistance};
        auto channel = [&](int shift) {
            const float a = static_cast<float>((ringColorA[r] >> shift) & 31);
            const float bb = static_cast<float>((ringColorB[r] >> shift) & 31);
            float v = ((1.0f - mix) * a + mix * bb - kMiddle) * kContrast + kMiddle;
            v = v < 0.0f ? 0.0f : (v > 31.0f ? 31.0f : v);
            return static_cast<int>(v);
        };
        const Pixel15 colour = static_cast<Pixel15>((channel(10) << 10) | (channel(5) << 5) | channel(0));
        plotRing(particles + r * kPerRing * 3, m, colour);
    }
}

namespace {
// What one frame of the part draws from, beyond its pictures and the frame
// before it.
struct RingFrame {
    int scroll;
    float time, zoomX, zoomY, mix;
    FadeChannel fades[4];
};

RingFrame thisFrame()
{
    RingFrame f{ringScroll, ringTime, ringZoomX, ringZoomY, ringMix, {}};
    std::copy(fadeChannel, fadeChannel + 4, f.fades);
    return f;
}

// Puts back what frame f drew from (the scroll is read from f itself).
void useFrame(const RingFrame& f)
{
    ringTime = f.time;
    ringZoomX = f.zoomX;
    ringZoomY = f.zoomY;
    ringMix = f.mix;
    std::copy(f.fades, f.fades + 4, fadeChannel);
}

// One frame into the current buffer, blended into the other, the buffers
// swapped and the fades applied to the frame shown.
void drawRingFrame(const RingFrame& f)
{
    Pixel15* current = particleFrames[currentFrameBuffer];
    E.frameBuffer = current;
    for (int y = 0; y < 240; ++y) {
        fx::copyPicture(current + y * 320, particleBack + y * 640 + f.scroll, 320);
        addSaturate(current + y * 320, particleFront + y * 640 + 320 - f.scroll, 320);
    }
    if (f.scroll > 318)
        drawRings();
    blendTrails(current, particleFrames[1 - currentFrameBuffer]);
    currentFrameBuffer = 1 - currentFrameBuffer;
    E.frameBuffer = particleFrames[currentFrameBuffer];
    pyx_applyFades();
}

// Every frame is blended into the one before it, so a show started inside
// the part needs all of them: frames passed over are kept as what they draw
// from, and drawn, in order, before the first frame drawn. A show started
// later never draws them.
std::vector<RingFrame> passedOver;

void drawPassedOver()
{
    if (passedOver.empty())
        return;
    const RingFrame now = thisFrame();
    // The buffers have been swapped once for each frame passed over.
    if (passedOver.size() % 2 == 1)
        currentFrameBuffer = 1 - currentFrameBuffer;
    for (const RingFrame& f : passedOver) {
        useFrame(f);
        drawRingFrame(f);
    }
    useFrame(now);
    E.frameBuffer = particleFrames[currentFrameBuffer];
    passedOver.clear();
}
}

void runParticles()
{
    Pixel15* kept = E.frameBuffer;
    E.frameBuffer = particleFrames[currentFrameBuffer];
    E.tickHook = particlesTick;
    passedOver.clear();
    while (!fx::escape()) {
        pyx_pollMusic();
        ringMix = 2.2f * trig::sin(3.0f * ringTime);
        if (ringMix > 1.0f)
            ringMix = 1.0f;
        if (pyx_drawing()) {
            drawPassedOver();
            drawRingFrame(thisFrame());
            fx::overlayIfHeld();
        } else {
            passedOver.push_back(thisFrame());
            currentFrameBuffer = 1 - currentFrameBuffer;
            E.frameBuffer = particleFrames[currentFrameBuffer];
        }
        pyx_present();
        if (E.musicRow > 100 && ringFadeStarted == 0) {
            pyx_startFadeToWhite(4);
            ringFadeStarted = 1;
        }
        if (ringFadeStarted == 1 && fadeChannel[FADE_TO_WHITE].active == 0)
            break;
    }
    passedOver.clear();
    passedOver.shrink_to_fit();
    E.frameBuffer = kept;
}

void freeParticles()
{
    std::free(particles);
    std::free(particleFrames[0]);
    std::free(particleFrames[1]);
    std::free(particleBack);
    std::free(particleFront);
    particles = nullptr;
    particleFrames[0] = particleFrames[1] = nullptr;
    particleBack = particleFront = nullptr;
}
