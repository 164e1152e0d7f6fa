// player.h: the module player's operations as the engine uses them.
#pragma once

void pyx_startSound();
void pyx_loadModule(const char* fileName);
void pyx_playModule();
void pyx_stopModule();
void pyx_closeSound();
[[noreturn]] void pyx_musicError();
