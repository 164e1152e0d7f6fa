// sector.cpp: the sector mode (not yet built: returns at once).
#include "scene/sector.h"

void pyx_runSectorMode() {}
