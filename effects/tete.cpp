// tete.cpp: the displacement heads: a moving texture warped by the sum of
// displacement maps sliding in Lissajous paths, darkened, a 3D scene over it
// with echoes from a shaken projection centre, and a jittering picture.
#include <cmath>

#include "effects/part_common.h"
#include "effects/parts.h"
#include "engine/trig.h"

int waveAngles[8] = {};
int teteScroll = 0;
int teteMode = 0;
SceneState teteScene;

namespace {
constexpr int kMapSide = 512;
constexpr float kWireLens = 500.0f;

std::uint32_t* teteTable1 = nullptr;
std::uint32_t* teteTable2 = nullptr;
std::uint32_t* teteTable3 = nullptr;
Pixel15* bizarMap = nullptr;        // 256 x 256
Pixel15* designPicture = nullptr;   // 320 x 200

std::uint32_t* buildTable(const unsigned char* x, const unsigned char* y, const char* message)
{
    auto* t = static_cast<std::uint32_t*>(fx::allocateOrDie(kMapSide * kMapSide * 4, message));
    for (int i = 0; i < kMapSide * kMapSide; ++i)
        t[i] = (static_cast<std::uint32_t>(y[i]) << 8) | x[i];
    return t;
}

int wave(float amplitude, int angle, bool cosine, float centre)
{
    const float a = fx::radians(static_cast<float>(angle));
    return static_cast<int>(amplitude * (cosine ? trig::cos(a) : trig::sin(a)) + centre);
}

bool meshVisible(const Mesh& mesh)
{
    if (!S->precaLoaded)
        return true;
    return S->precaBuffer[mesh.object][E.currentFrame] == 1;
}

// The wire pass's projection with a fixed lens; a depth of 0 of either sign
// counts as 1.
void projectWithFixedLens()
{
    for (int m = 0; m < S->nbrmesh; ++m) {
        Mesh& mesh = S->mesh[m];
        if (!meshVisible(mesh))
            continue;
        for (int k = 0; k < mesh.nbrvertex; ++k) {
            Vertex& v = mesh.vertex[k];
            const float z = v.camZ == 0.0f ? 1.0f : v.camZ;
            v.screenX = E.centerX + kWireLens * v.camX / z;
            v.screenY = E.centerY + kWireLens * v.camY / z;
        }
    }
    for (int l = 0; l < S->nbromni; ++l) {
        OmniLight& light = S->omniLight[l];
        // A light at depth 0 is never drawn (the render list keeps only
        // lights in front of the eye); dividing by 1.0 instead keeps its
        // screen position a finite number.
        const float z = light.camZ == 0.0f ? 1.0f : light.camZ;
        light.screenX = E.centerX + kWireLens * light.camX / z;
        light.screenY = E.centerY + kWireLens * light.camY / z;
    }
}

struct KeptView {
    int centerX, centerY, frame;
};
KeptView keepView()
{
    return KeptView{static_cast<int>(E.centerX), static_cast<int>(E.centerY), E.currentFrame};
}
void restoreView(const KeptView& k)
{
    E.centerX = static_cast<float>(k.centerX);
    E.centerY = static_cast<float>(k.centerY);
    E.currentFrame = k.frame;
}
}

void initTete()
{
    fx::releaseScene(teteScene);
    fx::release(teteTable1, teteTable2, teteTable3, bizarMap, designPicture);
    fx::loadPartScene(teteScene, "scenes\\cquche\\cquche.3ds", "scenes\\cquche\\cquche.tex", "NONE");
    unsigned char* x1 = fx::loadPixels8("datas\\bizarx1.gpk", 262144);
    unsigned char* y1 = fx::loadPixels8("datas\\bizary1.gpk", 262144);
    unsigned char* x2 = fx::loadPixels8("datas\\bizarx2.gpk", 262144);
    unsigned char* y2 = fx::loadPixels8("datas\\bizary2.gpk", 262144);
    unsigned char* x4 = fx::loadPixels8("datas\\x4.gpk", 262144);
    unsigned char* y4 = fx::loadPixels8("datas\\y4.gpk", 262144);
    teteTable1 = buildTable(x1, y1, "malloc failure - tete_table1\n");
    teteTable2 = buildTable(x2, y2, "malloc failure - tete_table2\n");
    teteTable3 = buildTable(x4, y4, "malloc failure - tete_table3\n");
    for (unsigned char* p : {x1, y1, x2, y2, x4, y4})
        std::free(p);
    bizarMap = fx::loadPicture("datas\\bizarmap.gpk", 131072);
    designPicture = fx::loadPicture("datas\\design.gpk", 128000);
}

void teteTick()
{
    static const int steps[8] = {1, 2, 2, 1, 2, 1, 2, 1};
    for (int k = 0; k < 8; ++k)
        waveAngles[k] += steps[k];
    ++teteScroll;
}

namespace {
// The displacement picture: four (three in the second mode) table reads per
// pixel summed into the map.
void drawHeads(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    Pixel15* frame = E.frameBuffer;
    // The tables' rows run along the screen's x, their columns along y;
    // the packed positions add with carry from column into row.
    const std::uint32_t scroll = static_cast<std::uint32_t>(teteScroll);
    for (int x = 0; x < 320; ++x) {
        if (teteMode == 0) {
            const std::uint32_t* r1 = teteTable1 + (y1 + x) * kMapSide + x1;
            const std::uint32_t* r2 = teteTable2 + (y2 + x) * kMapSide + x2;
            const std::uint32_t* r3 = teteTable2 + (y3 + x) * kMapSide + x3;
            const std::uint32_t* r4 = teteTable1 + (y4 + x) * kMapSide + x4;
            for (int y = 0; y < 240; ++y)
                frame[y * 320 + x] = bizarMap[(r1[y] + r2[y] + r3[y] + r4[y] + scroll) & 0xFFFFu];
        } else {
            const std::uint32_t* r1 = teteTable3 + (y1 + x) * kMapSide + x1;
            const std::uint32_t* r2 = teteTable3 + (y2 + x) * kMapSide + x2;
            const std::uint32_t* r3 = teteTable3 + (y3 + x) * kMapSide + x3;
            for (int y = 0; y < 240; ++y)
                frame[y * 320 + x] = bizarMap[(r1[y] + r2[y] + r3[y] + scroll) & 0xFFFFu];
        }
    }
}
}

void runTete()
{
    Pixel15* frame = E.frameBuffer;
    E.currentFrame = E.timerFrame = 0;
    S = &teteScene;
    E.tickHook = teteTick;
    const int* a = waveAngles;
    while (!fx::escape() && E.musicPosition < 4) {
        const int x1 = wave(70, a[0], false, 156), y1 = wave(40, a[1], true, 96);
        const int x2 = wave(60, a[2], false, 156), y2 = wave(50, a[3], true, 96);
        const int x3 = wave(70, a[4], false, 156), y3 = wave(10, a[5], true, 96);
        const int x4 = wave(90, a[6], false, 156), y4 = wave(40, a[7], true, 96);
        if (E.musicPosition == 3)
            teteMode = 1;
        // A frame passed over sets the same state and draws the same random
        // numbers as one drawn.
        const bool draw = pyx_drawing();
        if (draw) {
            pyx_clearFrame();
            drawHeads(x1, y1, x2, y2, x3, y3, x4, y4);
        }

        pyx_pollMusic();
        E.currentFrame = fx::wrapStep(E.timerFrame);
        const int darkness = 16 + fx::randMod(8);
        if (draw) {
            pyx_darken(frame, fx::kFramePixels, darkness);
            pyx_renderScene();
            fx::overlayIfHeld();
        }
        E.renderOverride = 0;

        if (E.musicRow % 3 == 0 || E.musicRow % 5 == 0) {
            const KeptView kept = keepView();
            E.centerX += static_cast<float>(fx::randMod(32) - 16);
            E.centerY += static_cast<float>(fx::randMod(32) - 16);
            // The faces come from the render list the first render built
            // and sorted; only the projection moves.
            if (draw) {
                pyx_transformObjects();
                pyx_transformCamera();
                pyx_project();
                pyx_drawRenderList();
            }
            restoreView(kept);
            E.renderOverride = 0;
        }
        if (fx::held(KEY_Q) && draw) {
            const KeptView kept = keepView();
            E.overrideType = 0;
            E.renderOverride = 1;
            pyx_transformObjects();
            pyx_transformCamera();
            projectWithFixedLens();
            pyx_drawRenderList();
            restoreView(kept);
            E.renderOverride = 0;
        }
        for (int k = 0; k < 2; ++k) {
            const int column = fx::randMod(4);
            const int row = 10 + fx::randMod(16);
            if (draw)
                addSaturate(frame + row * 320 + column, designPicture, 64000);
        }
        if (draw)
            pyx_applyFades();
        pyx_waitRetrace();
        pyx_present();
    }
}
