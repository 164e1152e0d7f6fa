// scntools.cpp: scene loading and release, the frame-rate key and the
// lens-flare blocks of the texture script with their animation.
#include "scene/scntools.h"

#include <cstdlib>
#include <cstring>

#include "engine/fatal.h"
#include "engine/files.h"
#include "engine/options.h"
#include "engine/state.h"
#include "resources/texture.h"
#include "scene/load3ds.h"
#include "scene/scene.h"
#include "scene/track.h"

void pyx_setSceneFiles(const char* sceneName, const char* textureScript)
{
    // Both names go into the engine state E. pyx_loadScene then opens E.textureScript by name and
    // is given the scene name, so the names must be set before it runs.
    pyx_copyField(E.sceneName, sceneName);
    pyx_copyField(E.textureScript, textureScript);
}

int pyx_getFrameRate(const char* name)
{
    FILE* f = pyx_fopen(name, "rt");
    if (!f)
        pyx_fatalErrorf("fopen failure - unable to open %s in pyx_getFrameRate in scntools.c\n", name);
    // ScopedFile closes f when the function returns, so the file is closed on both the success
    // path and the fallback path.
    const ScopedFile closer(f);
    pyx_searchString(f, "FRAME_RATE");
    int rate = 1;
    // Any scan failure after the key, such as a word or the end of the file, gives the default 1.
    // A scanned 0 or a negative number is returned as it is, and pyx_loadScene raises it to 1.
    if (std::fscanf(f, "%d", &rate) != 1)
        rate = 1;
    return rate;
}

void pyx_loadScene(SceneState& scene, const char* name)
{
    // The counters start at zero, so the sum added to E.memCount at the end covers only this load.
    scene.memTrack = 0;
    scene.memMesh = 0;
    // S is set before the 3DS loader and the script readers run, because they all read and fill
    // the current scene through S.
    S = &scene;
    // A rate below 1 would leave the scene without steps: 1 stands in.
    E.frameRate = pyx_getFrameRate(E.textureScript);
    if (E.frameRate < 1)
        E.frameRate = 1;
    pyx_load3ds(name, E.frameRate);
    if (S->nbrcamera == 0)
        pyx_fatalError("Aucune camera n'a ete trouvee dans cette scene.\n");

    // The list holds one entry per face and one per light. Example: 1000 faces and 2 lights give
    // 1002 entries. With neither, room for one entry is still allocated, so malloc is never asked
    // for zero bytes.
    const std::size_t entries = static_cast<std::size_t>(S->nbrface) + static_cast<std::size_t>(S->nbromni);
    const std::size_t bytes = (entries ? entries : 1) * sizeof(RenderEntry);
    S->bsortBuffer1 = static_cast<RenderEntry*>(std::malloc(bytes));
    S->bsortBuffer2 = static_cast<RenderEntry*>(std::malloc(bytes));
    if (!S->bsortBuffer1)
        pyx_fatalError("malloc failure - S.bsortBuffer1\n");
    if (!S->bsortBuffer2)
        pyx_fatalError("malloc failure - S.bsortBuffer2\n");

    // Every vertex starts with the same light and fog value: 255 on render device 1, and 128 on
    // any other device.
    const float colour = E.renderDevice == 1 ? 255.0f : 128.0f;
    for (int m = 0; m < S->nbrmesh; ++m)
        for (int v = 0; v < S->mesh[m].nbrvertex; ++v) {
            Vertex& vx = S->mesh[m].vertex[v];
            vx.lightR = vx.lightG = vx.lightB = vx.fog = colour;
        }

    // The texture script is read before the lens flares. The flare reader checks its lens-map
    // indices against S->nbrmaterial.
    pyx_readTextureScript();
    pyx_readAndModifyLensFlares();

    // An empty name names no file either.
    if (E.sectorTrack[0] != '\0' && std::strcmp(E.sectorTrack, "NONE") != 0) {
        // The expected track size is 8 header bytes plus one 4-byte flag per object and step.
        // Example: 40 objects over 500 steps give 8 + 80000 = 80008 bytes. It is computed in 64
        // bits, so a size beyond the int range is caught here instead of wrapping.
        long long size = static_cast<long long>(S->nbrframe) * S->nbrobj * 4 + 8;
        if (size > 0x7FFFFFFF)
            pyx_fatalError("malloc failure - temp in pyx_loadTrack\n");
        pyx_loadTrack(E.sectorTrack, static_cast<int>(size));
    } else {
        // With no track, the loader only clears precaLoaded, and pyx_objectVisible then reports
        // every object as visible.
        pyx_loadTrack(nullptr, 0);
    }

    E.wireIntensity = 3;
    E.wireOffset = 0.2f;
    // memCount grows by the bytes the load counted, and pyx_freeScene takes the same amount off
    // again.
    E.memCount += static_cast<int>(S->memTrack + S->memMesh);
}

// This stays null until the device layer sets it; pyx_freeScene skips the call while it is null.
void (*pyx_fxFreeSceneTextures)(const SceneState* scene) = nullptr;

void pyx_freeScene(SceneState& scene)
{
    // Device 1 textures are given back first, while the scene's arrays still exist.
    if (E.renderDevice == 1 && pyx_fxFreeSceneTextures)
        pyx_fxFreeSceneTextures(&scene);
    E.memCount -= static_cast<int>(scene.memTrack + scene.memMesh);
    // Each loop also tests its outer pointer, so an array that was never allocated is not walked,
    // whatever the count says.
    for (int i = 0; i < scene.nbrobj && scene.object; ++i) {
        Object& o = scene.object[i];
        std::free(o.trackKey);
        std::free(o.rotKey);
        std::free(o.framePos);
        std::free(o.frameRot);
    }
    std::free(scene.object);
    std::free(scene.bsortBuffer1);
    std::free(scene.bsortBuffer2);
    for (int i = 0; i < scene.nbrmesh && scene.mesh; ++i) {
        std::free(scene.mesh[i].vertex);
        std::free(scene.mesh[i].face);
    }
    std::free(scene.mesh);
    for (int i = 0; i < scene.nbromni && scene.omniLight; ++i)
        std::free(scene.omniLight[i].frame);
    std::free(scene.omniLight);
    for (int i = 0; i < scene.nbrcamera && scene.camera; ++i) {
        Camera& c = scene.camera[i];
        std::free(c.rollKey);
        std::free(c.fovKey);
        std::free(c.frameRoll);
        std::free(c.frameFov);
    }
    std::free(scene.camera);
    std::free(scene.target);
    // Per slot, only indexed slots free a fog table. The texel data is not freed slot by slot
    // here; the two rawTextData blocks are freed whole below.
    for (int i = 0; i < scene.nbrmaterial && scene.rawtext; ++i)
        if (scene.rawtext[i].indexed)
            std::free(scene.rawtext[i].fogTable);
    std::free(scene.rawtext);
    std::free(scene.material);
    std::free(scene.rawTextDataStart);
    std::free(scene.rawTextData8Start);
    // The table rows exist only after a track load has set precaLoaded to 1.
    if (scene.precaLoaded == 1 && scene.precaBuffer) {
        for (int i = 0; i < scene.nbrobj; ++i)
            std::free(scene.precaBuffer[i]);
        std::free(scene.precaBuffer);
    }
    // The counts stay; the arrays are gone.
    scene.object = nullptr;
    scene.mesh = nullptr;
    scene.omniLight = nullptr;
    scene.camera = nullptr;
    scene.target = nullptr;
    scene.material = nullptr;
    scene.rawtext = nullptr;
    scene.rawTextDataStart = nullptr;
    scene.rawTextData8Start = nullptr;
    scene.bsortBuffer1 = scene.bsortBuffer2 = nullptr;
    scene.precaBuffer = nullptr;
    // With precaLoaded at 0, pyx_objectVisible reports every object as visible, so no freed table
    // is read.
    scene.precaLoaded = 0;
}

// ---- lens flares -------------------------------------------------------------

void pyx_lensTools_searchString(FILE* f, const char* key)
{
    // pyx_skipToKey returns the key it could not find, or null when it found it. Any miss is
    // fatal, and the error names both the script and the missing key.
    if (const char* missing = pyx_skipToKey(f, key))
        pyx_fatalErrorf("String ERROR in pyx_lensTools_searchString!\n%s\nImpossible de trouver la chaine --> %s\n",
                        E.textureScript, missing);
}

namespace {
// A missing word reads as 0, and atoi also gives 0 for text that is not a number.
int readInt(FILE* f)
{
    char word[80];
    return pyx_readWord(f, word, sizeof word) ? std::atoi(word) : 0;
}
// As for readInt: a missing word, or text that is not a number, gives 0.0.
float readReal(FILE* f)
{
    char word[80];
    return pyx_readWord(f, word, sizeof word) ? std::strtof(word, nullptr) : 0.0f;
}
}  // namespace

void pyx_readAndModifyLensFlares()
{
    FILE* f = pyx_fopen(E.textureScript, "rt");
    if (!f)
        pyx_fatalErrorf("fopen failure - unable to open file : %s\n", E.textureScript);
    const ScopedFile closer(f);
    char word[80];
    // The first pass counts every FILE word in the script. Lens-map values are taken relative to
    // the texture slots that follow those files.
    int files = 0;
    while (pyx_readWord(f, word, sizeof word))
        if (std::strcmp(word, "FILE") == 0)
            ++files;
    // After the rewind, keys are searched forward from the start. Each light of S, in index order,
    // takes the next OMNI_LIGHT block.
    std::rewind(f);
    for (int i = 0; i < S->nbromni; ++i) {
        OmniLight& l = S->omniLight[i];
        pyx_lensTools_searchString(f, "OMNI_LIGHT");
        pyx_lensTools_searchString(f, "FUNCTION");
        // Any word other than NOT_USED, or no word at all, marks the light as used.
        if (!pyx_readWord(f, word, sizeof word))
            word[0] = '\0';
        l.used = std::strcmp(word, "NOT_USED") == 0 ? 0 : 1;
        pyx_lensTools_searchString(f, "RADIUS1");
        l.radius1 = readReal(f);
        pyx_lensTools_searchString(f, "RADIUS2");
        l.radius2 = readReal(f);
        pyx_lensTools_searchString(f, "SCALE_X");
        l.scaleX = readReal(f);
        pyx_lensTools_searchString(f, "SCALE_Y");
        l.scaleY = readReal(f);
        pyx_lensTools_searchString(f, "NBR_FRAME");
        int n = readInt(f);
        // The animation steps through the list by a remainder of SPEED: both
        // must be at least 1.
        if (n < 1)
            pyx_fatalErrorf("NBR_FRAME %d de la lumiere %d dans %s : au moins 1 attendu\n", n, i, E.textureScript);
        // n values need at least 2n - 1 more bytes. With fewer, the reads
        // below would run into the end of the file and the search for SPEED
        // fail there: it fails now, before a list of n entries is allocated
        // and filled.
        const long here = std::ftell(f);
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, here, SEEK_SET);
        // Example: 9 bytes left give (9 + 1) / 2 = 5, so 5 values fit and n = 6 is refused.
        if (n > (size - here + 1) / 2) {
            std::fseek(f, 0, SEEK_END);
            pyx_lensTools_searchString(f, "SPEED");
        }
        // Any earlier list is released before the new list of n entries replaces it.
        std::free(l.frame);
        l.frame = static_cast<int*>(std::malloc(sizeof(int) * static_cast<std::size_t>(n)));
        if (!l.frame)
            pyx_fatalError("malloc failure - S.omniLight[i].frame in pyx_readAndModifyLensFlares\n");
        l.nbrFrame = n;
        pyx_lensTools_searchString(f, "LENS_MAP");
        for (int k = 0; k < n; ++k) {
            int v = readInt(f);
            // Each entry must name a loaded texture slot.
            if (v < 0 || files + v >= S->nbrmaterial)
                pyx_fatalError("Attention index lensMap trop grand compare au nombre de texture r\x82"
                               "ellement charge\n");
            // Example: with 3 FILE entries and v = 2, the entry is pyx_textureIndexBase + 5, and
            // the check above required 5 < S->nbrmaterial.
            l.frame[k] = pyx_textureIndexBase + files + v;
        }
        pyx_lensTools_searchString(f, "SPEED");
        l.speed = readInt(f);
        if (l.speed < 1)
            pyx_fatalErrorf("SPEED %d de la lumiere %d dans %s : au moins 1 attendu\n", l.speed, i, E.textureScript);
        // Each animation starts from the first entry of its list.
        l.curFrame = 0;
    }
}

void pyx_animateLensFlares(int counter)
{
    for (int i = 0; i < S->nbromni; ++i) {
        OmniLight& l = S->omniLight[i];
        // Lights without a list or a valid speed are skipped, so the remainder below never divides
        // by zero and the index never reads an empty list.
        if (l.speed < 1 || l.nbrFrame < 1 || !l.frame)
            continue;
        // A light advances once every speed ticks and wraps to entry 0 after its last entry.
        // Example: with speed 3 and 2 entries, ticks 0, 3 and 6 show entries 0, 1 and 0.
        if (counter % l.speed == 0) {
            l.lensMap = l.frame[l.curFrame];
            if (++l.curFrame == l.nbrFrame)
                l.curFrame = 0;
        }
    }
}
