// pending.h: the services of other subsystems that the demo parts call,
// declared here until their own headers are in the tree. Each group switches
// to the real header as soon as it exists; the fallbacks in pending.cpp are
// built only for the groups whose header is still missing.
#pragma once
#include <cstdint>

#include "engine/types.h"

struct SceneState;

// Fades, darken and lighten, saturating add, noise.
#if __has_include("display/post_effects.h")
#include "display/post_effects.h"
#else
#define PYX_PENDING_POST_EFFECTS 1
void pyx_startFadeToWhite(int period);
void pyx_startFadeFromWhite(int period);
void pyx_startFadeFromBlack(int period);
void pyx_startFadeToBlack(int period);
void pyx_applyFades();
void pyx_darken(Pixel15* pixels, int count, int level);
void pyx_lighten(Pixel15* pixels, int count, int level);
void addSaturate(Pixel15* dst, const Pixel15* src, int count);
void pyx_addBlitRect(Pixel15* dst, const Pixel15* src, int dstWidth, int dstHeight, int srcWidth,
                     int srcHeight, int dstX, int dstY, int srcX, int srcY, int width, int height);
void pyx_addNoise(int rowDivisor, int colDivisor);
#endif

// Packed pictures.
#if __has_include("resources/packed.h")
#include "resources/packed.h"
#else
#define PYX_PENDING_PACKED 1
void pyx_loadPackedRaw_15bpp(Pixel15** picture, const char* name, int n);
void pyx_loadPackedRaw_8bpp(unsigned char** palette, unsigned char** picture, const char* name, int n);
#endif

// The diagnostic overlay.
#if __has_include("display/overlay.h")
#include "display/overlay.h"
#else
#define PYX_PENDING_OVERLAY 1
void pyx_drawOverlay();
#endif

// Scene loading and release, light halo animation.
#if __has_include("scene/scntools.h")
#include "scene/scntools.h"
#else
#define PYX_PENDING_SCENE_LOAD 1
#define PYX_PENDING_LENS_FLARES 1
void pyx_setSceneFiles(const char* sceneName, const char* textureScript);
void pyx_loadScene(SceneState& scene, const char* name);
void pyx_freeScene(SceneState& scene);
void pyx_animateLensFlares(int counter);
#endif

// Drawing the current scene at currentFrame.
#if __has_include("scene/transform.h")
#include "scene/transform.h"
#else
#define PYX_PENDING_RENDER 1
void pyx_renderScene();
#endif

// The twist and the half-and-half mix of the image-effect library.
#if __has_include("effects/image_fx.h")
#include "effects/image_fx.h"
#else
#define PYX_PENDING_IMAGE_FX 1
extern std::int32_t* polarTable;
extern std::int32_t* twirlOffsets;
extern std::int32_t angleWrap[1440];
extern std::int32_t twirlAmount[1024];
void Twirl(Pixel15* out, const Pixel15* source, const std::int32_t* polar, const std::int32_t* amounts,
           const std::int32_t* wrap, const std::int32_t* offsets, int count);
void AverageRuns(const Pixel15* first, const Pixel15* second, Pixel15* out, int count);
#endif

// The effect parts of the sequence (intro pictures, particle rings, logo
// cross-fade, rippled plane, displacement heads, sphere, tunnel, intro part 4).
#if __has_include("effects/parts.h")
#include "effects/parts.h"
#else
#define PYX_PENDING_EFFECT_PARTS 1
void initIntro();
void runIntro();
void initParticles();
void runParticles();
void freeParticles();
void initLogos();
void runLogos();
void initLapin();
void runLapin();
void initTete();
void runTete();
void initSphere();
void runSphere();
void initTunnel();
void runTunnel();
void initIntroPart4();
void runIntroPart4();
void freeIntroPart4();
#endif
