// credits.h: the credits part: a 3D scene with two animated picture strips,
// and four credit pictures that wobble under the scene drawn as wire lines.
#pragma once
#include "engine/types.h"

struct SceneState;

void initCredits();
void runCredits();
void freeCredits();
void creditsTick();

extern SceneState creditsScene;
extern Pixel15* creditPictures[4];   // 320 x 200
extern Pixel15* stripA[5];           // 200 x 200
extern Pixel15* stripB[5];
extern int stripFrameA, stripFrameB; // animation step, 0 before the strip starts
extern Pixel15* stripImageA;
extern Pixel15* stripImageB;
extern int creditShown[4];

// Which credit picture (0..3) the position and row show, or -1.
int pyx_creditAt(int position, int row);
// The picture (1..5) a strip shows at a step, or 0 when the step shows none.
int pyx_stripPicture(int step);
// The frame row where a credit picture starts at a tick: 20 + trunc(10 sin(8 t degrees)).
int pyx_creditTop(int tick);
