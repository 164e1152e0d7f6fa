// player.cpp: module player operations (placeholder until the libopenmpt
// player layer lands; the sound start-up only records its state).
#include "engine/player.h"

#include "engine/fatal.h"
#include "engine/state.h"

void pyx_startSound()
{
    if (!E.playerStarted)
        E.playerStarted = 1;
    E.timerRate = 70000;
}

void pyx_loadModule(const char* fileName)
{
    pyx_fatalErrorf("File %s does not exist\n", fileName);
}

void pyx_playModule() {}
void pyx_stopModule() {}
void pyx_closeSound() { E.playerStarted = 0; }

void pyx_musicError() { pyx_fatalError("MIDAS error: player not available\n"); }
