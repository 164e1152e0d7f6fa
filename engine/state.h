// state.h: EngineState, the one record of engine-wide settings, counters and
// handles, and the global instance E every subsystem reads and writes.
#pragma once
#include <cstdint>
#include "engine/types.h"

struct SceneState;
struct Face;
struct Vertex;
struct RawTexture;

using TickHook = void (*)();
using FaceRoutine = void (*)(Face*);
using TriangleRoutine = void (*)(Vertex*, Vertex*, Vertex*);

void pyx_emptyHook();

struct EngineState {
    // Options and scripts.
    char iniName[80];
    int forceSoftware;
    int force3dfx;
    int replayerMode;
    int use16bpp;
    int soundMode;
    int frameRate;
    int renderDevice;          // 0 software, 1 3dfx
    char deviceName[80];
    char textureScript[80];
    char sceneName[80];
    char sectorTrack[80];
    char xmName[160];

    // Display.
    int xres, yres;
    int bpp;
    Pixel15* frameBuffer;
    void* screenBuffer;
    float viewXMin, viewXMax, viewYMin, viewYMax;
    float centerX, centerY;
    Pixel15 clearColor;
    float clearRed, clearGreen, clearBlue;

    // Scene and clock.
    SceneState* currentScene;
    int timerFrame;
    int currentFrame;
    int tickCount;
    int vblCount;
    int memCount;
    int musicPosition, musicPattern, musicRow, musicSync;
    TickHook tickHook;
    int overlayEnabled;
    int playerStarted;
    void* moduleHandle;
    void* playHandle;
    int timerRate;

    // Camera and projection.
    int currentCamera;
    float fov;
    float focalLength;

    // Rasterizer dispatch state.
    float fogDistance;
    float fogScale;
    int wireIntensity;
    float wireOffset;
    int renderOverride;
    int overrideType;
    int currentRenderType;
    FaceRoutine faceRoutine;
    TriangleRoutine clipRoutine;
    TriangleRoutine fillRoutine;
    Pixel15 flatColor;
    RawTexture* currentTexture;
    RawTexture* secondTexture;
    int currentTextureIndex;
    int secondTextureIndex;

    // 3dfx device.
    int glideOpen;
};

extern EngineState E;

// The current scene: a reference to E.currentScene, so "S = &scene" makes a
// scene current and "S->nbrframe" reads it.
inline SceneState*& S = E.currentScene;

// Puts every field back to its start-up value (used at start and by tests).
void pyx_resetEngineState();

// Copies text into a fixed field of n characters, cutting it at n - 1.
void pyx_copyField(char* dst, const char* src, int n);
template <int N>
inline void pyx_copyField(char (&dst)[N], const char* src) { pyx_copyField(dst, src, N); }
