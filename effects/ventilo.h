// ventilo.h: the fan scene: a 3D fan shaken on the beat, wire-line flashes
// over a darkened still, a twirled stretch, then a picture and black.
#pragma once
#include "engine/types.h"

struct SceneState;

void initVentilo();
void runVentilo();
void freeVentilo();
void ventiloTick();

// The part's state, shared with its tick hook.
extern SceneState ventiloScene;
extern Pixel15* mentalPicture;   // 256 x 256
extern Pixel15* madamePicture;   // 320 x 240
extern Pixel15* secondBuffer;    // 320 x 240: the last normal frame, or the twisted frame
extern int fanCounter;           // ticks since row 0 of position 7

// True for the rows of positions 5 and 6 that flash.
bool pyx_isFanFlashRow(int row);

// One frame of the first phase into the frame buffer, without the overlay,
// fades and present; kx, ky is the kept projection centre. Not drawn, the
// frame still sets what it sets beyond its pixels and draws its random
// numbers.
void pyx_ventiloSceneFrame(float kx, float ky, bool draw = true);
