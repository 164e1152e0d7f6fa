// tunnel.cpp: a camera flown along a recorded path through a textured
// cylinder lit by four moving lights, drawn with the grid texture mapper,
// with precomputed noise, a doll picture added twice and, from position 22,
// a 3D scene over it.
#include <cmath>
#include <vector>

#include "effects/part_common.h"
#include "effects/parts.h"
#include "engine/trig.h"

int tunnelCounter = 0;
int tunnelSceneOn = 0;
int tunnelFadeStage = 0;
int tunnelPathCount = 0;
int tunnelLightCount = 0;
Grid tunnelGrid;
SceneState tunnelScene;

namespace {
constexpr int kNoiseFrames = 5;
constexpr int kLightFloats = 12;  // four lights, x y z each
constexpr float kLightReach = 65536.0f;  // 256 units squared
constexpr std::int32_t kMaxLevel = 48128;  // 188.0 in 8.8

Pixel15* noiseFrames = nullptr;
unsigned char* tunnelTextures = nullptr;  // four 256 x 256 textures
Pixel15* tunnelClut = nullptr;
float* tunnelPath = nullptr;
float* tunnelLights = nullptr;
Pixel15* dollPicture = nullptr;  // 320 x 200

// The grey noise picture of one pyx_addNoise: drawn onto a black frame (the
// noise target), kept, and the frame put back as it was.
void captureNoise(Pixel15* slot, int rowDivisor, int columnDivisor)
{
    Pixel15* frame = E.frameBuffer;
    std::vector<Pixel15> kept(frame, frame + fx::kFramePixels);
    std::memset(frame, 0, fx::kFramePixels * sizeof(Pixel15));
    pyx_addNoise(rowDivisor, columnDivisor);
    fx::copyPicture(slot, frame, fx::kFramePixels);
    fx::copyPicture(frame, kept.data(), fx::kFramePixels);
}

// A light of the record in ray space.
void lightAt(const float* record, int n, float l[3])
{
    l[0] = record[3 * n];
    l[1] = record[3 * n + 2];
    l[2] = -record[3 * n + 1];
}
}

void initTunnel()
{
    fx::releaseScene(tunnelScene);
    fx::release(noiseFrames, tunnelTextures, tunnelClut, tunnelPath, tunnelLights, dollPicture);
    fx::loadPartScene(tunnelScene, "scenes\\env\\light4b.3ds", "scenes\\env\\light4b.tex", "NONE");
    noiseFrames = static_cast<Pixel15*>(fx::allocateOrDie(768000, "malloc failure - noiseBuffer\n"));
    std::memset(noiseFrames, 0, 768000);
    tunnelTextures = fx::readRawFile("datas\\total.raw", 262144);
    for (int k = 0; k < kNoiseFrames; ++k) {
        const int column = 2 + fx::randMod(5);
        const int row = 3 + fx::randMod(3);
        captureNoise(noiseFrames + k * fx::kFramePixels, row, column);
    }
    tunnelClut = static_cast<Pixel15*>(fx::allocateOrDie(131072, "malloc failure - clut tunnel\n"));
    readClut(tunnelClut, "datas\\TUNNCLUT.DAT");
    readCameraPath(&tunnelPath, &tunnelPathCount, "datas\\tunnel.mvt");
    readCountedRecords(&tunnelLights, &tunnelLightCount, "datas\\tunnel.lgt", kLightFloats);
    dollPicture = fx::loadPicture("datas\\poupee.gpk", 128000);
}

void tunnelTick()
{
    ++tunnelCounter;
    if (E.musicPosition == 22 && tunnelSceneOn == 0) {
        tunnelCounter = 0;
        tunnelSceneOn = 1;
    }
    if (E.musicPosition == 20 && tunnelFadeStage == 0) {
        pyx_startFadeFromBlack(4);
        tunnelFadeStage = 1;
    }
    if (E.musicPosition == 21 && tunnelFadeStage == 1) {
        pyx_startFadeFromBlack(4);
        tunnelFadeStage = 2;
    }
}

GridPoint tunnelGridPoint(const float eye[3], const double* d, const float light[4][3], float glow)
{
    const double e0 = eye[0], e1 = eye[1], e2 = eye[2];
    const double qa = d[0] * d[0] + d[1] * d[1];
    const double qb = e0 * d[0] + e1 * d[1];
    const double qc = e0 * e0 + e1 * e1 - 255.0 * 255.0;
    const double disc = (2.0 * qb) * (2.0 * qb) - 4.0 * qa * qc;
    // A ray along the axis never meets the wall, and from outside the
    // cylinder a ray can miss it: both show the far end of the tunnel,
    // texel (0, 0) at level 0, with no light.
    if (!(qa > 0.0) || !(disc >= 0.0))
        return GridPoint{0, 0, 0};
    const double t = (-2.0 * qb - std::sqrt(disc)) / (2.0 * qa);
    const double p0 = e0 + t * d[0], p1 = e1 + t * d[1], p2 = e2 + t * d[2];
    GridPoint g;
    g.u = pyx_truncToInt(std::fabs(p2) * 0.25 * 256.0);
    g.v = pyx_truncToInt(std::fabs(trig::atan2(p1, p0)) * 256.0 * 256.0 / 3.14159265359);
    const std::int64_t w = (128 - static_cast<std::int64_t>(pyx_truncToInt(std::fabs(p2 - e2) * 0.08))) * 256;
    std::int32_t level = w < 0 ? 0 : static_cast<std::int32_t>(w);
    const float pf[3] = {static_cast<float>(p0), static_cast<float>(p1), static_cast<float>(p2)};
    for (int n = 0; n < 4; ++n) {
        const float dx = light[n][0] - pf[0], dy = light[n][1] - pf[1], dz = light[n][2] - pf[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (d2 < kLightReach)
            level = static_cast<std::int32_t>(static_cast<float>(level) + (kLightReach - d2) * 0.5f);
    }
    if (e2 - p2 < 2048.0)
        level = static_cast<std::int32_t>(static_cast<float>(level) + glow);
    g.w = level > kMaxLevel ? kMaxLevel : level;
    return g;
}

void drawTunnel()
{
    // Camera and light records are read within both files: a step past the
    // end of the shorter one holds its last record.
    const int records = tunnelPathCount < tunnelLightCount ? tunnelPathCount : tunnelLightCount;
    int k = E.currentFrame / 2;
    k = k < 0 ? 0 : (k >= records ? records - 1 : k);
    const float* camera = tunnelPath + k * kPathRecordFloats;
    const float* lights = tunnelLights + k * kLightFloats;
    float e[3];
    pyx_pathEye(camera, e);
    float light[4][3];
    for (int n = 0; n < 4; ++n)
        lightAt(lights, n, light[n]);

    float glow = 0.0f;
    for (const auto& l : light) {
        const float dx = l[0] - e[0], dy = l[1] - e[1], dz = l[2] - e[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (d2 < kLightReach) {
            const float g = (kLightReach - d2) * 0.5f;
            glow = g > glow ? g : glow;
        }
    }

    const CameraRays rays = castCameraRays(camera);
    walkCameraRays(rays, [&](int i, int j, const double* d) { tunnelGrid.at(i, j) = tunnelGridPoint(e, d, light, glow); });
    const int texture = ((E.tickCount / 20) % 4 + 4) % 4;
    drawGrid(tunnelGrid, tunnelTextures + texture * 65536, tunnelClut);
}

void runTunnel()
{
    Pixel15* frame = E.frameBuffer;
    E.timerFrame = E.currentFrame = 0;
    S = &tunnelScene;
    E.wireIntensity = 0;
    E.fogDistance = 512000.0f;
    E.tickHook = tunnelTick;
    pyx_startFadeFromBlack(4);
    while (!fx::escape() && E.musicPosition < 26) {
        // A frame passed over sets the step the next one reads and draws the
        // same random numbers as one drawn.
        const bool draw = pyx_drawing();
        if (draw)
            drawTunnel();
        pyx_pollMusic();
        E.currentFrame = fx::wrapStep(tunnelCounter);
        if (tunnelSceneOn && draw)
            pyx_renderScene();
        if (draw)
            fx::overlayIfHeld();
        if (fx::randMod(3) == 0 && draw)
            addSaturate(frame, noiseFrames + ((E.tickCount % 4 + 4) % 4) * fx::kFramePixels, fx::kFramePixels);
        const int jitter = fx::randMod(4);
        if (draw) {
            pyx_addBlitRect(frame, dollPicture, 320, 240, 320, 200, 158, 70, 0, 27, 162, 170);
            pyx_addBlitRect(frame, dollPicture, 320, 240, 320, 200, 158 - jitter, 70, 0, 27, 162, 170);
            pyx_applyFades();
        }
        pyx_waitRetrace();
        pyx_present();
    }
    E.centerY = 120.0f;
    E.centerX = 160.0f;
}
