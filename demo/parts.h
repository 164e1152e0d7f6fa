// parts.h: the scene and picture parts of the show: five 3D scenes with small
// picture overlays (incubator, eye, access, final, new scene), two still
// pictures (serial, mixed) and the end scroller.
#pragma once
#include "engine/types.h"

struct SceneState;

void initIncub();
void runIncub();
void freeIncub();

void initOeil();
void runOeil();
void freeOeil();
void oeilTick();

void initSerial();
void runSerialFadeIn();
void runSerial();

void initAcces();
void runAcces();
void freeAcces();
void accesTick();

void initMixi();
void runMixi();
void freeMixi();

void initFinal();
void runFinal();
void freeFinal();
void finalTick();

void initNouvo();
void runNouvo();
void freeNouvo();
void nouvoTick();

void initEndScroll();
void runEndScroll();
void freeEndScroll();
void endScrollTick();

// The parts' state, shared between the runs and their tick hooks.
extern int greetIndex;
extern int oeilFlashDone, oeilFaded;
extern int maladeOn, maladeTimer, fundaOn, accesFlashStage;
extern int finalFlashDone, finalFadeStarted;
extern int nouvoFadeStarted, greyCount;
extern int endScroll;

extern SceneState incubScene, oeilScene, accesScene, finalScene, nouvoScene;
extern Pixel15* greetsPicture;    // 320 x 400: ten strips of 40 rows
extern Pixel15* lab2Picture;      // 174 x 240
extern Pixel15* serialPicture;    // 320 x 240
extern Pixel15* maladePicture;    // 320 x 240
extern Pixel15* fundaPicture;     // 320 x 268
extern Pixel15* mixiPicture;      // 320 x 200
extern Pixel15* funda2Picture;    // 320 x 200
extern Pixel15* endScrollPicture; // 320 x 1966: the scroll text
extern Pixel15* image03Picture;   // 320 x 200

// The incubator's picture overlays for the current position and row. Not
// drawn (a frame passed over), they still draw their random numbers and
// move the greetings on.
void pyx_incubOverlays(bool draw = true);
// The new scene's grey look with its coloured band.
void pyx_nouvoGrey();

// End scroller: the number of rows of the scroll text, the row where the text
// starts at a scroll count, and the row of the ghost copy drawn k rows (0..7)
// further on, kept where its 238 rows still lie inside the text picture.
inline constexpr int kEndScrollRows = 1966;
// The ticks of one pass of the end scroller's text, the show's last part.
inline constexpr int kEndScrollPeriod = 3452;
int pyx_endScrollRow(int scroll);
int pyx_endScrollGhostRow(int scroll, int k);
// Steps 1 to 5 of one end-scroller frame into the frame buffer (not drawn:
// only their random numbers).
void pyx_endScrollDraw(bool draw = true);
