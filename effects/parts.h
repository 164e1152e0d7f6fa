// parts.h: the effect parts of the show: each is an init that loads, a run
// that owns the frame loop, an optional tick hook and, for some, a free.
#pragma once
#include <cstdint>

#include "effects/grid.h"
#include "effects/image_fx.h"
#include "engine/types.h"
#include "scene/scene.h"

// Intro pictures (effects/intro.cpp).
void initIntro();
void runIntro();
void introTick();
extern int introCount, introScroll, introStep, introBackground, introScrollStopped, introCssOn, introEnd;

// Particle rings (effects/particles.cpp).
void initParticles();
void runParticles();
void freeParticles();
void particlesTick();
void drawRings();
void plotRing(const float* particle, const float* m, Pixel15 colour);
extern int ringScroll, ringFadeStarted;
extern float ringTime, ringZoomX, ringZoomY, ringMix;
extern Pixel15 ringColorA[20], ringColorB[20];
extern float* particles;

// Logo cross-fade (effects/logos.cpp).
void initLogos();
void runLogos();

// Rippled plane (effects/lapin.cpp).
void initLapin();
void runLapin();
void lapinTick();
extern int lapinAngle, lapinTime, lapinDriftScale, lapinDriftU, lapinDriftV, lapinRipple, lapinOptionMode;
extern Grid lapinGrid;

// Displacement heads (effects/tete.cpp).
void initTete();
void runTete();
void teteTick();
extern int waveAngles[8];  // a1..a8, shared with the sphere
extern int teteScroll, teteMode;
extern SceneState teteScene;

// Sphere (effects/sphere.cpp).
void initSphere();
void runSphere();
void sphereTick();
void drawSphere();
// The grid point of one ray from the eye (ray space) onto the ball.
GridPoint sphereGridPoint(const float eye[3], const double* ray);
extern int sphereStep, ballScroll, spherePathCount;
extern Grid sphereGrid;

// Tunnel (effects/tunnel.cpp).
void initTunnel();
void runTunnel();
void tunnelTick();
void drawTunnel();
// The grid point of one ray from the eye onto the cylinder, lit by the four
// lights (ray space) and the eye glow.
GridPoint tunnelGridPoint(const float eye[3], const double* ray, const float lights[4][3], float glow);
extern int tunnelCounter, tunnelSceneOn, tunnelFadeStage, tunnelPathCount, tunnelLightCount;
extern Grid tunnelGrid;
extern SceneState tunnelScene;

// Intro part 4 (effects/intro4.cpp).
void initIntroPart4();
void runIntroPart4();
void freeIntroPart4();
void introPart4Tick();
extern int crossCounter, noiseStep, whiteStarted;
