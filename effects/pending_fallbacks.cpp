// pending_fallbacks.cpp: stand-ins for services whose subsystem is not in the
// tree yet (see demo/pending.h). Each stops the program through the fatal
// path naming what is missing; a group disappears as soon as its header
// exists.
#include "demo/pending.h"
#include "engine/fatal.h"

// The name must be a string literal, because it is joined to the message at compile time, e.g.
// "addSaturate is not built yet\n".
#define PYX_MISSING(name) pyx_fatalError(name " is not built yet\n")

#ifdef PYX_PENDING_POST_EFFECTS
// Each group is compiled only when its PYX_PENDING_ macro is defined. Every function in it ignores
// its arguments and goes straight to the fatal path, so the program stops at the first call, not
// at link time.
void pyx_startFadeToWhite(int) { PYX_MISSING("pyx_startFadeToWhite"); }
void pyx_startFadeFromWhite(int) { PYX_MISSING("pyx_startFadeFromWhite"); }
void pyx_startFadeFromBlack(int) { PYX_MISSING("pyx_startFadeFromBlack"); }
void pyx_startFadeToBlack(int) { PYX_MISSING("pyx_startFadeToBlack"); }
void pyx_applyFades() { PYX_MISSING("pyx_applyFades"); }
void pyx_darken(Pixel15*, int, int) { PYX_MISSING("pyx_darken"); }
void pyx_lighten(Pixel15*, int, int) { PYX_MISSING("pyx_lighten"); }
void addSaturate(Pixel15*, const Pixel15*, int) { PYX_MISSING("addSaturate"); }
void pyx_addBlitRect(Pixel15*, const Pixel15*, int, int, int, int, int, int, int, int, int, int)
{
    PYX_MISSING("pyx_addBlitRect");
}
void pyx_addNoise(int, int) { PYX_MISSING("pyx_addNoise"); }
#endif

#ifdef PYX_PENDING_PACKED
// These back fx::loadPicture and fx::loadPixels8, so under this group any part's init stops at its
// first picture load.
void pyx_loadPackedRaw_15bpp(Pixel15**, const char*, int) { PYX_MISSING("pyx_loadPackedRaw_15bpp"); }
void pyx_loadPackedRaw_8bpp(unsigned char**, unsigned char**, const char*, int)
{
    PYX_MISSING("pyx_loadPackedRaw_8bpp");
}
#endif

#ifdef PYX_PENDING_OVERLAY
void pyx_drawOverlay() { PYX_MISSING("pyx_drawOverlay"); }
#endif

#ifdef PYX_PENDING_SCENE_LOAD
// Covers loading and freeing the scene record. fx::releaseScene reaches pyx_freeScene only when
// the record already holds an object, mesh or camera.
void pyx_setSceneFiles(const char*, const char*) { PYX_MISSING("pyx_setSceneFiles"); }
void pyx_loadScene(SceneState&, const char*) { PYX_MISSING("pyx_loadScene"); }
void pyx_freeScene(SceneState&) { PYX_MISSING("pyx_freeScene"); }
void pyx_animateLensFlares(int) { PYX_MISSING("pyx_animateLensFlares"); }
#endif

#ifdef PYX_PENDING_RENDER
void pyx_renderScene() { PYX_MISSING("pyx_renderScene"); }
#endif

#ifdef PYX_PENDING_IMAGE_FX
// The tables are defined here so that code naming them links. The pointers are null and the arrays
// are zero-filled with static storage, and nothing in this group fills them.
std::int32_t* polarTable = nullptr;
std::int32_t* twirlOffsets = nullptr;
std::int32_t angleWrap[1440];
std::int32_t twirlAmount[1024];
void Twirl(Pixel15*, const Pixel15*, const std::int32_t*, const std::int32_t*, const std::int32_t*,
           const std::int32_t*, int)
{
    PYX_MISSING("Twirl");
}
void AverageRuns(const Pixel15*, const Pixel15*, Pixel15*, int) { PYX_MISSING("AverageRuns"); }
#endif

#ifdef PYX_PENDING_EFFECT_PARTS
// This group stubs the inits, runs and frees named in parts.h, but none of the tick functions or
// extern variables that header declares.
void initIntro() { PYX_MISSING("initIntro"); }
void runIntro() { PYX_MISSING("runIntro"); }
void initParticles() { PYX_MISSING("initParticles"); }
void runParticles() { PYX_MISSING("runParticles"); }
void freeParticles() { PYX_MISSING("freeParticles"); }
void initLogos() { PYX_MISSING("initLogos"); }
void runLogos() { PYX_MISSING("runLogos"); }
void initLapin() { PYX_MISSING("initLapin"); }
void runLapin() { PYX_MISSING("runLapin"); }
void initTete() { PYX_MISSING("initTete"); }
void runTete() { PYX_MISSING("runTete"); }
void initSphere() { PYX_MISSING("initSphere"); }
void runSphere() { PYX_MISSING("runSphere"); }
void initTunnel() { PYX_MISSING("initTunnel"); }
void runTunnel() { PYX_MISSING("runTunnel"); }
void initIntroPart4() { PYX_MISSING("initIntroPart4"); }
void runIntroPart4() { PYX_MISSING("runIntroPart4"); }
void freeIntroPart4() { PYX_MISSING("freeIntroPart4"); }
#endif
