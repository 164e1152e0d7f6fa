// sector.h: the sector mode run mode and precalculated visibility tracks.
#pragma once

void pyx_runSectorMode();
