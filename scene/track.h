// track.h: the precalculated visibility tables (track files).
#pragma once

// Loads the visibility table of the current scene S from a track file, plain
// or gzip-compressed, of exactly expectedSize bytes (8 + 4 x objects x steps).
// With no name (nullptr) it only sets S->precaLoaded to 0.
void pyx_loadTrack(const char* name, int expectedSize);
