// sector.cpp: the sector mode: each step of the scene drawn as object numbers
// into a 160 x 100 window, the numbers seen noted per step, the table written
// to "PRECA.TRK".
#include "scene/sector.h"

#include <cstdio>
#include <cstdlib>

#include "display/display.h"
#include "display/overlay.h"
#include "display/post_effects.h"
#include "engine/fatal.h"
#include "engine/files.h"
#include "engine/keyboard.h"
#include "engine/state.h"
#include "raster/raster.h"
#include "scene/render_list.h"
#include "scene/scene.h"
#include "scene/scntools.h"
#include "scene/transform.h"

namespace {

// This is the scene the sector mode loads and frees for itself.
SceneState sectorScene;
// Visibility flags, indexed [object][step], are kept after the run for pyx_sectorTable.
// tableObjects counts the rows that are allocated.
std::uint32_t** table = nullptr;
int tableObjects = 0;

void freeTable()
{
    if (!table)
        return;
    for (int o = 0; o < tableObjects; ++o)
        std::free(table[o]);
    std::free(table);
    table = nullptr;
    tableObjects = 0;
}

// calloc starts every flag at 0, meaning not seen. A count of 0 still allocates one slot. When a
// row fails, only the rows already made are freed before the fatal stop.
void allocateTable(int objects, int frames)
{
    freeTable();
    table = static_cast<std::uint32_t**>(std::calloc(objects > 0 ? objects : 1, sizeof(std::uint32_t*)));
    if (!table)
        pyx_fatalError("malloc failure - precaBuffer\n");
    for (int o = 0; o < objects; ++o) {
        table[o] = static_cast<std::uint32_t*>(std::calloc(frames > 0 ? frames : 1, sizeof(std::uint32_t)));
        if (!table[o]) {
            tableObjects = o;
            freeTable();
            pyx_fatalError("malloc failure - precaBuffer\n");
        }
    }
    tableObjects = objects;
}

// v is written as four bytes, least significant first, which is the order pyx_loadTrack's reader
// decodes.
void putWord(FILE* f, std::uint32_t v)
{
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

}  // namespace

std::uint32_t** pyx_sectorTable() { return table; }

void pyx_sectorDrawFace(Face* face)
{
    // The face is filled flat with its object's index as the colour, so each pixel left in the
    // frame holds the number of the object seen there.
    const int o = S->mesh[face->mesh].object;
    E.flatColor = static_cast<Pixel15>(o);
    const int type = S->material[face->material].renderType;
    if (type == 5 || type == 6 || type == 7 || type == 12 || type == 13) {
        // Additive and masked faces never hide what lies behind them: the
        // object counts as seen whenever the face is in the list.
        table[o][E.currentFrame] = 1;
        return;
    }
    E.clipRoutine = pyx_clipUV;
    E.faceRoutine = pyx_faceUV;
    E.fillRoutine = pyx_fillFlat;
    E.faceRoutine(face);
}

void pyx_sectorDrawList()
{
    E.fogScale = 255.0f / E.fogDistance;
    // The sorted list is walked from its last entry to its first; light entries are skipped and
    // only faces are drawn.
    for (int i = S->nbrrender - 1; i >= 0; --i) {
        RenderTag* tag = S->bsortBuffer1[i].tag;
        if (tag->kind == 0)
            pyx_sectorDrawFace(static_cast<Face*>(tag->owner));
    }
}

void pyx_sectorOverlay()
{
    char text[64];
    pyx_drawText(0, 15, "PYX Engine --- Mode sectorisation");
    std::snprintf(text, sizeof text, "frame %d / %d     ", E.currentFrame, S->nbrframe);
    pyx_drawText(0, 16, text);
}

void pyx_sectorPlay()
{
    // The scene is held in a local, and E.currentScene is set to it before every step.
    SceneState* scene = S;
    E.timerFrame = 0;
    E.currentFrame = 0;
    pyx_updateCenter();
    allocateTable(scene->nbrobj, scene->nbrframe);
    // The background value 0xFFFF fails the p < nbrobj test for any scene of up to 65535 objects,
    // so cleared pixels mark nothing.
    E.clearColor = 0xFFFF;
    std::printf("--- PrecaBuffer allocated ---\n");

    // The view becomes 160 x 100, and pyx_updateCenter runs again so the centre follows the new
    // bounds.
    E.viewXMin = 0;
    E.viewXMax = 160;
    E.viewYMin = 0;
    E.viewYMax = 100;
    pyx_updateCenter();

    // ESC ends the run early. The table is still written afterwards, with the steps that were not
    // played left at 0.
    while (!keyState[KEY_ESC] && E.currentFrame < scene->nbrframe) {
        pyx_clearFrame();
        E.currentScene = scene;
        pyx_transformObjects();
        pyx_transformCamera();
        pyx_project();
        pyx_buildRenderList();
        pyx_sortRenderList();
        pyx_sectorDrawList();

        const int x0 = static_cast<int>(E.viewXMin), x1 = static_cast<int>(E.viewXMax);
        const int y0 = static_cast<int>(E.viewYMin), y1 = static_cast<int>(E.viewYMax);
        // Every pixel of the view is read back, and its value is the index of the object whose
        // face was drawn there.
        for (int x = x0; x < x1; ++x)
            for (int y = y0; y < y1; ++y) {
                const Pixel15 p = E.frameBuffer[y * E.xres + x];
                if (p < scene->nbrobj)
                    table[p][E.currentFrame] = 1;
            }

        pyx_sectorOverlay();
        pyx_applyFades();
        pyx_present();
        E.currentFrame = E.currentFrame + 1;
    }
    std::printf("--- Animation played ---\n");

    // The file layout is the object count, then the step count, then each object's flags for all
    // its steps. Every value is a 4-byte little-endian word.
    FILE* f = pyx_fopen("PRECA.TRK", "wb");
    if (!f)
        pyx_fatalError("fopen failure - PRECA.TRK\n");
    putWord(f, static_cast<std::uint32_t>(scene->nbrobj));
    putWord(f, static_cast<std::uint32_t>(scene->nbrframe));
    std::printf("nbrobj : %d\n", scene->nbrobj);
    std::printf("nbrframe : %d\n", scene->nbrframe);
    for (int o = 0; o < scene->nbrobj; ++o)
        for (int s = 0; s < scene->nbrframe; ++s)
            putWord(f, table[o][s]);
    // Write errors are collected by ferror and checked once, together with the result of the
    // close.
    const bool ok = std::ferror(f) == 0;
    if (std::fclose(f) != 0 || !ok)
        pyx_fatalError("fwrite failure - PRECA.TRK\n");
    std::fflush(stdout);
}

void pyx_runSectorMode()
{
    // The object numbers are drawn into the software device's back buffer;
    // the 3dfx device has none.
    if (E.renderDevice != 0 || !E.frameBuffer)
        pyx_fatalError("The sector mode runs on the software device only: "
                       "set RENDER_DEVICE SOFT or start with -soft\n");
    pyx_loadScene(sectorScene, E.sceneName);
    std::printf("--- Scene loaded ---\n");
    pyx_sectorPlay();
    pyx_freeScene(sectorScene);
}
