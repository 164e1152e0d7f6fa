// sector.h: the sector mode run mode: play one scene step by step, record
// which objects show, write the visibility table to "PRECA.TRK".
#pragma once
#include <cstdint>

struct Face;

void pyx_runSectorMode();

// Steps 0 .. nbrframe - 1 of the current scene (already loaded): draws each
// as object numbers, records the flags and writes "PRECA.TRK".
void pyx_sectorPlay();

void pyx_sectorDrawList();
void pyx_sectorDrawFace(Face* face);
void pyx_sectorOverlay();

// The table recorded by the last run: [object][step], or nullptr.
std::uint32_t** pyx_sectorTable();
